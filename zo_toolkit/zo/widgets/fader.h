#pragma once

// Faders: sliders for one float value, optionally on a logarithmic scale (position =
// 100000 x log10(value)), that report through hooks instead of signals. A drag is reported once
// per repaint, after it, from a zero-delay timer; releases and resets report at once.

#include <QColor>
#include <QImage>
#include <QSlider>
#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QPainter;

namespace zo {

class fader : public QSlider {
    Q_OBJECT
public:
    fader(double min, double max, double default_value, bool logarithmic, const QString& handle_image_path);
    // Also loads second_image_path into second_image.
    fader(double min, double max, double default_value, bool logarithmic, const QString& handle_image_path,
          const QString& second_image_path);

    QImage handle_image;
    QImage second_image;
    // Restored by a right click.
    double default_value;
    // The position seen at the last value report.
    int last_position = 0;
    bool logarithmic;

    std::function<void(QPainter&, int& dx, int& dy)> paint_before;
    std::function<void(QPainter&, int& dx, int& dy)> paint_after;
    std::function<void(float)> value_changed;
    std::function<void(float)> left_released;
    std::function<void(float)> pressed;
    // After any release, from a zero-delay timer, with the value then.
    std::function<void(float)> released_later;
    // Replaces the reset to the default on a right-button release.
    std::function<void(QMouseEvent*)> right_released;

    float get_value() const;
    // Moves the fader; a value outside the range of a logarithmic fader, a value at the current
    // position and a value that is not finite are ignored. With notify, value_changed gets the
    // (clamped) value.
    void set_value(float value, bool notify);

    // The slider position of a value: trunc(100000 x log10(v)) when logarithmic, else trunc(v).
    int position_of(double value) const;

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;

    // Ends a paint: when the position moved since the last report, reports the value from a
    // zero-delay timer.
    void report_change_after_paint();
    // (position - minimum) / (maximum - minimum); 0 for an empty range.
    double fraction_of(double position) const;
    // fraction_of the current position in single precision, where the knob is drawn.
    float knob_fraction() const;
    // paint_before, then half opacity when disabled.
    void begin_paint(QPainter& painter, int& dx, int& dy);
};

// The horizontal fader of the sidebar: caption with the value above a rounded groove, a line at
// the default and a round knob. Sizes follow the widget (258 x 44 with a caption, 258 x 24
// without, as built; the owner may resize it).
class fader_long_round : public fader {
    Q_OBJECT
public:
    fader_long_round(double min, double max, double default_value, bool logarithmic, const QString& caption,
                     float display_min = 0, float display_mid = 0, float display_max = 0, int decimals = 0);

    // Text with "%1" for the shown number; empty for no text.
    QString caption;
    float display_min;
    float display_mid;
    float display_max;
    int decimals;
    // Maps the value to the shown number; overrides the display mapping.
    std::function<float(float)> display_value;
    QColor groove_fill_color{56, 56, 56};
    QColor groove_line_color{80, 80, 80};
    QColor caption_color{228, 228, 228};
    QColor value_color{228, 228, 228};

    // The number the caption shows for the current value.
    float shown_number() const;

protected:
    void paintEvent(QPaintEvent* e) override;
};

// A vertical fader drawn from a film strip of 121 frames.
class fader_normal_vertical : public fader {
    Q_OBJECT
public:
    fader_normal_vertical(double min, double max, double default_value, bool logarithmic, bool with_middle_line);

    QRect target{0, 0, 22, 230};

protected:
    void paintEvent(QPaintEvent* e) override;
};

// A vertical fader with optional labels above and below.
class fader_normal_vertical_texts : public QWidget {
    Q_OBJECT
public:
    fader_normal_vertical_texts(double min, double max, double default_value, bool logarithmic,
                                bool with_middle_line, const QString& top_text, const QString& bottom_text);

    fader_normal_vertical* vertical_fader = nullptr;
    QRectF frame;
    QLabel* label_top = nullptr;
    QLabel* label_bottom = nullptr;
};

} // namespace zo
