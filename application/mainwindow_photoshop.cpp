// The three Photoshop actions of the menus. Each handler veils the window with the waiting
// overlay, lets it paint, and runs its job a moment later from the event loop; the job blocks
// the GUI thread while Photoshop works, and the overlay goes when the job is over.

#include "mainwindow.h"

#include "zo/colour/lut_rgba.h"
#include "zo/photoshop/photoshop_version_selector.h"
#include "zo/photoshop/photoshop_waiting_overlay.h"
#include "zo/photoshop/psapi.h"
#include "zo/widgets/message_box.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTimer>
#include <QtDebug>

#include <memory>

namespace {

// Shows the overlay with its small line and schedules job on a zero-delay timer in the window's
// context. The timer's callable, and then the act it hands on, holds the last copy of the hider,
// so the overlay hides when the job has run and the callable goes; a window closed meanwhile
// cancels the job.
void start_job(MainWindow* window, const QString& line, void (MainWindow::*job)())
{
    zo::photoshop_waiting_overlay* overlay = window->waiting_overlay;
    auto hider = std::make_shared<zo::photoshop_waiting_overlay::auto_hider>(overlay);
    if (overlay) {
        overlay->set_text(line);
        // Over every other child, the open menu's popup included.
        overlay->raise();
        overlay->show();
        // Painted now: the job holds the thread until Photoshop answers.
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents();
    }
    // After a job on the scan that is still running: the overlay stays until this one has run.
    QTimer::singleShot(0, window,
                       [window, hider, job] { window->when_idle([window, hider, job] { (window->*job)(); }); });
}

// The table resampled to the 17 points per axis that the lookup layer's job takes; its corners
// are the table's own corners.
zo::lut_rgba sampled_at_17(const zo::lut_rgba& table)
{
    zo::lut_rgba out;
    out.edge_length = 17;
    out.values.reserve(17 * 17 * 17);
    for (int r = 0; r < 17; ++r)
        for (int g = 0; g < 17; ++g)
            for (int b = 0; b < 17; ++b)
                out.values.push_back(table.sample_at_17(r, g, b));
    return out;
}

} // namespace

zo::psapi& MainWindow::photoshop_connection()
{
    if (!photoshop) {
        const zo::setting_with_default& version = zo::photoshop_version_setting();
        photoshop = std::make_unique<zo::psapi>(settings.value(version.key, version.default_value).toString(), false);
    }
    return *photoshop;
}

void MainWindow::start_send_lut_to_photoshop()
{
    if (refuse_without_development(tr("Sending LUT to Adobe Photoshop failed")))
        return;
    start_job(this, tr("Sending LUT to Photoshop"), &MainWindow::send_lut_to_photoshop);
}

void MainWindow::start_send_image_to_photoshop()
{
    if (refuse_without_development(tr("Sending image to Adobe Photoshop failed")))
        return;
    start_job(this, tr("Sending image to Photoshop"), &MainWindow::send_image_to_photoshop);
}

void MainWindow::start_load_from_photoshop()
{
    start_job(this, tr("Loading image from Photoshop"), &MainWindow::load_from_photoshop);
}

void MainWindow::send_lut_to_photoshop()
{
    zo::psapi& bridge = photoshop_connection();
    bool ok = false;
    {
        const zo::lut_rgba table = calc_lut();
        ok = bridge.apply_lut(sampled_at_17(table));
    }
    if (!ok)
        zo::message_box::warning(this, tr("Sending LUT to Adobe Photoshop failed"),
                                 tr("Failed to send the LUT to Adobe Photoshop.\nPlease make sure Photoshop is running "
                                    "and a document is open.%1")
                                     .arg(QString()),
                                 QMessageBox::Ok);
}

void MainWindow::send_image_to_photoshop()
{
    zo::psapi& bridge = photoshop_connection();
    // Reserved in the bridge's private folder; the application name keeps its spaces here.
    const QString path = zo::psapi::reserve_exchange_file(QCoreApplication::applicationName());
    // A file that was not written is never offered to Photoshop.
    const bool ok = !path.isEmpty() && save_developed_image(path)
                    && bridge.load_document(QDir::fromNativeSeparators(path));
    if (ok)
        return;   // Photoshop opened the file; it stays where it is
    if (!path.isEmpty())
        QFile::remove(path);
    zo::message_box::warning(this, tr("Sending image to Adobe Photoshop failed"),
                             tr("Failed to send the image to Adobe Photoshop.\nPlease make sure Photoshop is running."),
                             QMessageBox::Ok);
}

void MainWindow::load_from_photoshop()
{
    zo::psapi& bridge = photoshop_connection();
    const bool full = settings.value(QStringLiteral("photoshop_transfer_full_res"), false).toBool();
    const QString path = bridge.save_active_layer(full);
    if (path.isEmpty()) {
        zo::message_box::information(this, tr("Loading from Adobe Photoshop failed"),
                                     tr("Failed to load an image/layer from Adobe Photoshop.\nPlease make sure Adobe "
                                        "Photoshop is running and a document is open.%1")
                                         .arg(QString()),
                                     QMessageBox::Ok);
        return;
    }
    qDebug("PS saved image at: '%s'.", path.toUtf8().constData());
    // The user asked for it from the menu: a file that cannot be taken in is reported.
    load_image(path, true);
}
