#pragma once

// Push buttons of the dark theme. The look is a style sheet composed from text templates (a
// nine-patch border image named by an image set, text alignment, padding and text colour, state
// rules); an optional icon is painted over the button from an image file that is recoloured once
// per load for the normal, highlighted and disabled states.

#include "zo/image/pixel_argb.h"

#include <QImage>
#include <QPushButton>
#include <QString>

#include <functional>
#include <memory>

class QDropEvent;
class QMouseEvent;
class QPainter;

namespace zo {

class button_dark : public QPushButton {
    Q_OBJECT
public:
    // The three prepared images of one icon state.
    class img_highlighter {
    public:
        // Flat tint of the normal and disabled image; the reference colour with keep_colors.
        pixel_argb color_normal{0xff000000u};
        // Flat tint of the highlight image; the target colour with keep_colors.
        pixel_argb color_highlight{0xff000000u};
        QString path;
        std::unique_ptr<QImage> image_normal;
        std::unique_ptr<QImage> image_highlight;
        std::unique_ptr<QImage> image_disabled;
        // Width of image_normal after the last reload.
        int width = 0;
        // Shift the colours towards color_highlight instead of tinting flat.
        bool keep_colors = false;

        // Loads path into the three images and recolours them.
        void reload();
        void reload_if_set();

        // Paints the image for the button's state at (x, y); -1 centres on that axis. The
        // function must be called with a button_dark; with any other button it logs the failed
        // check at critical level and draws nothing.
        std::function<void(QPainter&, QPushButton*)> get_custom_paint_ex(int x, int y) const;
    };

    // Read by the constructor only: adds "padding: 0.25em 1em;" to the main rule.
    static inline bool default_padding = true;

    explicit button_dark(QWidget* parent = nullptr);
    explicit button_dark(const QString& text, QWidget* parent = nullptr);
    ~button_dark() override;

    // Main rule with %1 (image set), %2 (text alignment), %3 (extra declarations).
    QString sheet_template;
    QString sheet_disabled = "QPushButton::disabled{color:rgba(129,136,133,50%);}";
    QString sheet_disabled_colored = "QPushButton::disabled{color:rgba(%1,%2,%3,50%);}";
    QString sheet_checked = "QPushButton::checked{border-style:none;border-width:3px;"
                            "border-image:url(:/gui/button/%1_pressed.png) 3 stretch;}";
    QString sheet_pressed = "QPushButton::pressed{border-style:none;border-width:3px;"
                            "border-image:url(:/gui/button/%1_pressed.png) 3 stretch;}";
    QString sheet_padding = "padding-left: %1px; padding-right: %1px;";
    QString default_image_set = "dark";
    QString default_text_align = "center";
    QString image_set = "dark";
    QString text_align = "center";

    img_highlighter icon_normal;
    img_highlighter icon_checked;
    img_highlighter icon_pressed;

    // Outline a checked checkable button.
    bool draw_checked_frame = false;
    // A checked checkable button shows the highlight image.
    bool highlight_when_checked = true;
    bool use_checked_sheet = true;
    bool use_pressed_sheet = true;
    // A click on the checked button of an exclusive group unchecks it.
    bool uncheck_in_exclusive_group = false;
    // Horizontal padding in px; 0 = none.
    int padding = 0;
    pixel_argb text_color{0xff000000u};
    bool has_text_color = false;
    // A checkable button that is checked only while the left button is held; a right press
    // latches or unlatches it.
    bool momentary_check = false;

    std::function<void(QPainter&)> on_paint;
    std::function<void(QPainter&, QPushButton*)> custom_paint;
    std::function<void(QDropEvent*)> on_drop;
    std::function<void(QMouseEvent*)> on_release;

    // Paint the icon stretched into a centred box icon_width wide (the whole button when <= 0).
    bool scale_icon = false;
    int icon_width = 0;
    // Let QPushButton paint the style sheet and text first.
    bool paint_base = true;

    // Composes the style sheet from the templates and sets it.
    void apply_stylesheet();
    void set_image_set(const QString& name);
    void set_text_align(const QString& value);
    void set_border_flags(bool draw_checked_frame, bool use_checked_sheet, bool highlight_when_checked,
                          bool use_pressed_sheet);
    void set_padding(int px);
    void set_text_color(const pixel_argb& color);
    void reset_text_color();

    // Icon setters: path, top-left inside the button (-1 centres), highlight and normal colour.
    // An empty path keeps the loaded images, recoloured with the new colours.
    void set_icon(const QString& path, int x, int y, const pixel_argb& highlight, const pixel_argb& normal);
    void set_icon_keep_colors(const QString& path, int x, int y, const pixel_argb& highlight,
                              const pixel_argb& normal);
    // The checked state's icon; turns use_checked_sheet off without recomposing the sheet.
    void set_checked_icon(const QString& path, int x, int y, const pixel_argb& highlight,
                          const pixel_argb& normal);
    void set_checked_icon_keep_colors(const QString& path, int x, int y, const pixel_argb& highlight,
                                      const pixel_argb& normal);
    void set_pressed_icon(const QString& path, int x, int y, const pixel_argb& highlight,
                          const pixel_argb& normal);
    void set_pressed_icon_keep_colors(const QString& path, int x, int y, const pixel_argb& highlight,
                                      const pixel_argb& normal);

    // Fixed width = left + width of the normal icon + right.
    void fit_width_to_icon(int left, int right);

    // Qt::KeyboardModifiers of the last press; 0 after a release.
    int pressed_modifiers() const { return pressed_modifiers_; }

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dropEvent(QDropEvent* e) override;

private:
    void load_icon(img_highlighter& h, const QString& path, const pixel_argb& highlight, const pixel_argb& normal);

    int pressed_modifiers_ = 0;
};

// A text button on a transparent border image. Its sheet takes effect at the next
// apply_stylesheet (set_image_set("blank") is the usual one).
class button_dark_flat : public button_dark {
    Q_OBJECT
public:
    explicit button_dark_flat(QWidget* parent = nullptr);
    explicit button_dark_flat(const QString& text, QWidget* parent = nullptr);
};

// A rounded grey button.
class button_dark_round : public button_dark_flat {
    Q_OBJECT
public:
    explicit button_dark_round(const QString& text, QWidget* parent = nullptr);
};

} // namespace zo
