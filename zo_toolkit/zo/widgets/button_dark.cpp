/*
 * Draws buttons in layers: a style sheet filled in from a template, then icons recoloured in
 * memory, then an optional hook. Setters of sheet properties store their value and rebuild the
 * whole sheet in apply_stylesheet. Icon setters load an img_highlighter and replace custom_paint
 * with a closure that picks the image at paint time from the button's current state, so hovering
 * or checking needs no new image. The mouse handlers add momentary checking and unchecking within
 * an exclusive group. The flat and round variants change only the sheet texts and margins.
 */
#include "zo/widgets/button_dark.h"

#include "zo/core/assert.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QDebug>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <set>
#include <string>

namespace zo {

namespace {

// %1 takes the image set, %2 the text alignment and %3 the extra declarations, which
// apply_stylesheet fills in last.
const char* const dark_template_head =
    "QPushButton{color:rgb(198,213,210);border-style:none;border-width:3px;"
    "border-image:url(:/gui/button/%1_normal.png) 3 stretch;text-align:%2;%3;background:transparent;";
const char* const dark_template_tail =
    "}QPushButton::hover{color:#f0f0f0;}"
    "QToolTip{border:1px solid rgb(99,99,99);background-image:none;background-color:rgb(47,47,47);}";

// The distinct placeholder numbers (%1..%99) of a text. QString::arg logs "Argument missing"
// when a text has fewer placeholders than arguments, and the flat and round templates have none.
std::set<int> placeholder_numbers(const QString& s)
{
    // A set, because one argument fills every repeat of its number: "%1 %2 %1" gives {1, 2}. A
    // percent sign without a digit after it, as in "50%;", is not counted.
    std::set<int> numbers;
    for (int i = 0; i + 1 < s.size(); ++i) {
        if (s[i] != QLatin1Char('%') || !s[i + 1].isDigit())
            continue;
        int n = s[i + 1].digitValue();
        if (i + 2 < s.size() && s[i + 2].isDigit())
            n = n * 10 + s[i + 2].digitValue();
        if (n > 0)
            numbers.insert(n);
    }
    return numbers;
}

// Every pixel of a 4-byte image, as B, G, R, A.
template <typename Fn>
void for_each_pixel(QImage& image, Fn fn)
{
    // B, G, R, A is the memory order of Format_ARGB32 on a little-endian machine.
    for (int y = 0; y < image.height(); ++y) {
        uchar* p = image.scanLine(y);
        for (int x = 0; x < image.width(); ++x, p += 4)
            fn(p);
    }
}

// The pointer returned is not null even when the file can't be read: the image is then null and 0
// x 0, the pixel loops run zero times and the painter skips it.
std::unique_ptr<QImage> load_argb32(const QString& path)
{
    auto image = std::make_unique<QImage>(path);
    // Recolouring works on 4-byte pixels; a palette or grey icon is widened first.
    if (!image->isNull() && image->format() != QImage::Format_ARGB32)
        *image = image->convertToFormat(QImage::Format_ARGB32);
    return image;
}

std::uint8_t clamp_byte(int v)
{
    // 250 + 20 gives 255; a plain cast would wrap it to 14.
    return static_cast<std::uint8_t>(std::clamp(v, 0, 255));
}

} // namespace

// ---- img_highlighter

void button_dark::img_highlighter::reload()
{
    // Three separate copies, since each is recoloured in place.
    image_normal = load_argb32(path);
    image_highlight = load_argb32(path);
    image_disabled = load_argb32(path);

    if (!keep_colors) {
        // The file serves as a mask: its colours are overwritten and its alpha keeps the shape.
        // This works because Format_ARGB32 is not premultiplied, so colour can change without
        // alpha. Halving turns an alpha of 255 into 127.
        auto tint = [](QImage& image, pixel_argb c, bool half_alpha) {
            for_each_pixel(image, [&](uchar* p) {
                p[0] = c.b;
                p[1] = c.g;
                p[2] = c.r;
                if (half_alpha)
                    p[3] = static_cast<uchar>(p[3] >> 1);
            });
        };
        tint(*image_normal, color_normal, false);
        tint(*image_highlight, color_highlight, false);
        tint(*image_disabled, color_normal, true);
    } else {
        // The pixel nearest to color_normal stands for it; the highlight shifts every pixel by
        // the difference to color_highlight.
        pixel_argb n(0u);
        // 765 is 3 * 255, the largest possible sum of the three channel differences. Alpha is not
        // looked at, so transparent pixels compete too. Of equally near pixels the first wins, and
        // an exact match ends both loops.
        int best = 765;
        bool found = false;
        for (int y = 0; y < image_normal->height() && best > 0; ++y) {
            const uchar* p = image_normal->constScanLine(y);
            for (int x = 0; x < image_normal->width(); ++x, p += 4) {
                const int d = std::abs(p[0] - color_normal.b) + std::abs(p[1] - color_normal.g)
                    + std::abs(p[2] - color_normal.r);
                if (d < best) {
                    best = d;
                    n.b = p[0];
                    n.g = p[1];
                    n.r = p[2];
                    found = true;
                    if (d == 0)
                        break;
                }
            }
        }
        if (!found)
            n = pixel_argb(0u);
        // If the nearest pixel has red 100 and color_highlight has red 150, every red rises by 50:
        // 180 becomes 230, and 220 stops at 255. Shades thus keep their differences until they
        // reach a limit.
        const int db = color_highlight.b - n.b;
        const int dg = color_highlight.g - n.g;
        const int dr = color_highlight.r - n.r;
        for_each_pixel(*image_highlight, [&](uchar* p) {
            p[0] = clamp_byte(p[0] + db);
            p[1] = clamp_byte(p[1] + dg);
            p[2] = clamp_byte(p[2] + dr);
        });
        for_each_pixel(*image_disabled, [](uchar* p) { p[3] = static_cast<uchar>(p[3] >> 1); });
    }
    width = image_normal->width();
}

void button_dark::img_highlighter::reload_if_set()
{
    if (!path.isEmpty())
        reload();
}

// The closure holds a pointer to this highlighter, which must outlive it and stay at its address;
// as a member of the button that keeps the closure, it does. The images are looked up at each
// paint, so a later reload shows without a new closure.
std::function<void(QPainter&, QPushButton*)> button_dark::img_highlighter::get_custom_paint_ex(int x, int y) const
{
    return [this, x, y](QPainter& painter, QPushButton* button) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        auto* bd = qobject_cast<button_dark*>(button);
        // A failed check thrown from here would cross Qt's event loop and end the process.
        try {
            assert_check(bd != nullptr, __FILE__, __LINE__, __PRETTY_FUNCTION__, "bd");
        } catch (const std::string& text) {
            qCritical().noquote() << QString::fromStdString(text).trimmed();
            return;
        }

        const QImage* image = nullptr;
        // Disabled comes first: a disabled button shows the dimmed image even when it is hovered
        // or checked.
        if (!bd->isEnabled())
            image = image_disabled.get();
        else if (bd->underMouse() || (bd->highlight_when_checked && bd->isCheckable() && bd->isChecked()))
            image = image_highlight.get();
        else
            image = image_normal.get();

        const int W = bd->width();
        const int H = bd->height();
        if (image && !image->isNull()) {
            if (!bd->scale_icon) {
                // -1 centres on that axis: a 16 px icon in a 40 px button starts at 12. Other
                // values are taken as they are.
                const int px = x == -1 ? (W - image->width()) / 2 : x;
                const int py = y == -1 ? (H - image->height()) / 2 : y;
                painter.drawImage(QPoint(px, py), *image);
            } else if (bd->icon_width > 0) {
                const int iw = bd->icon_width;
                // The height follows the button's proportions, not the image's: with icon_width
                // 20, a 40 x 30 button gives 20 x 15. An image of another shape is stretched.
                const int ih = static_cast<int>(std::lroundf(float(iw) / float(W) * float(H)));
                painter.drawImage(QRect(W / 2 - iw / 2, H / 2 - ih / 2, iw, ih), *image);
            } else {
                painter.drawImage(QRect(0, 0, W, H), *image);
            }
        }

        if (bd->draw_checked_frame && bd->isCheckable() && bd->isChecked()) {
            painter.setPen(QPen(QColor(129, 136, 133), 2));
            painter.setBrush(Qt::NoBrush);
            // The 2 px pen runs along the widget's edge, so its outer half is clipped.
            painter.drawRect(QRect(0, 0, W, H));
        }
    };
}

