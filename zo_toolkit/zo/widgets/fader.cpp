/*
 * Keeps one float value as the integer position of a QSlider and passes user input on to optional
 * hooks, each tested before it is called. QSlider itself moves the knob during a drag; the paint
 * handlers begin with begin_paint() and end with report_change_after_paint(), which compares the
 * position with last_position to notice the move. set_value() brings last_position up to date
 * itself, so its own moves are not reported again by the next paint.
 */
#include "zo/widgets/fader.h"

#include "zo/core/text.h"
#include "zo/widgets/cell.h"
#include "zo/widgets/layout.h"
#include "zo/widgets/layout_properties.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace zo {

// ---- fader

fader::fader(double min, double max, double default_value_, bool logarithmic_, const QString& handle_image_path)
    : handle_image(handle_image_path)
    , default_value(default_value_)
    , logarithmic(logarithmic_)
{
    setFocusPolicy(Qt::NoFocus);
    setOrientation(Qt::Horizontal);
    // Both ends must be above zero here, as the logarithm of zero has no position. A range of 1 to
    // 1000 becomes positions 0 to 300000.
    if (logarithmic)
        setRange(static_cast<int>(100000.0 * std::log10(min)), static_cast<int>(100000.0 * std::log10(max)));
    else
        setRange(static_cast<int>(min), static_cast<int>(max));
    set_value(static_cast<float>(default_value), false);
    // set_value() returns early when the position already fits: with a range of 5 to 10 and a
    // default of 5, setRange() has moved the slider to 5 before. Without this line last_position
    // would stay 0 and the first paint would report a change.
    last_position = value();
}

fader::fader(double min, double max, double default_value_, bool logarithmic_, const QString& handle_image_path,
             const QString& second_image_path)
    : fader(min, max, default_value_, logarithmic_, handle_image_path)
{
    second_image = QImage(second_image_path);
}

int fader::position_of(double v) const
{
    return static_cast<int>(logarithmic ? 100000.0 * std::log10(v) : v);
}

float fader::get_value() const
{
    // Undoes position_of(), up to its truncation: 2 is stored as position 30102 and reads back as
    // about 1.99995.
    if (logarithmic)
        return static_cast<float>(std::pow(10.0, value() / 100000.0));
    return static_cast<float>(value());
}

void fader::set_value(float v, bool notify)
{
    // A stored "nan" reads back as one; converting it (or infinity) to a position is undefined.
    if (!std::isfinite(v))
        return;
    int position = 0;
    if (logarithmic) {
        if (v < std::pow(10.0, minimum() / 100000.0) || v > std::pow(10.0, maximum() / 100000.0))
            return;
        // Positions, not rounded values, decide: 10.4 and 10 round alike but lie apart.
        position = position_of(v);
        if (position == value())
            return;
    } else {
        // Values within the current whole step count as no change: 10.4 at position 10 ends here,
        // without a report.
        if (std::trunc(double(v)) == double(value()))
            return;
        // The hook below gets this clamped value before truncation: 10.7 moves the slider to 10
        // but is reported as 10.7, while get_value() then gives 10.
        v = std::clamp(v, float(minimum()), float(maximum()));
        position = static_cast<int>(v);
    }
    setValue(position);
    if (notify && value_changed)
        value_changed(v);
    // Comes after setValue() so that the repaint it causes finds nothing new to report; with
    // notify off the move thus stays silent for the hooks.
    last_position = value();
}

double fader::fraction_of(double position) const
{
    const double span = double(maximum()) - double(minimum());
    return span > 0 ? (position - minimum()) / span : 0.0;
}

float fader::knob_fraction() const
{
    const float span = float(maximum()) - float(minimum());
    return span > 0 ? (float(value()) - float(minimum())) / span : 0.0f;
}

void fader::begin_paint(QPainter& painter, int& dx, int& dy)
{
    // The hook draws before the opacity is lowered, so its picture is not dimmed on a disabled
    // fader. It may change dx and dy, which the caller goes on to use or hands to paint_after.
    if (paint_before)
        paint_before(painter, dx, dy);
    if (!isEnabled())
        painter.setOpacity(0.5);
}

void fader::mousePressEvent(QMouseEvent* e)
{
    // QSlider goes first because a press on the groove may already move the position; the hook
    // then gets the new value.
    QSlider::mousePressEvent(e);
    if (pressed)
        pressed(get_value());
}

