#pragma once

// Puts a settings snapshot into the main window's controls, whatever the restore at construction
// set, without running their slots; the engine reads it back through read_develop_params. A
// logarithmic fader lands on the position of the value, so read the snapshot back rather than
// comparing with the one given.

#include "mainwindow.h"
#include "tint_wheel.h"

#include "zo/widgets/button_dark.h"
#include "zo/widgets/checkbox.h"
#include "zo/widgets/fader.h"

#include <QSignalBlocker>

namespace engine_test {

inline void set_controls(MainWindow& w, const engine::develop_params& p)
{
    w.button_invert->setChecked(p.invert);
    w.button_eye->setChecked(p.show_result);
    w.button_hatching->setChecked(p.hatching);
    w.fader_hi_color->set_value(p.hi_color, false);
    w.fader_lo_color->set_value(p.lo_color, false);
    w.fader_vibrance->set_value(p.vibrance, false);
    w.fader_black_point->set_value(p.black_point, false);
    w.fader_white_point->set_value(p.white_point, false);
    w.fader_gamma->set_value(p.gamma, false);
    {
        const QSignalBlocker quiet(w.checkbox_booster);   // its slot would rescale the factor
        w.checkbox_booster->setChecked(p.booster);
    }
    w.wheel->set_values(p.tint_hue_deg, p.tint_factor, p.tint_saturation);
}

} // namespace engine_test
