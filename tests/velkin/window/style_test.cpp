/*
 * Checks how VelkinStyle passes on the pictures of the style it wraps. A counting style on top of
 * Fusion records each request for the two toolbar extension pictures: they must be fetched at the
 * first painting, once, and look like the wrapped style's own. Other pictures must match the
 * wrapped style's without such a request. The last test installs the style for the whole
 * application, paints an overflowing toolbar and then puts a style of the former name back.
 */
#include "velkinstyle.h"

#include <QApplication>
#include <QStyleFactory>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// The platform's style, counting what it is asked for the extension buttons' pictures.
class CountingStyle : public QProxyStyle {
public:
    CountingStyle() : QProxyStyle(QStyleFactory::create("Fusion")) {}
    QIcon standardIcon(StandardPixmap icon, const QStyleOption* option,
                       const QWidget* widget) const override {
        if (icon == SP_ToolBarHorizontalExtensionButton ||
            icon == SP_ToolBarVerticalExtensionButton)
            ++asked;
        return QProxyStyle::standardIcon(icon, option, widget);
    }
    // Mutable because standardIcon is const.
    mutable int asked = 0;
};

} // namespace

TEST(Style, TheExtensionPicturesAreReadWhenFirstPaintedAndAreTheStylesOwn) {
    for (auto picture :
         {QStyle::SP_ToolBarHorizontalExtensionButton, QStyle::SP_ToolBarVerticalExtensionButton}) {
        auto* counting = new CountingStyle;
        VelkinStyle style(counting);
        const QIcon icon = style.standardIcon(picture);
        // Making the icon must not ask for the picture yet; the first pixmap below does.
        EXPECT_EQ(counting->asked, 0);
        EXPECT_FALSE(icon.isNull());
        const QImage shown = icon.pixmap(QSize(16, 16)).toImage();
        EXPECT_EQ(counting->asked, 1);
        // Another size is drawn from what was already read, so the count stays at 1.
        icon.pixmap(QSize(8, 8));
        EXPECT_EQ(counting->asked, 1) << "read once";
        // This direct call raises the count too, so it has to follow the count checks.
        const QImage own =
            counting->standardIcon(picture, nullptr, nullptr).pixmap(QSize(16, 16)).toImage();
        // Two null images would compare equal, so the comparison needs a real one.
        ASSERT_FALSE(own.isNull());
        EXPECT_EQ(shown, own);
    }
}

TEST(Style, OtherPicturesAreTheStylesAtOnce) {
    auto* counting = new CountingStyle;
    VelkinStyle style(counting);
    const QImage a = style.standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32).toImage();
    const QImage b =
        counting->standardIcon(QStyle::SP_MessageBoxWarning, nullptr, nullptr).pixmap(32).toImage();
    EXPECT_FALSE(a.isNull());
    EXPECT_EQ(a, b);
    EXPECT_EQ(counting->asked, 0);
}

TEST(Style, AnOverflowingToolbarPaintsItsExtensionButtonsPicture) {
    // As the program has it: the application's style, before any widget.
    QStyle* before = QApplication::style();
    // The name is kept, not the pointer: setStyle deletes the application's former style.
    const QString name = before->name();
    QApplication::setStyle(new VelkinStyle(QStyleFactory::create(name)));
    {
        QToolBar bar;
        QPixmap square(16, 16);
        square.fill(Qt::red);
        // Twelve icons of 16 pixels need at least 192, far more than the bar's width of 80, so the
        // extension button has to appear.
        for (int i = 0; i < 12; ++i)
            bar.addAction(QIcon(square), QString::number(i));
        bar.resize(80, 30);
        bar.show();
        QApplication::processEvents();
        // This is the object name Qt itself gives the button.
        auto* extension = bar.findChild<QToolButton*>("qt_toolbar_ext_button");
        ASSERT_NE(extension, nullptr);
        ASSERT_TRUE(extension->isVisible()) << "the bar does not overflow";
        const QImage button = extension->grab().toImage();
        // The corner pixel stands for the background, and every pixel of another colour counts as
        // drawn.
        const QColor background = button.pixelColor(0, 0);
        int drawn = 0;
        for (int y = 0; y < button.height(); ++y)
            for (int x = 0; x < button.width(); ++x)
                drawn += button.pixelColor(x, y) != background;
        EXPECT_GT(drawn, 4) << "the extension button is blank";
    }
    // The bar is already destroyed here, so it never sees the change of style.
    QApplication::setStyle(QStyleFactory::create(name));
}
