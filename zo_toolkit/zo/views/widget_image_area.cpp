/*
 * Takes in pictures from files, the clipboard, drops or the owner, and decides whether the view
 * shows the original or the modified one. The ways in share one sequence: replace image_original
 * and its display copy, emit signal_image_load, then let show_taken_in choose and fit. Directly
 * connected listeners therefore run when the new original is ready but before the choice is made.
 * The view receives addresses of member images, which stay the same when the contents are
 * replaced.
 */
#include "zo/views/widget_image_area.h"

#include "zo/io/image_file_types.h"
#include "zo/views/graphics_view.h"
#include "zo/views/view_widget.h"
#include "zo/widgets/button_dark.h"
#include "zo/widgets/cell.h"
#include "zo/widgets/layout.h"
#include "zo/widgets/layout_properties.h"

#include <QClipboard>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileOpenEvent>
#include <QGuiApplication>
#include <QImage>
#include <QMessageBox>
#include <QMimeData>
#include <QSettings>
#include <QStandardPaths>
#include <QUrl>
#include <QtDebug>

#include <cstring>

namespace zo {

namespace {

const pixel_argb icon_highlight{0xfff0f0f0u};
const pixel_argb icon_normal{0xff818885u};

button_dark* make_bar_button(const QString& icon, const QString& tooltip)
{
    auto* b = new button_dark();
    b->setFixedSize(23, 22);
    b->set_icon(icon, -1, -1, icon_highlight, icon_normal);
    b->setToolTip(tooltip);
    return b;
}

// The first URL of dragged or pasted data as a local path; empty when there is none.
QString first_local_path(const QMimeData* data)
{
    if (!data || !data->hasUrls() || data->urls().isEmpty())
        return {};
    const QUrl url = data->urls().first();
    // A web URL gives an empty string, which load refuses. Further URLs of a drop with several
    // files are not looked at.
    return url.isLocalFile() ? url.toLocalFile() : QString();
}

// The display copy came out smaller than the image (null when it could not be allocated).
void report_short_display_copy(QSize got)
{
    QMessageBox::critical(nullptr, QObject::tr("Out Of Memory while creating an image."),
                          QObject::tr("There seems to be not enough usable memory.\nYou can work with smaller images "
                                      "or use a 64-bit version of this program to avoid this problem. %1 %2")
                              .arg(got.width())
                              .arg(got.height()));
}

} // namespace

widget_image_area::widget_image_area(QWidget* parent, bool canvas_mode, bool original_only, bool without_buttons)
    : QWidget(parent)
    , canvas_mode(canvas_mode)
    , original_only(original_only)
    , without_buttons(without_buttons)
{
    auto* grid = new qt::layout(this, 1, false);
    view_widget = new zo::view_widget(this, !without_buttons);
    view_widget->setStyleSheet("background-color:rgb(0,0,0);border-style:none;");
    qt::cell c(view_widget);
    c.apply_properties(qt::prop::transparent());
    grid->add(c);

    // The same key is written by open_file_dialog; until a file has been chosen there, the user's
    // pictures folder is the start.
    folder = QSettings()
                 .value("last_image_load_path", QStandardPaths::writableLocation(QStandardPaths::PicturesLocation))
                 .toString();
    setAcceptDrops(true);

    // Made in every mode, because show_taken_in asks for its checked state even when no bar holds
    // the button. It starts without a parent and gets one when it is added to the bar.
    button_compare = new button_dark();
    button_compare->setFixedSize(23, 22);
    button_compare->setToolTip(tr("Toggles the display between original and modified image.\nLeft mouse button just "
                                  "shows while holding it and right mouse button toggles view."));
    button_compare->setCheckable(true);
    button_compare->momentary_check = true;
    button_compare->set_border_flags(false, false, false, false);
    if (!without_buttons) {
        button_compare->set_icon(":/images/icon_eye_active.png", -1, -1, icon_highlight, icon_normal);
        button_compare->set_checked_icon_keep_colors(":/images/icon_eye_inactive.png", -1, -1, icon_highlight,
                                                     icon_normal);
    }
    if (without_buttons)
        return;

    // Pressing the right button in the view checks the compare button and releasing it unchecks
    // it. When the toggled signal is connected below, that shows the original for as long as the
    // button is held.
    view_widget->view->callback_right_button = [this](bool pressed) { button_compare->setChecked(pressed); };
    button_paste = make_bar_button(":/images/icon_paste.png", tr("Tries to read an image from the clipboard."));
    button_previous = make_bar_button(":/images/icon_arrow_left.png",
                                      tr("Loads the previous image in the folder of the currently loaded image."));
    button_load = make_bar_button(":/images/icon_load.png", tr("Opens a file load dialog."));
    button_next = make_bar_button(":/images/icon_arrow_right.png",
                                  tr("Loads the next image in the folder of the currently loaded image."));
    view_widget->add_button(button_paste, 0);
    view_widget->add_button(button_previous, 1);
    view_widget->add_button(button_load, 1);
    view_widget->add_button(button_next, 1);
    if (!original_only) {
        button_save = make_bar_button(":/images/icon_save.png", tr("Opens a save file dialog to save the image."));
        view_widget->add_button(button_save, 1);
        view_widget->add_button(button_compare, 2);
    }
    connect(button_paste, &QPushButton::clicked, this, [this] { paste_from_clipboard(); });
    connect(button_previous, &QPushButton::clicked, this, [this] { load_previous(); });
    connect(button_load, &QPushButton::clicked, this, [this] { open_file_dialog(); });
    connect(button_next, &QPushButton::clicked, this, [this] { load_next(); });
    // Set just in the branch above, so it also tells whether the compare button was put into the
    // bar and needs its connection.
    if (button_save) {
        connect(button_save, &QPushButton::clicked, this, [this] { emit signal_image_save(); });
        connect(button_compare, &QPushButton::toggled, this, [this](bool checked) { show_image(checked); });
    }
}

widget_image_area::~widget_image_area()
{
    // Unless the bar took it, the compare button belongs to no widget.
    if (button_compare && !button_compare->parent())
        delete button_compare;
}

// Decodes into a local image and replaces the member only after success, so a file that cannot be
// read leaves the current picture and the view untouched. True means the file was decoded: a
// display copy that came out too small is reported to the user but does not change the result.
bool widget_image_area::load(const QString& path, const std::function<void()>& make_room)
{
    // A FIFO or device "exists" too, and the decoder would wait on it for ever.
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return false;
    image_unified<image_freeimage> loaded;
    loaded.load_straight_to_32_bits = convert_to_32_bits;
    loaded.make_room = make_room;
    if (!loaded.load(path, false, false, true)) {
        qWarning().noquote() << QString("%1 could not read %2 as an image").arg(Q_FUNC_INFO, path);
        return false;
    }
    if (convert_to_32_bits)
        loaded.convert_to_32_bits();
    image_original = std::move(loaded);
    // Has to follow the move, since it copies from image_original, and precede the signal, so that
    // listeners find both images in step.
    make_display_copy();
    emit signal_image_load(path);
    show_taken_in();
    return true;
}

void widget_image_area::set_image_data(const image_unified<image_freeimage>& image)
{
    // Pixels without a file have no place in the folder. The empty name matches no path, so
    // load_previous then does nothing and load_next starts with the folder's first image.
    current_file.clear();
    image_original = image;
    make_display_copy();
    emit signal_image_load(QString());
    show_taken_in();
}

// Works in the other direction from load: the display copy is made first and the original is
// filled from it. A null image leads to size 0 × 0, skips the copying and leaves an empty
// original.
void widget_image_area::set_qimage(const QImage& image)
{
    current_file.clear();
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    image_original_display = image_unified<image_crossbreed>(argb);
    if (image_original_display.size() != argb.size())
        report_short_display_copy(image_original_display.size());
    // The size is taken from the display copy, not from argb. If that copy came out smaller, the
    // original shrinks with it and memcpy does not read past its end.
    const int w = image_original_display.width();
    const int h = image_original_display.height();
    image_unified<image_freeimage> bitmap(w, h);
    // One block copy is enough because rows of 4-byte pixels need no padding: 3 × 2 pixels are 24
    // bytes. The cast on the first factor makes the whole product std::size_t; 30000 × 30000 × 4
    // is 3,600,000,000, more than a 32-bit int holds.
    if (w >= 1 && h >= 1 && bitmap.bits())
        std::memcpy(bitmap.bits(), image_original_display.constBits(), static_cast<std::size_t>(w) * h * 4);
    image_original = std::move(bitmap);
    emit signal_image_load(QString());
    show_taken_in();
}

void widget_image_area::make_display_copy()
{
    image_original_display = image_unified<image_crossbreed>(static_cast<const image_freeimage&>(image_original));
    const QSize want(image_original.width(), image_original.height());
    // An original with no width or height is left out, so that an empty image does not bring up
    // the out-of-memory message.
    if (image_original_display.size() != want && !want.isEmpty())
        report_short_display_copy(image_original_display.size());
}

void widget_image_area::show_taken_in()
{
    // show_image swaps the view's pointer without refreshing, so the fitting refresh must come
    // after it; otherwise the scene rectangle would keep the previous picture's size.
    show_image(original_only || button_compare->isChecked());
    view_widget->refresh(true);
}

// For the original, callback_show takes the place of set_image; for the modified image it runs
// before set_image. While image_displayed is null, a request for the modified image leaves the
// view on what it showed before.
void widget_image_area::show_image(bool original)
{
    if (original || original_only) {
        if (callback_show)
            callback_show();
        else if (image_original.is_valid())
            view_widget->set_image(&image_original_display, false);
    } else if (!image_displayed.isNull()) {
        if (callback_show)
            callback_show();
        if (canvas_mode) {
            const QSize size(image_original.width(), image_original.height());
            // The canvas is replaced when the original's size changes, so switching back and forth
            // on one picture keeps the same canvas.
            if (image_canvas.size() != size) {
                // Only drawn over, never painted: it takes no memory beside a large scan.
                image_canvas = image_unified<image_crossbreed>();
                image_canvas.share_pixels_of(image_crossbreed::transparent(size.width(), size.height()));
            }
            view_widget->set_image(&image_canvas, false);
        } else {
            view_widget->set_image(&image_displayed, false);
        }
    }
    update();
}

void widget_image_area::open_file_dialog()
{
    const QString filter = tr("All Supported Image Files") + " (" + image_file_filters().join(" ") + ")";
    const QString chosen = QFileDialog::getOpenFileName(this, tr("Please select a file to open"), folder, filter);
    if (chosen.isEmpty())
        return;
    const QFileInfo info(chosen);
    // These two are where load_previous and load_next start their search. They are set before load
    // so that listeners of its signal already see the new position.
    folder = info.absolutePath();
    current_file = info.fileName();
    QSettings().setValue("last_image_load_path", folder);
    load(chosen);
}

void widget_image_area::paste_from_clipboard()
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    if (!data)
        return;
    // URLs win over pixels, so a file copied in a file manager is loaded from disk even if the
    // clipboard also offers an image.
    if (data->hasUrls()) {
        load(first_local_path(data));
        return;
    }
    if (!data->hasImage())
        return;
    const QVariant v = data->imageData();
    // value() returns a null QImage when the variant holds no image, and converting null gives
    // null, so the one check below covers a missing image as well as a failed conversion.
    const QImage image = v.value<QImage>().convertToFormat(QImage::Format_ARGB32);
    if (image.isNull()) {
        // Taking in nothing would throw the user's image away.
        qWarning().noquote() << QString("%1 the clipboard's image could not be read").arg(Q_FUNC_INFO);
        return;
    }
    image_unified<image_freeimage> pasted(image.width(), image.height());
    if (!pasted.bits())
        return;   // reported as out of memory
    std::memcpy(pasted.bits(), image.constBits(), static_cast<std::size_t>(image.width()) * image.height() * 4);
    if (callback_paste)
        callback_paste(pasted);
    set_image_data(pasted);
}

