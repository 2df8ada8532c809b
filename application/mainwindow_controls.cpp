// The sidebar's develop controls once the window is built: every change shows the result,
// develops and stores its settings key at once; and the painter of the two histogram panels.

#include "mainwindow.h"

#include "tint_wheel.h"

#include "zo/widgets/button_dark.h"
#include "zo/widgets/checkbox.h"
#include "zo/widgets/fader.h"

#include <QPainter>
#include <QPolygonF>

#include <algorithm>
#include <cmath>

namespace {

// Checks the eye toggle (the view shows the result even if it showed the scan), develops, then
// stores key = value.
void develop_and_store(MainWindow& w, const char* key, float value)
{
    w.button_eye->setChecked(true);
    w.update_image();
    w.settings.setValue(QString::fromLatin1(key), value);
}

} // namespace

void MainWindow::values_high_changed()
{
    develop_and_store(*this, "values_high", fader_hi_color->get_value());
}

void MainWindow::values_low_changed()
{
    develop_and_store(*this, "values_low", fader_lo_color->get_value());
}

void MainWindow::values_desaturate_changed()
{
    develop_and_store(*this, "values_desaturate", fader_vibrance->get_value());
}

void MainWindow::black_point_changed()
{
    develop_and_store(*this, "black_point", fader_black_point->get_value());
}

void MainWindow::white_point_changed()
{
    develop_and_store(*this, "white_point", fader_white_point->get_value());
}

void MainWindow::gamma_changed()
{
    develop_and_store(*this, "gamma", fader_gamma->get_value());
}

void MainWindow::tint_changed(float hue, float saturation, float factor)
{
    button_eye->setChecked(true);
    update_image();
    settings.setValue(QStringLiteral("tint_wheel_hue"), hue);
    settings.setValue(QStringLiteral("tint_wheel_factor"), factor);
    settings.setValue(QStringLiteral("tint_wheel_saturation"), saturation);
}

void MainWindow::booster_toggled()
{
    // The kernel's strength is factor × 0.25 with the booster and × 0.125 without: halving keeps
    // the tint as it was; doubling back is capped at the rim.
    if (checkbox_booster->isChecked())
        wheel->factor = 0.5f * wheel->factor;
    else
        wheel->factor = std::min(1.0f, 2.0f * wheel->factor);
    wheel->update();
    button_eye->setChecked(true);
    update_image();
    settings.setValue(QStringLiteral("tint_wheel_factor"), wheel->factor);
    settings.setValue(QStringLiteral("tint_wheel_booster"), checkbox_booster->isChecked());
}

float MainWindow::format_clip_percent(float v)
{
    const float exponent = v / 100.0f;
    return static_cast<float>(std::pow(10.0, static_cast<double>(exponent))) / 100.0f;
}

float MainWindow::format_gamma(float v)
{
    return v / 10.0f;
}

void MainWindow::paint_histogram(QPainter& painter, const QRect& frame, const float* red, const float* green,
                                 const float* blue, const float* luminance, int low_line, int high_line)
{
    const float x0 = static_cast<float>(frame.left());
    const float y0 = static_cast<float>(frame.top());
    const float w = static_cast<float>(frame.width());
    const float h = static_cast<float>(frame.height());

    // Flat steps of a compressed scale that lifts small values: any bin above 0 shows at 10 % at
    // least, an empty one lies on the bottom edge.
    auto steps = [&](const float* bins) {
        QPolygonF points;
        points.reserve(2 * 256 + 2);
        points << QPointF(x0, y0 + h);
        for (int i = 0; i < 256; ++i) {
            const float c = std::log10(9.0f * std::log10(9.0f * bins[i] + 1.0f) + 1.0f);
            const float height = c > 0.0f ? std::max(c, 0.1f) : c;
            const double y = y0 + h * (1.0f - height);
            points << QPointF(x0 + static_cast<float>(i) / 256.0f * w, y)
                   << QPointF(x0 + static_cast<float>(i + 1) / 256.0f * w, y);
        }
        points << QPointF(x0 + w, y0 + h);
        return points;
    };
    const QPolygonF r = steps(red);
    const QPolygonF g = steps(green);
    const QPolygonF b = steps(blue);
    const QPolygonF l = steps(luminance);

    if (!std::any_of(luminance, luminance + 256, [](float v) { return v > 0.0f; }))
        return;

    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, 64));
    painter.drawPolygon(l, Qt::OddEvenFill);

    auto curve = [&](const QPolygonF& points, const QColor& colour) {
        painter.setPen(QPen(colour, 2, Qt::SolidLine));
        painter.drawPolyline(points);
    };
    curve(r, QColor(255, 0, 0, 128));
    curve(g, QColor(0, 255, 0, 128));
    curve(b, QColor(0, 128, 255, 128));
    curve(l, QColor(255, 255, 255, 128));

    // A bin number b sits at b / 255 of the width, unlike the curves' i / 256.
    painter.setPen(QPen(QColor(255, 255, 255, 128), 2, Qt::SolidLine));
    for (const int line : {low_line, high_line}) {
        if (line < 0)
            continue;
        const int x = static_cast<int>(static_cast<float>(line) / 255.0f * w + x0);
        painter.drawLine(x, 0, x, frame.height());
    }
}
