#pragma once

#include <QProxyStyle>

// The program's style: the platform's own, except that the pictures of the toolbar's and the
// menu bar's extension buttons, made with the bars and seldom shown, are read from the style's
// files when first painted rather than as the window is built.
class VelkinStyle : public QProxyStyle {
public:
    // Over the platform's style, or over `base`, which it then owns.
    explicit VelkinStyle(QStyle* base = nullptr) : QProxyStyle(base) {}
    QIcon standardIcon(StandardPixmap icon, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;
};
