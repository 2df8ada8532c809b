// How an image enters the window, and the strip of the folder's thumbnails.

#include "mainwindow.h"

#include "zo/core/timer.h"
#include "zo/image/huge_page_advice.h"
#include "zo/io/image_file_types.h"
#include "zo/views/graphics_view.h"
#include "zo/views/scene_image.h"
#include "zo/views/view_widget.h"
#include "zo/views/widget_box_scrollable.h"
#include "zo/views/widget_image_area.h"
#include "zo/views/widget_thumbnail.h"
#include "zo/widgets/label.h"
#include "zo/widgets/message_box.h"
#include "zo/widgets/spinbox.h"

#include <QBoxLayout>
#include <QCollator>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QTimer>
#include <QtDebug>

#include <algorithm>

namespace {

const char* const entry_sheet = "*{background:none;} #widget_thumbnail{border:none;}";
const char* const highlighted_entry_sheet =
    "*{background:none;} #widget_thumbnail{border:2px solid white;border-radius:10px;}";

zo::widget_thumbnail* entry_at(const zo::widget_box_scrollable* strip, std::size_t i)
{
    return static_cast<zo::widget_thumbnail*>(strip->widgets[i]);
}

// Setting a sheet restyles the widget and its children: only where it changes.
void set_sheet(QWidget* w, const QString& sheet)
{
    if (w->styleSheet() != sheet)
        w->setStyleSheet(sheet);
}

} // namespace

bool MainWindow::load_image(const QString& path, bool interactive)
{
    // No image stored yet (a first start): nothing to load, nothing to report.
    if (path.isEmpty())
        return false;

    // Every road into here waits for a job that runs (when_idle); should one not, it waits all the
    // same rather than take an image in under the job.
    if (image_job_running()) {
        qDebug().noquote() << QString("%1: %2 waits for the job on the scan that runs").arg(Q_FUNC_INFO, path);
        when_idle([this, path, interactive] { load_image(path, interactive); });
        return false;
    }

    bool taken_in = false;
    {
        const image_job job(*this);
        // The area checks the file and decodes it while the window's events go on, and calls this
        // between the two: a file its header already refuses keeps even the copies (a camera raw
        // scan would otherwise be decoded again for it), and so does anything but a file. Nothing
        // else takes an image in meanwhile, so what a failed load puts back is its own.
        bool released = false;
        bool reread = false;
        double old_angle = 0.0;
        const auto make_room = [&] {
            // The new image starts upright. Set quietly: the develop after the load runs with it,
            // and a file that is not taken in after all gets the old angle back.
            old_angle = spinbox_angle->value();
            {
                const QSignalBlocker quiet(spinbox_angle);
                spinbox_angle->setValue(0.0);
            }
            released = true;
            reread = release_scan_copies();
        };
        taken_in = image_area->load(path, make_room);
        if (taken_in) {
            take_in_loaded(path);
        } else if (released) {
            {
                const QSignalBlocker quiet(spinbox_angle);
                spinbox_angle->setValue(old_angle);
            }
            restore_scan_copies(reread);
        }
    }
    if (!taken_in) {
        qWarning().noquote() << QString("%1 could not load %2").arg(Q_FUNC_INFO, path);
        if (interactive) {
            zo::message_box::warning(this, tr("Could not load the image"),
                                     tr("\"%1\" could not be read as an image.").arg(QDir::toNativeSeparators(path)));
        }
        return false;
    }
    return true;
}

void MainWindow::take_in_loaded(const QString& path)
{
    image_area->current_file = path;
    loaded_file = stamp_of(path);
    const zo::image_freeimage& loaded = image_area->image_original;
    crop_rect = QRect(QPoint(0, 0), QPoint(loaded.width() - 1, loaded.height() - 1));
    last_angle = -1.0f;   // made afresh by the next update
    update_image();
    image_area->update();
    const QDir folder = QFileInfo(path).dir();
    if (folder != current_folder) {
        current_folder = folder;
        folder_files.clear();
    }
    update_thumbnails();
    // Absolute: the next start may run in another folder.
    loaded_image_ = QFileInfo(path).absoluteFilePath();
    settings.setValue(QStringLiteral("loaded_image"), loaded_image_);
}