// The name order decides what counts as previous and next. QDir matches these patterns without
// regard to case, so A.JPG is found too; symbolic links are left out.
QFileInfoList widget_image_area::image_files_in_folder(const QString& folder)
{
    return QDir(folder).entryInfoList({"*.jpg", "*.jpeg", "*.bmp", "*.png", "*.tiff", "*.tif"},
                                      QDir::Files | QDir::NoSymLinks, QDir::Name);
}

namespace {

// The paths of the folder's image files and the index of folder/current, or -1.
int find_current(const QString& folder, const QString& current, QStringList& paths)
{
    for (const QFileInfo& info : widget_image_area::image_files_in_folder(folder))
        paths << info.filePath();
    // Compares whole strings, so current must be a bare file name and folder must be spelled as it
    // was for the listing, whose paths begin with it.
    return paths.indexOf(folder + "/" + current);
}

} // namespace

void widget_image_area::load_previous()
{
    if (folder.isEmpty())
        return;
    QStringList paths;
    const int i = find_current(folder, current_file, paths);
    if (paths.isEmpty() || i < 0)
        return;
    // Wraps around at the start: of three files, index 0 leads to 2 and index 2 to 1. A current
    // file that is not in the list has already returned above.
    load(paths.at(i == 0 ? paths.size() - 1 : i - 1));
}