// ---- button_dark

button_dark::button_dark(QWidget* parent)
    : button_dark(QString(), parent)
{
}

button_dark::button_dark(const QString& text, QWidget* parent)
    : QPushButton(text, parent)
{
    // The padding goes between head and tail because the QPushButton rule is still open there; the
    // tail starts with its closing brace.
    sheet_template = QString(dark_template_head) + (default_padding ? "padding: 0.25em 1em;" : "") + dark_template_tail;
    apply_stylesheet();
    setFocusPolicy(Qt::NoFocus);
}

button_dark::~button_dark() = default;

// Always starts again from the untouched template, as filled placeholders can't be filled twice.
// The order matters: the optional sheets are appended before counting so that their placeholders
// are filled too, and the extra declarations come last.
void button_dark::apply_stylesheet()
{
    QString s = sheet_template;
    if (use_checked_sheet)
        s += sheet_checked;
    if (use_pressed_sheet)
        s += sheet_pressed;

    // The dark template has 1, 2 and 3, so the two-argument call fills %1 and %2 and leaves %3.
    // The flat and round templates have none and skip both calls.
    const std::size_t count = placeholder_numbers(s).size();
    if (count >= 2)
        s = s.arg(image_set, text_align);
    else if (count == 1)
        s = s.arg(image_set);

    QString extra;
    if (padding != 0)
        extra += sheet_padding.arg(padding);
    if (has_text_color)
        extra += QString("color:rgba(%1,%2,%3,%4);").arg(text_color.r).arg(text_color.g).arg(text_color.b).arg(text_color.a);

    // Placed after the other rules, as a later rule wins when two are equally specific.
    if (has_text_color)
        s += sheet_disabled_colored.arg(text_color.r).arg(text_color.g).arg(text_color.b);
    else
        s += sheet_disabled;

    // arg() fills the lowest number left, which is %3 in the dark template. An empty extra still
    // has to go in, or the bare placeholder would stay in the sheet. With no placeholder left,
    // extra is dropped.
    if (!placeholder_numbers(s).empty())
        s = s.arg(extra);
    setStyleSheet(s);
}

