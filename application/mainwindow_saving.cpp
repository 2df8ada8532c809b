// The developed product at full size, and writing it to a file.

#include "mainwindow.h"

#include "zo/core/timer.h"
#include "zo/image/huge_page_advice.h"
#include "zo/io/image_freeimage.h"
#include "zo/io/image_save.h"
#include "zo/views/widget_image_area.h"
#include "zo/widgets/message_box.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStandardPaths>
#include <QtDebug>

#include <cstdint>

namespace {

// The format text a developed image is saved with: the suffix decides, except that ".tagra",
// offered beside ".tga", names no format of its own.
QString saved_format(const QString& path)
{
    return QFileInfo(path).suffix().toLower() == QLatin1String("tagra") ? QStringLiteral("TARGA") : QString();
}

} // namespace

// Develops the whole rotated and cropped image at zoom 1. The result is empty when there is no
// image or no memory for it. Only a depth of 24 gives three bytes per pixel; any other, 8 for
// example, gets a 32-bit bitmap.
zo::image_unified<zo::image_freeimage> MainWindow::develop_full_size(zo::timer* timer, int bits_per_pixel)
{
    const int w = image_rotated_cropped.isNull() ? 0 : image_rotated_cropped.width();
    const int h = image_rotated_cropped.isNull() ? 0 : image_rotated_cropped.height();
    engine::sampling_frame frame;
    frame.z = 1.0f;
    frame.offset = {0.0f, 0.0f};
    frame.readable = QRect(0, 0, w, h);
    set_frame(frame);
    if (w < 1 || h < 1)
        return {};

    // Developed straight into the bitmap that is written: no second full-size image, no copy.
    const int bytes_per_pixel = bits_per_pixel == 24 ? 3 : 4;
    // The cast comes first so that the product is 64-bit: 30000 x 20000 x 4 is 2,400,000,000, more
    // than a 32-bit int holds.
    zo::advise_huge_pages_ahead(static_cast<std::uint64_t>(w) * h * bytes_per_pixel);
    zo::image_unified<zo::image_freeimage> developed;
    if (bytes_per_pixel == 3)
        static_cast<zo::image_freeimage&>(developed) = zo::image_freeimage::bgr24(w, h);
    else
        developed = zo::image_unified<zo::image_freeimage>(w, h);
    // A failed allocation shows up here as a wrong size or depth. The empty image returned then
    // makes write_developed_image give false.
    if (developed.width() != w || developed.height() != h || developed.bytes_per_pixel() != bytes_per_pixel) {
        zo::image_crossbreed::report_out_of_memory(QSize(w, h));
        return {};
    }
    if (timer)
        timer->log_section("pre calc", w * h * 4);
    // FreeImage pads rows to four bytes: five 24-bit pixels fill 15 bytes of a 16-byte row, so the
    // pitch is needed. Rows of four-byte pixels have no padding, and the width is enough.
    if (bytes_per_pixel == 3)
        develop_pixels_bgr24(developed.bits(), developed.pitch(), w, h);
    else
        develop_pixels(reinterpret_cast<zo::pixel_argb*>(developed.bits()), w, h, true, true);
    if (timer)
        timer->log_section("calculation", w * h * 4);
    // The bitmap was created from a size alone, so the colour profile has to be brought over from
    // the loaded image.
    developed.copy_icc_profile_from(image_area->image_original);
    return developed;
}

bool MainWindow::write_developed_image(const zo::image_unified<zo::image_freeimage>& developed, const QString& path)
{
    if (developed.width() < 1 || developed.height() < 1) {
        qWarning().noquote() << QStringLiteral("Nothing developed to save as \"%1\"").arg(path);
        return false;
    }
    const QString suffix = QFileInfo(path).suffix().toLower();
    const QString format = saved_format(path);
    if (zo::freeimage_save_format(path, format) < 0) {
        qWarning().noquote() << QStringLiteral("Could not save \"%1\": no image format has the suffix \"%2\"")
                                    .arg(path, suffix);
        return false;
    }
    // Only these two suffixes use the stored quality, 95 when none is set; every other one passes
    // -1.
    const int quality = suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg")
                            ? settings.value(QStringLiteral("settings_jpeg_quality"), 95).toInt()
                            : -1;
    if (!developed.save(path, format, quality, 1, true, true, false)) {
        qWarning().noquote() << QStringLiteral("Could not save \"%1\"").arg(path);
        return false;
    }
    return true;
}

// True means refused: the box has been shown and the caller must stop.
bool MainWindow::refuse_without_development(const QString& title)
{
    // Before the first develop the curves are all zero: a table would map every colour to black,
    // and there is no image to save or send.
    if (!image_rotated_cropped.isNull())
        return false;
    zo::message_box::warning(this, title, tr("No image is loaded. Load an image first."));
    return true;
}

QString MainWindow::pictures_folder()
{
    return QStandardPaths::writableLocation(QStandardPaths::PicturesLocation) + QLatin1Char('/');
}

// Goes through saved_format as the write does, so that depth and written format agree for ".tagra"
// too.
int MainWindow::developed_bits_for(const QString& path)
{
    return zo::freeimage_encoded_bits(zo::freeimage_save_format(path, saved_format(path)), 32);
}

bool MainWindow::save_developed_image(const QString& path, zo::timer* timer)
{
    // Lives until the return, so the develop, the event pass and the write all fall within one
    // job.
    const image_job job(*this);
    const zo::image_unified<zo::image_freeimage> developed = develop_full_size(timer, developed_bits_for(path));
    // Lets pending repaints and timers run after the long develop. User input stays queued, so no
    // click is handled before the write.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    return write_developed_image(developed, path);
}