void widget_image_area::load_next()
{
    if (folder.isEmpty())
        return;
    QStringList paths;
    const int i = find_current(folder, current_file, paths);
    if (paths.isEmpty())
        return;
    // Wraps around at the end: of three files, index 2 leads to 0. A current file that is not in
    // the list has index -1, and -1 + 1 selects the first file.
    load(paths.at(i == paths.size() - 1 ? 0 : i + 1));
}

bool widget_image_area::event(QEvent* e)
{
    // Qt sends file-open requests to the application object, so they arrive here when something
    // forwards them. The event counts as handled even if load fails.
    if (e->type() == QEvent::FileOpen) {
        load(static_cast<QFileOpenEvent*>(e)->file());
        return true;
    }
    return QWidget::event(e);
}

void widget_image_area::moveEvent(QMoveEvent* e)
{
    // Qt reports a child's position relative to its parent, so dragging the whole window does not
    // by itself emit moved for an embedded area.
    QWidget::moveEvent(e);
    emit moved();
}

void widget_image_area::dragEnterEvent(QDragEnterEvent* e)
{
    e->acceptProposedAction();
}

void widget_image_area::dropEvent(QDropEvent* e)
{
    const QString path = first_local_path(e->mimeData());
    if (!path.isEmpty())
        load(path);
}

} // namespace zo