void fader::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() == Qt::RightButton) {
        if (right_released) {
            right_released(e);
        } else {
            // set_value() may refuse the default or find it already set, so comparing positions
            // tells whether there is a reset to report.
            const int before = value();
            set_value(static_cast<float>(default_value), false);
            if (value() != before) {
                if (value_changed)
                    value_changed(static_cast<float>(default_value));
                last_position = value();
            }
        }
    }
    if (e->button() == Qt::LeftButton && left_released)
        left_released(get_value());
    // Runs for every button, also when nothing moved, and follows the report of a reset above.
    if (value_changed)
        value_changed(get_value());
    // The fader as context object cancels the call if it is deleted first. The hook is tested
    // again inside because it may be cleared in the meantime.
    if (released_later)
        QTimer::singleShot(0, this, [this] {
            if (released_later)
                released_later(get_value());
        });
    // Emitted by hand, so listeners also hear of releases that end no handle drag, for which
    // QSlider sends no signal.
    emit sliderReleased();
    QSlider::mouseReleaseEvent(e);
}

// The panel around a fader must not scroll either: Qt passes an ignored wheel event on.
void fader::wheelEvent(QWheelEvent* e)
{
    // QSlider's own handler is not called, so the wheel does not move the knob either.
    e->accept();
}

void fader::keyPressEvent(QKeyEvent* e)
{
    // Keys neither move the fader nor reach the parent, even when code gives it the focus.
    e->accept();
}

void fader::keyReleaseEvent(QKeyEvent* e)
{
    e->accept();
}

void fader::report_change_after_paint()
{
    if (value() == last_position)
        return;
    // The hook must not run inside paintEvent(), where it could repaint or delete the fader.
    // Several moves before one paint become one report, which carries the value at the time the
    // timer fires.
    if (value_changed)
        QTimer::singleShot(0, this, [this] {
            if (value_changed)
                value_changed(get_value());
        });
    // Set now and not in the timer, so that a second paint before it fires does not queue another
    // report of the same position.
    last_position = value();
}

// ---- fader_long_round

fader_long_round::fader_long_round(double min, double max, double default_value_, bool logarithmic_,
                                   const QString& caption_, float display_min_, float display_mid_,
                                   float display_max_, int decimals_)
    : fader(min, max, default_value_, logarithmic_, ":/gui/fader/slider_knob.png")
    , caption(caption_)
    , display_min(display_min_)
    , display_mid(display_mid_)
    , display_max(display_max_)
    , decimals(decimals_)
{
    // paintEvent() replaces QSlider's drawing, so the colours of groove and handle do not show;
    // their sizes still decide where QSlider finds the handle under the mouse.
    setStyleSheet("QSlider::groove:horizontal{height: 14px; background: rgba(255,255,255,64); margin: 2px 0;}"
                  "QSlider::handle:horizontal{background: rgba(127,127,127,127); width: 14px; margin: -2px 0;}"
                  "QToolTip{border:1px solid rgb(99,99,99);background-image:none;background-color:rgb(47,47,47);}");
    setFixedSize(258, caption.isEmpty() ? 24 : 44);
}

float fader_long_round::shown_number() const
{
    const float v = get_value();
    if (display_value)
        return display_value(v);
    // Equal ends, as by default, switch the mapping off. Otherwise two straight pieces meet at
    // display_mid: on a linear 0 to 100 fader with -60, -12 and 0, the value 25 shows -36 and 75
    // shows -6.
    if (display_min != display_max) {
        const float span = float(maximum()) - float(minimum());
        const float t = span > 0 ? (v - float(minimum())) / span : 0.0f;
        if (t < 0.5f)
            return display_min + 2 * t * (display_mid - display_min);
        return display_mid + (t - 0.5f) * 2 * (display_max - display_mid);
    }
    return v;
}

