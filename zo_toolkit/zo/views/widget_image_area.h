#pragma once

// zo::widget_image_area: the image panel. A view widget that owns the image taken in (from a
// file, a drop, the system's file-open event, the clipboard or the owner) with its display copy,
// and shows either that original or the owner's processed image. Its full form has a bar with
// paste, previous, load, next, save and compare buttons; three constructor flags trim it.
//
// Only regular files (after links) are taken in: a folder, FIFO, socket or device counts as
// missing, since opening it would block the GUI thread in the decoder. A file that exists but
// can't be read leaves the area as it was; load() says so, and the owner reports it. GUI thread
// only.

#include "zo/image/image_crossbreed.h"
#include "zo/image/image_unified.h"
#include "zo/io/image_freeimage.h"

#include <QFileInfoList>
#include <QString>
#include <QWidget>

#include <functional>

class QImage;

namespace zo {

class button_dark;
class view_widget;

class widget_image_area : public QWidget {
    Q_OBJECT
public:
    // canvas_mode: the processed view shows a transparent canvas of the original's size, over
    // which the owner paints its image (the main window's overlay). original_only: always the
    // original, no save button. without_buttons: no bar and no bar buttons.
    widget_image_area(QWidget* parent, bool canvas_mode, bool original_only, bool without_buttons);
    ~widget_image_area() override;

    bool canvas_mode;
    bool original_only;
    bool without_buttons;
    zo::view_widget* view_widget = nullptr;
    // The bar's buttons; null unless made.
    button_dark* button_paste = nullptr;
    button_dark* button_previous = nullptr;
    button_dark* button_load = nullptr;
    button_dark* button_next = nullptr;
    button_dark* button_save = nullptr;
    // Always made, parentless until the bar takes it. Checked: show the original (momentary: while
    // the left button is held; a right click latches).
    button_dark* button_compare = nullptr;
    // The image as taken in: bitmap with its profile, tags and format flags.
    image_unified<image_freeimage> image_original;
    // 32-bit ARGB copy of image_original, for showing the original.
    image_unified<image_crossbreed> image_original_display;
    // The owner's working images; the area only shows image_displayed.
    image_unified<image_crossbreed> image_displayed;
    image_unified<image_crossbreed> image_working;
    // Fully transparent, the original's size: the scene of the processed view in canvas_mode.
    image_unified<image_crossbreed> image_canvas;
    // Start folder of the open dialog and the folder of previous/next.
    QString folder;
    // Bare file name of the current file; empty after an image taken in without a file.
    QString current_file;
    // Runs instead of the area's own showing when set.
    std::function<void()> callback_show;
    // Loaded bitmaps are brought to 32 bits per pixel before the display copy is made.
    bool convert_to_32_bits = true;
    // Sees, and may change, a pasted image before it is taken in.
    std::function<void(image_unified<image_freeimage>&)> callback_paste;

    // Takes in the image file at path. False, with the area unchanged, when the path is empty,
    // not a regular file, or can't be read as an image (logged as a warning). Leaves folder and
    // current_file alone. With make_room the file is checked and decoded while this thread's
    // events other than user input go on, and make_room runs once the file has passed the checks
    // that refuse it before it is decoded (zo::image_freeimage::make_room): the owner lets go
    // of what the new image replaces there, and false afterwards means the area is unchanged but
    // for what make_room did. Events meanwhile see the area as it was until make_room, and as
    // make_room left it after: the owner keeps them from loading or changing an image meanwhile.
    bool load(const QString& path, const std::function<void()>& make_room = nullptr);
    // Takes in an image that has no file (tags and format flags included).
    void set_image_data(const image_unified<image_freeimage>& image);
    // Takes in a QImage, without tags.
    void set_qimage(const QImage& image);
    // Shows the original (true) or the processed image (false), then repaints.
    void show_image(bool original);

    // The bar's actions.
    void open_file_dialog();
    void paste_from_clipboard();
    void load_previous();
    void load_next();

    // The folder's *.jpg, *.jpeg, *.bmp, *.png, *.tiff, *.tif files, by name, no links.
    static QFileInfoList image_files_in_folder(const QString& folder);

signals:
    // After every image taken in, before it is shown: the path, or "" without a file.
    void signal_image_load(QString filename);
    void signal_image_save();
    void moved();

protected:
    bool event(QEvent* e) override;
    void moveEvent(QMoveEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dropEvent(QDropEvent* e) override;

private:
    // The display copy of image_original, with the out-of-memory box when it falls short.
    void make_display_copy();
    // Shows and fits the newly taken-in image.
    void show_taken_in();
};

} // namespace zo