void button_dark::set_image_set(const QString& name)
{
    image_set = name;
    apply_stylesheet();
}

void button_dark::set_text_align(const QString& value)
{
    text_align = value;
    apply_stylesheet();
}

// Two of the flags choose sheets to append; draw_checked_frame and highlight_when_checked are read
// by the icon closure at paint time.
void button_dark::set_border_flags(bool draw_checked_frame_, bool use_checked_sheet_, bool highlight_when_checked_,
                                   bool use_pressed_sheet_)
{
    draw_checked_frame = draw_checked_frame_;
    use_checked_sheet = use_checked_sheet_;
    highlight_when_checked = highlight_when_checked_;
    use_pressed_sheet = use_pressed_sheet_;
    apply_stylesheet();
}

void button_dark::set_padding(int px)
{
    padding = px;
    apply_stylesheet();
}

void button_dark::set_text_color(const pixel_argb& color)
{
    text_color = color;
    has_text_color = true;
    apply_stylesheet();
}

void button_dark::reset_text_color()
{
    // The stored colour stays; only the flag decides whether the sheet uses it.
    has_text_color = false;
    apply_stylesheet();
}

void button_dark::load_icon(img_highlighter& h, const QString& path, const pixel_argb& highlight,
                            const pixel_argb& normal)
{
    // The colours must be set before the reload, which paints them into the images. A path that
    // doesn't exist is logged but still taken, so the button then shows no icon.
    h.color_normal = normal;
    h.color_highlight = highlight;
    if (!path.isEmpty() && !QFileInfo::exists(path))
        qDebug() << "Can't open icon" << path;
    if (!path.isEmpty())
        h.path = path;
    // Also with an empty path: the old images take the new colours.
    h.reload_if_set();
}

