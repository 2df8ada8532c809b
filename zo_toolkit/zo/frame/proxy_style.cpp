/*
 * Answers three style hints itself and hands all others to the base style. The two tooltip values
 * start from the running application style and can be replaced through the setters, so a change
 * shows at the next hint query.
 */
#include "zo/frame/proxy_style.h"

#include <QApplication>

namespace zo {

proxy_style::proxy_style()
    : QProxyStyle(static_cast<QStyle*>(nullptr))
{
    // Needs a live QApplication, because the style in force supplies the start values.
    QStyle* current = QApplication::style();
    tooltip_delay = current->styleHint(QStyle::SH_ToolTip_WakeUpDelay);
    tooltip_cooldown = current->styleHint(QStyle::SH_ToolTip_FallAsleepDelay);
}

int proxy_style::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                           QStyleHintReturn* return_data) const
{
    switch (hint) {
    case QStyle::SH_Slider_AbsoluteSetButtons: return Qt::LeftButton;
    case QStyle::SH_ToolTip_WakeUpDelay:       return tooltip_delay;
    case QStyle::SH_ToolTip_FallAsleepDelay:   return tooltip_cooldown;
    default:                                   return QProxyStyle::styleHint(hint, option, widget, return_data);
    }
}

void proxy_style::set_tooltip_delay(int delay)
{
    tooltip_delay = delay;
}

void proxy_style::set_tooltip_cooldown(int delay)
{
    tooltip_cooldown = delay;
}

} // namespace zo