void fader_long_round::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const int w = width();
    const int h = height();
    const bool with_caption = !caption.isEmpty();
    // Side of the square knob: 19 pixels at both built heights, 44 - 25 and 24 - 5.
    const int s = with_caption ? h - 25 : h - 5;
    const int y0 = with_caption ? 20 : 0;

    int dx = 0;
    int dy = 0;
    begin_paint(painter, dx, dy);

    if (with_caption) {
        QFont font = painter.font();
        font.setPixelSize(12);
        font.setWeight(75);
        painter.setFont(font);
        const QString number = QString::number(double(shown_number()), 'f', decimals);
        const int colon = caption.indexOf(QLatin1Char(':'));
        painter.setPen(caption_color);
        if (colon < 0 || value_color == caption_color) {
            // A copy, since replace() works in place and the caption must keep its "%1" for the
            // next paint.
            QString text = caption;
            painter.drawText(QRect(0, 0, w, h), 0, text.replace("%1", number));
        } else {
            // Splits at the first colon to give the number its own colour: "Gain: %1 dB" becomes
            // "Gain:" and " %1 dB". The "%1" has to stand after the colon to be filled in here.
            const QString first = caption.left(colon) + ":";
            QString second = caption.mid(colon + 1);
            second.replace("%1", number);
            painter.drawText(QRect(0, 0, w, h), 0, first);
            const int x = painter.fontMetrics().horizontalAdvance(first);
            painter.setPen(value_color);
            painter.drawText(QRect(x, 0, std::max(0, w - x), h), 0, second);
        }
    }

    const double default_position = logarithmic ? 100000.0 * std::log10(default_value) : default_value;
    const double t_default = fraction_of(default_position);
    // A logarithmic default of 0 gives minus infinity, which must not be converted to a pixel; the
    // line is then left out.
    if (std::isfinite(t_default)) {
        // The centre of the knob when it rests at the default: with a width of 258 and a knob of
        // 19, the middle is at 128. The groove is painted later and its opaque default fill hides
        // all but the ends of this line.
        const int x = static_cast<int>((w - s) * t_default + (s / 2));
        painter.setPen(QPen(groove_line_color, 2));
        painter.drawLine(x, y0 - 3, x, h);
    }

    painter.setPen(QPen(groove_line_color, 1));
    painter.setBrush(groove_fill_color);
    painter.drawRoundedRect(QRect(1, y0 + 1, w - 2, h - y0 - 7), s / 2, s / 2);

    const float t = knob_fraction();
    painter.drawImage(QRect(static_cast<int>(float(w - s) * t), y0, s, s), handle_image);

    if (paint_after)
        paint_after(painter, dx, dy);
    report_change_after_paint();
}

// ---- fader_normal_vertical

fader_normal_vertical::fader_normal_vertical(double min, double max, double default_value_, bool logarithmic_,
                                             bool with_middle_line)
    : fader(min, max, default_value_, logarithmic_,
            QString(":/gui/fader/fader_normal_%1center_mark_vertical.png").arg(with_middle_line ? "" : "no_"))
{
    setStyleSheet("QSlider::groove:vertical{ width:14px;background:rgba(255,255,255, 64);margin:  0px   2px 0px   0px;}"
                  "QSlider::handle:vertical{height:35px;background:rgba(127,127,127,127);margin:  0px  -2px 0px   0px;}");
    setFixedSize(22, 230);
    setOrientation(Qt::Vertical);
}

void fader_normal_vertical::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    int dx = 0;
    int dy = 0;
    begin_paint(painter, dx, dy);
    const float t = knob_fraction();
    // t runs from 0 to 1, so i runs from 0 to 120. Frames lie 40 pixels apart: at half way, frame
    // 60 is cut out from x = 60 * 40 + 9 = 2409.
    const int i = static_cast<int>(t * 120);
    painter.drawImage(QRect(dx, dy, 22, 230), handle_image, QRect(i * 40 + 9, 10, 22, 230));
    report_change_after_paint();
}

// ---- fader_normal_vertical_texts

fader_normal_vertical_texts::fader_normal_vertical_texts(double min, double max, double default_value,
                                                         bool logarithmic, bool with_middle_line,
                                                         const QString& top_text, const QString& bottom_text)
{
    namespace prop = qt::prop;
    // Wrapping after one column puts each added cell into a new row, so the order of the add calls
    // is the order from top to bottom.
    auto* grid = new qt::layout(1, false);
    auto add_label = [&](const QString& text) -> QLabel* {
        if (text.isEmpty())
            return nullptr;
        auto* label = new QLabel(text);
        label->setAlignment(Qt::AlignCenter);
        qt::cell c(label);
        c.apply_properties(prop::row_height(20));
        grid->add(c);
        return label;
    };
    label_top = add_label(top_text);
    vertical_fader = new fader_normal_vertical(min, max, default_value, logarithmic, with_middle_line);
    qt::cell middle(vertical_fader);
    grid->add(middle);
    label_bottom = add_label(bottom_text);
    // The children get this widget as their parent only from here on; the grid had none to give
    // them while they were added.
    setLayout(grid);

    // The fader's own 230 plus 20 for each label present: 270 with both.
    const int height = 230 + (top_text.isEmpty() ? 0 : 20) + (bottom_text.isEmpty() ? 0 : 20);
    frame = QRectF(0, 0, 22, height);
    setFixedSize(22, height);
}

} // namespace zo