// Replaces any closure that set_checked_icon or set_pressed_icon installed, so call this one
// first. Those two also replace each other: the later call wins.
void button_dark::set_icon(const QString& path, int x, int y, const pixel_argb& highlight, const pixel_argb& normal)
{
    load_icon(icon_normal, path, highlight, normal);
    custom_paint = icon_normal.get_custom_paint_ex(x, y);
    update();
}

void button_dark::set_icon_keep_colors(const QString& path, int x, int y, const pixel_argb& highlight,
                                       const pixel_argb& normal)
{
    // Must be set before the load, which reads it. Nothing here clears it again, so a later plain
    // set_icon keeps the colours as well.
    icon_normal.keep_colors = true;
    set_icon(path, x, y, highlight, normal);
}

void button_dark::set_checked_icon(const QString& path, int x, int y, const pixel_argb& highlight,
                                   const pixel_argb& normal)
{
    load_icon(icon_checked, path, highlight, normal);
    use_checked_sheet = false;
    auto checked = icon_checked.get_custom_paint_ex(x, y);
    // The unchecked icon is placed anew with this call's x and y, not with those given to
    // set_icon.
    auto unchecked = icon_normal.get_custom_paint_ex(x, y);
    custom_paint = [checked, unchecked](QPainter& p, QPushButton* b) { (b->isChecked() ? checked : unchecked)(p, b); };
    update();
}

void button_dark::set_checked_icon_keep_colors(const QString& path, int x, int y, const pixel_argb& highlight,
                                               const pixel_argb& normal)
{
    icon_checked.keep_colors = true;
    set_checked_icon(path, x, y, highlight, normal);
}

void button_dark::set_pressed_icon(const QString& path, int x, int y, const pixel_argb& highlight,
                                   const pixel_argb& normal)
{
    load_icon(icon_pressed, path, highlight, normal);
    auto pressed = icon_pressed.get_custom_paint_ex(x, y);
    auto normal_paint = icon_normal.get_custom_paint_ex(x, y);
    // isDown() is set by Qt's own press handling, which mousePressEvent skips for a left press on
    // a momentary button; such a button keeps its normal icon.
    custom_paint = [pressed, normal_paint](QPainter& p, QPushButton* b) { (b->isDown() ? pressed : normal_paint)(p, b); };
    update();
}

void button_dark::set_pressed_icon_keep_colors(const QString& path, int x, int y, const pixel_argb& highlight,
                                               const pixel_argb& normal)
{
    icon_pressed.keep_colors = true;
    set_pressed_icon(path, x, y, highlight, normal);
}

void button_dark::fit_width_to_icon(int left, int right)
{
    // The icon must be loaded first, as its width is taken over in reload. Margins of 8 around a
    // 16 px icon give 32; an unreadable icon counts as 0.
    setFixedWidth(left + icon_normal.width + right);
}

void button_dark::mousePressEvent(QMouseEvent* e)
{
    // Reset only after the base release handler, so the keys held at the press are still known
    // while clicked() goes out.
    pressed_modifiers_ = int(e->modifiers());
    // Both momentary branches return before Qt's handler, so the button never counts as down and
    // the later release emits no clicked(); listeners learn of the change through toggled(). A
    // right click latches the check, since only a left release unchecks. A left press and release
    // on a latched button therefore ends the latch.
    if (isCheckable() && momentary_check) {
        if (e->button() == Qt::LeftButton) {
            setChecked(true);
            return;
        }
        if (e->button() == Qt::RightButton) {
            setChecked(!isChecked());
            return;
        }
    }
    QAbstractButton::mousePressEvent(e);
}

