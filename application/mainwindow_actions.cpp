// What leaves the window (saved images, lookup tables, Photoshop) and the settings restore.

#include "mainwindow.h"

#include "dialog_saving.h"
#include "save_dialogs.h"

#include "zo/core/timer.h"
#include "zo/io/image_freeimage.h"
#include "zo/io/image_file_types.h"
#include "zo/views/widget_image_area.h"
#include "zo/widgets/button_dark.h"
#include "zo/widgets/fader.h"
#include "zo/widgets/message_box.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cmath>

namespace {

// A stored fader value as a number; 0 when it is none. "nan" and "inf" read as numbers, but no
// fader can stand there, so they count as none too.
float stored_fader_value(const QVariant& stored)
{
    const float v = stored.toFloat();
    return std::isfinite(v) ? v : 0.0f;
}

} // namespace

void MainWindow::restore_parameters()
{
    load_image(settings.value(QStringLiteral("loaded_image"), QString()).toString());
    // With notification: a fader that moves stores its key again (the develop waits for the end
    // of the construction). A value outside a logarithmic range is ignored, a linear fader clamps.
    const std::pair<zo::fader*, std::pair<const char*, double>> faders[] = {
        {fader_lo_color, {"values_low", 200.0}},   {fader_hi_color, {"values_high", 200.0}},
        {fader_black_point, {"black_point", 0.0}}, {fader_white_point, {"white_point", 255.0}},
        {fader_vibrance, {"values_desaturate", 80.0}}, {fader_gamma, {"gamma", 0.0}},
    };
    for (const auto& f : faders)
        f.first->set_value(stored_fader_value(settings.value(QString::fromLatin1(f.second.first), f.second.second)),
                           true);
    button_invert->setChecked(settings.value(QStringLiteral("invert_colors"), true).toBool());
}

void MainWindow::save_image()
{
    if (refuse_without_development(tr("Save Image")))
        return;
    const QString start = settings.value(QStringLiteral("dir_save"), pictures_folder()).toString() + QDir::separator() +
                          QFileInfo(image_area->current_file).baseName();
    const QString filters = zo::image_save_filters(true);
    const QString name = save_dialogs::ask_save_name(this, tr("Save Image"), start, filters);
    if (name.isEmpty())
        return;

    zo::timer timer("save_image", true, 0);
    // Kept even when the write fails: the next dialog opens where the user was.
    settings.setValue(QStringLiteral("dir_save"), QFileInfo(name).absolutePath());

    bool saved = false;
    zo::clear_last_save_failure();
    {
        dialog_saving dialog(this);
        // Painted once; the user's input waits until the save is done.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        saved = save_developed_image(name, &timer);
        timer.log_section("save", 0);
        dialog.close();
    }
    if (saved)
        return;
    zo::message_box::critical(this, tr("Could not save the image"),
                              tr("Could not save \"%1\".").arg(name) + QLatin1Char(' ') +
                                  save_dialogs::failure_reason(zo::last_save_failure()));
}
