#pragma once

// The application style: the platform style underneath, with a fixed tooltip delay and a left
// click on a slider's groove that puts the handle where the click was instead of paging.

#include <QProxyStyle>

namespace zo {

class proxy_style : public QProxyStyle {
    Q_OBJECT
public:
    // Reads both tooltip delays from the application style in force at construction.
    proxy_style();

    int styleHint(StyleHint hint, const QStyleOption* option = nullptr, const QWidget* widget = nullptr,
                  QStyleHintReturn* return_data = nullptr) const override;

    int tooltip_delay = 0;    // ms a pointer rests before a tooltip shows
    int tooltip_cooldown = 0; // ms after a tooltip hides in which the next one shows at once

public slots:
    void set_tooltip_delay(int delay);
    void set_tooltip_cooldown(int delay);
};

} // namespace zo