void button_dark::mouseReleaseEvent(QMouseEvent* e)
{
    QButtonGroup* g = group();
    // Qt refuses to uncheck the checked button of an exclusive group, so exclusivity is lifted for
    // the length of this release. The first click on a button takes the normal path and checks it;
    // the second finds it checked, comes here and leaves the group with none checked.
    if (g && g->exclusive() && uncheck_in_exclusive_group && g->checkedButton() == this && isChecked()) {
        g->setExclusive(false);
        QAbstractButton::mouseReleaseEvent(e);
        // Covers releases that Qt doesn't count as a click, such as one outside the button, which
        // leave it checked.
        setChecked(false);
        g->setExclusive(true);
        // Here the hook runs after the base handler and sees the button unchecked; on the normal
        // path it runs before Qt toggles the state.
        if (on_release)
            on_release(e);
        return;
    }
    // Done before the hook, so on_release already sees a momentary button unchecked.
    if (isCheckable() && isChecked() && momentary_check && e->button() == Qt::LeftButton)
        setChecked(false);
    if (on_release)
        on_release(e);
    QAbstractButton::mouseReleaseEvent(e);
    pressed_modifiers_ = 0;
}

void button_dark::paintEvent(QPaintEvent* e)
{
    // With paint_base off, the style sheet and the text are not drawn and only the two hooks
    // paint.
    if (paint_base)
        QPushButton::paintEvent(e);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (custom_paint)
        custom_paint(painter, this);
    if (on_paint)
        on_paint(painter);
}

void button_dark::dragEnterEvent(QDragEnterEvent* e)
{
    // Every drag is accepted, whatever it carries; on_drop has to sort out the contents.
    e->acceptProposedAction();
}

void button_dark::dropEvent(QDropEvent* e)
{
    if (on_drop)
        on_drop(e);
    else
        QWidget::dropEvent(e);
}

// ---- flat and round

button_dark_flat::button_dark_flat(QWidget* parent)
    : button_dark_flat(QString(), parent)
{
}

button_dark_flat::button_dark_flat(const QString& text, QWidget* parent)
    : button_dark(text, parent)
{
    // With no placeholders in these texts, set_image_set and set_text_align have no effect on the
    // look.
    sheet_template =
        "QPushButton{color:rgb(146,152,148);border-style:none;border-width:3px;"
        "border-image:url(:/gui/button/blank_normal.png) 3 stretch;font-size:12px;background:transparent;}"
        "QPushButton::hover{color:#d0d0d0;}"
        "QToolTip{border:1px solid rgb(99,99,99);background-image:none;background-color:rgb(47,47,47);"
        "color:rgb(228,228,228);font-size:10px;}";
    sheet_checked = "QPushButton::checked      {color:rgb(228,228,228);}QPushButton::checked:hover{color:rgb(255,255,255);}";
    sheet_pressed = "QPushButton::checked      {color:rgb(228,228,228);}";
    setContentsMargins(0, 0, 0, 0);
}

button_dark_round::button_dark_round(const QString& text, QWidget* parent)
    : button_dark_flat(text, parent)
{
    // The checked and pressed texts set by the flat constructor stay in use; only the template is
    // exchanged.
    sheet_template =
        "QPushButton{color:rgb(146,152,148);border:1px solid rgb(75,75,75);background-color:rgb(68,68,68);"
        "border-radius:5px;font-size:12px;}"
        "QPushButton::checked{color:#d0d0d0;border:1px solid rgb(120,120,120);background-color:rgb(113,113,113);}"
        "QPushButton::hover{color:#d0d0d0;border:1px solid rgb(120,120,120);background-color:rgb(133,133,133);}"
        "QToolTip{border:1px solid rgb(99,99,99);background-image:none;background-color:rgb(47,47,47);"
        "color:rgb(228,228,228);font-size:10px;}";
    // Needed because the widget still wears the sheet that button_dark's constructor applied.
    apply_stylesheet();
}

} // namespace zo