void MainWindow::share_display_copy()
{
    // They hold the display copy's pixels instead of two more full-size copies of the scan:
    // image_working is never written here, and the develop gives image_displayed pixels of its
    // own first.
    const zo::image_unified<zo::image_freeimage>& original = image_area->image_original;
    for (zo::image_unified<zo::image_crossbreed>* working : {&image_area->image_displayed, &image_area->image_working}) {
        working->share_pixels_of(image_area->image_original_display);
        working->tags = original.tags;
        working->is_jpeg = original.is_jpeg;
        working->is_tiff = original.is_tiff;
        working->is_raw = original.is_raw;
    }
}

MainWindow::file_stamp MainWindow::stamp_of(const QString& path)
{
    const QFileInfo info(path);
    return {path, info.isFile() ? info.size() : -1, info.lastModified()};
}

bool MainWindow::release_scan_copies()
{
    taking_in_scan = true;
    image_rotated_cropped = zo::image_unified<zo::image_crossbreed>();
    image_area->image_displayed = zo::image_unified<zo::image_crossbreed>();
    image_area->image_working = zo::image_unified<zo::image_crossbreed>();
    image_area->image_original_display = zo::image_unified<zo::image_crossbreed>();
    last_angle = -1.0f;   // made afresh by the next update
    // Kept through the decode, the scan would lie in the middle of the memory the decode takes,
    // which then grows by it. Only a scan its unchanged file gives again goes.
    const bool rereadable = !loaded_file.path.isEmpty() && loaded_file.path == image_area->current_file
        && image_area->image_original.is_valid() && stamp_of(loaded_file.path) == loaded_file;
    if (rereadable)
        image_area->image_original = zo::image_unified<zo::image_freeimage>();
    return rereadable;
}

void MainWindow::restore_scan_copies(bool reread)
{
    taking_in_scan = false;
    if (reread) {
        // As the area read it: its tags, its orientation, its working form.
        zo::image_unified<zo::image_freeimage> again;
        again.load_straight_to_32_bits = image_area->convert_to_32_bits;
        if (again.load(loaded_file.path, false, false, true) && image_area->convert_to_32_bits)
            again.convert_to_32_bits();
        image_area->image_original = std::move(again);
    }
    const zo::image_freeimage& loaded = image_area->image_original;
    if (loaded.is_valid())
        image_area->image_original_display = zo::image_unified<zo::image_crossbreed>(loaded);
    share_display_copy();
    update_image();
}

void MainWindow::image_loaded()
{
    taking_in_scan = false;
    // Both working images start as the taken-in image: pixels, tags and format flags.
    share_display_copy();
    zo::view_widget* view = image_area->view_widget;
    view->set_image(&image_area->image_displayed, false);
    view->refresh(true);
    fitted_transform = view->view->transform();
    // Nothing shows until the develop hands over the developed image.
    view->item->image = nullptr;
    update_image();
}

void MainWindow::open_photos()
{
    const QString start =
        settings
            .value(QStringLiteral("path_images"), pictures_folder())
            .toString();
    const QStringList chosen = QFileDialog::getOpenFileNames(this, tr("Open Photos"), start,
                                                             tr("Image Files (*.png *.jpg *.jpeg *.bmp *.tif *.tiff)"));
    QCoreApplication::processEvents();
    if (chosen.isEmpty())
        return;
    const QString first = chosen.first();
    // The file itself: the next dialog opens in its folder with it selected.
    settings.setValue(QStringLiteral("path_images"), QDir(first).path());
    zo::timer timer("open image", true, 0);
    if (load_image(first, true))
        update_thumbnails();
}

