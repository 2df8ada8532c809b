// What leaves the window (saved images, lookup tables, Photoshop) and the settings restore.

#include "mainwindow.h"

#include "zo/widgets/button_dark.h"
#include "zo/widgets/fader.h"

void MainWindow::restore_parameters()
{
    load_image(settings.value(QStringLiteral("loaded_image"), QString()).toString());
    // With notification: a fader that moves stores its key again (the develop waits for the end
    // of the construction). A value outside a logarithmic range or not finite is ignored.
    const std::pair<zo::fader*, std::pair<const char*, double>> faders[] = {
        {fader_lo_color, {"values_low", 200.0}},   {fader_hi_color, {"values_high", 200.0}},
        {fader_black_point, {"black_point", 0.0}}, {fader_white_point, {"white_point", 255.0}},
        {fader_vibrance, {"values_desaturate", 80.0}}, {fader_gamma, {"gamma", 0.0}},
    };
    for (const auto& f : faders)
        f.first->set_value(settings.value(QString::fromLatin1(f.second.first), f.second.second).toFloat(), true);
    button_invert->setChecked(settings.value(QStringLiteral("invert_colors"), true).toBool());
}

// Connected by the constructor; they do nothing yet.
void MainWindow::save_image() {}
void MainWindow::start_load_from_photoshop() {}
void MainWindow::start_send_image_to_photoshop() {}
void MainWindow::start_send_lut_to_photoshop() {}
