#include "velkinstyle.h"

#include "icons.h"

#include <QPointer>

QIcon VelkinStyle::standardIcon(StandardPixmap icon, const QStyleOption* option,
                                const QWidget* widget) const {
    if (icon != SP_ToolBarHorizontalExtensionButton && icon != SP_ToolBarVerticalExtensionButton)
        return QProxyStyle::standardIcon(icon, option, widget);
    // Without the option or widget, which may be gone by then: these pictures ask neither.
    QPointer<QStyle> base = baseStyle();
    return icons::deferred([base, icon] { return base ? base->standardIcon(icon) : QIcon(); });
}