void MainWindow::update_thumbnails()
{
    zo::timer timer("update_thumbnails", true, 0);
    const QStringList& extensions = zo::thumbnail_extensions();
    const QFileInfoList entries =
        current_folder.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::NoSort);
    for (const QFileInfo& entry : entries) {
        if (entry.isFile() && extensions.contains(entry.suffix().toLower()))
            folder_files.push_back(entry.absoluteFilePath());
    }
    QCollator collator{QLocale()};
    collator.setNumericMode(true);
    std::sort(folder_files.begin(), folder_files.end(),
              [&collator](const QString& a, const QString& b) { return collator.compare(a, b) < 0; });
    folder_files.erase(std::unique(folder_files.begin(), folder_files.end()), folder_files.end());
    if (folder_files.empty()) {
        follow_shown_image_in_strip(false);
        return;
    }

    // strip_paths, not the entries, says what the strip shows: its entries may still be coming.
    const bool matches = strip_paths == folder_files;
    if (!matches) {
        const std::lock_guard<std::mutex> lock(gui_task_mutex);
        // An entry may be delivering the click that led here: it goes once the event loop has it.
        for (QWidget* entry : thumbnail_strip->widgets) {
            thumbnail_strip->layout_box->removeWidget(entry);
            entry->hide();
            entry->deleteLater();
        }
        thumbnail_strip->widgets.clear();
        strip_paths = folder_files;
        early_thumbnails.clear();
    }
    image_area->update();
    if (!matches) {
        for (const QString& path : folder_files)
            thumbnail_pool.add_task([this, path](zo::thread&) { render_thumbnail(path); });
        make_thumbnail_entries();
    }
    follow_shown_image_in_strip(!matches);
}

void MainWindow::follow_shown_image_in_strip(bool rebuilt)
{
    const QString& file = image_area->current_file;
    const QString shown = file.isEmpty() ? QString() : QFileInfo(file).absoluteFilePath();
    const auto at = std::find(folder_files.begin(), folder_files.end(), shown);
    const bool listed = !shown.isEmpty() && at != folder_files.end();
    if (listed)
        current_thumbnail_index = static_cast<int>(at - folder_files.begin());
    // Whatever road took the image in: the frame is on what is shown, or on nothing.
    const QString framed = listed ? shown : QString();
    const bool moved = framed != strip_highlight_path;
    highlight_thumbnail(framed);
    if (listed && (moved || rebuilt))
        scroll_strip_to_highlight();
}

void MainWindow::make_thumbnail_entries()
{
    // Made, polished and shown a batch per turn of the event loop: hundreds at once would hold
    // the GUI thread for a noticeable moment. A folder of up to a batch is complete at once.
    const std::size_t batch = 12;
    std::vector<QWidget*>& entries = thumbnail_strip->widgets;
    QBoxLayout* box = thumbnail_strip->layout_box;
    const std::size_t end = std::min(strip_paths.size(), entries.size() + batch);
    for (std::size_t i = entries.size(); i < end; ++i) {
        const QString path = strip_paths[i];
        auto* entry = new zo::widget_thumbnail(120, 120);
        // The sheet a click sets on every entry, given before the first polish: a click then
        // re-styles only the entries whose frame changes.
        entry->setStyleSheet(QString::fromLatin1(path == strip_highlight_path ? highlighted_entry_sheet : entry_sheet));
        box->insertWidget(box->count() - 1, entry);
        // Shown here, within the batch: the layout would otherwise show every new entry later
        // in one pass of posted events.
        entry->show();
        entries.push_back(entry);
        const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
        entry->label_caption->setText(QFontMetrics(entry->label_caption->font()).elidedText(name, Qt::ElideLeft, 110));
        entry->path = path;
        const auto early = early_thumbnails.find(path);
        if (early != early_thumbnails.end()) {
            entry->image = early->second;
            early_thumbnails.erase(early);
        }
        const int position = static_cast<int>(i);
        connect(entry->label_image, &zo::clickable_label::clicked, this,
                [this, position, path] { thumbnail_clicked(position, path); });
    }
    if (strip_scroll_pending)
        scroll_strip_to_highlight();
    if (entries.size() < strip_paths.size())
        QTimer::singleShot(0, this, [this] { make_thumbnail_entries(); });
}

QSize MainWindow::thumbnail_size(QSize image)
{
    const double aspect = static_cast<double>(image.width()) / image.height();
    if (aspect > 1.4)
        return QSize(224, static_cast<int>(224 / aspect));
    return QSize(static_cast<int>(aspect * 160), 160);
}

