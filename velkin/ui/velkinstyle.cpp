#include "velkinstyle.h"

#include <QIconEngine>
#include <QPainter>
#include <QPointer>

#include <functional>

namespace {

// An icon made at the first question about it, then answering as that icon does.
class DeferredIcon : public QIconEngine {
public:
    explicit DeferredIcon(std::function<QIcon()> make) : m_make(std::move(make)) {}

    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return made().actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
        return made().availableSizes(mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return made().pixmap(size, 1.0, mode, state);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state,
                         qreal scale) override {
        return made().pixmap(size / scale, scale, mode, state);
    }
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
               QIcon::State state) override {
        made().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    bool isNull() override { return m_make ? false : m_icon.isNull(); } // the style has them
    QIconEngine* clone() const override { return new DeferredIcon(*this); }

private:
    const QIcon& made() {
        if (m_make) {
            m_icon = m_make();
            m_make = nullptr;
        }
        return m_icon;
    }
    std::function<QIcon()> m_make;
    QIcon m_icon;
};

} // namespace

QIcon VelkinStyle::standardIcon(StandardPixmap icon, const QStyleOption* option,
                                const QWidget* widget) const {
    if (icon != SP_ToolBarHorizontalExtensionButton && icon != SP_ToolBarVerticalExtensionButton)
        return QProxyStyle::standardIcon(icon, option, widget);
    // Without the option or widget, which may be gone by then: these pictures ask neither.
    QPointer<QStyle> base = baseStyle();
    return QIcon(
        new DeferredIcon([base, icon] { return base ? base->standardIcon(icon) : QIcon(); }));
}