void MainWindow::render_thumbnail(const QString& path)
{
    if (thumbnails_stopping || !scan_gate.enter_decode())
        return;
    QImage thumbnail;
    {
        struct leave {
            scan_work_gate& gate;
            ~leave() { gate.leave_decode(); }
        } const decoded{scan_gate};
        // Decoded once and dropped: the kept heap does not grow by a decode of the whole file.
        const zo::transient_large_blocks once;
        zo::image_unified<zo::image_crossbreed> image;
        if (!image.load(path, true, false, false) || image.width() < 1 || image.height() < 1) {
            thumbnail = QImage(QStringLiteral(":/images/no_preview.png"));
        } else {
            const QSize size = thumbnail_size(image.size());
            const zo::image_unified<zo::image_crossbreed> scaled = image.scaled_fast(size.width(), size.height());
            thumbnail = static_cast<const QImage&>(scaled).copy();
        }
    }
    const std::lock_guard<std::mutex> lock(gui_task_mutex);
    gui_task_queue.push_back([this, path, thumbnail] { apply_thumbnail(path, thumbnail); });
    ++gui_task_count;
}

void MainWindow::apply_thumbnail(const QString& path, const QImage& thumbnail)
{
    for (std::size_t i = 0; i < thumbnail_strip->widgets.size(); ++i) {
        zo::widget_thumbnail* entry = entry_at(thumbnail_strip, i);
        if (entry->path == path) {
            entry->image = thumbnail;
            entry->update();
            return;
        }
    }
    // Its entry is not made yet: it takes the thumbnail when it is.
    if (std::find(strip_paths.begin(), strip_paths.end(), path) != strip_paths.end())
        early_thumbnails[path] = thumbnail;
}

void MainWindow::thumbnail_clicked(int position, const QString& path)
{
    current_thumbnail_index = position;
    // The image shown stays, and so does its highlight.
    if (!load_image(path, true))
        return;
    // The strip may have been rebuilt by the load: the highlight goes to the entry of the path.
    highlight_thumbnail(path);
    update_thumbnails();
}

void MainWindow::highlight_thumbnail(const QString& path)
{
    strip_highlight_path = path;
    const QString plain = QString::fromLatin1(entry_sheet);
    const QString framed = QString::fromLatin1(highlighted_entry_sheet);
    bool highlighted = false;
    for (std::size_t i = 0; i < thumbnail_strip->widgets.size(); ++i) {
        zo::widget_thumbnail* entry = entry_at(thumbnail_strip, i);
        const bool chosen = !highlighted && !path.isEmpty() && entry->path == path;
        highlighted = highlighted || chosen;
        set_sheet(entry, chosen ? framed : plain);
    }
}

void MainWindow::scroll_strip_to_highlight()
{
    for (QWidget* entry : thumbnail_strip->widgets) {
        if (static_cast<zo::widget_thumbnail*>(entry)->path != strip_highlight_path)
            continue;
        // An entry just made has no place in the row, and the row not its new width, until the
        // layout requests are handled: the row's, and the scroll area's it posts in turn.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        thumbnail_strip->scroll_area->ensureWidgetVisible(entry, 75, 75);
        strip_scroll_pending = false;
        return;
    }
    strip_scroll_pending = !strip_highlight_path.isEmpty();
}

namespace {

// Makes index the current position and clicks the strip's entry there (when there is one), then
// scrolls the shown image's entry into sight.
void select_at(MainWindow& w, int index)
{
    w.current_thumbnail_index = index;
    zo::widget_box_scrollable* strip = w.thumbnail_strip;
    if (index < 0 || static_cast<std::size_t>(index) >= strip->widgets.size())
        return;
    emit entry_at(strip, static_cast<std::size_t>(index))->label_image->clicked();
    // The click may have rebuilt the strip, and the entry of the shown image may come later.
    w.scroll_strip_to_highlight();
}

} // namespace

// The keys do nothing while the folder has no listed files; Right and Left wrap around.
void MainWindow::select_next_image()
{
    if (!folder_files.empty())
        select_at(*this, current_thumbnail_index + 1 >= static_cast<int>(folder_files.size()) ? 0
                                                                                              : current_thumbnail_index + 1);
}

void MainWindow::select_previous_image()
{
    if (!folder_files.empty())
        select_at(*this, current_thumbnail_index - 1 < 0 ? static_cast<int>(folder_files.size()) - 1
                                                         : current_thumbnail_index - 1);
}

void MainWindow::select_first_image()
{
    if (!folder_files.empty())
        select_at(*this, 0);
}

void MainWindow::select_last_image()
{
    if (!folder_files.empty())
        select_at(*this, static_cast<int>(folder_files.size()) - 1);
}
