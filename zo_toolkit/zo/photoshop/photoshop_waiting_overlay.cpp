/*
 * Paints a dark veil with a centred title, running dots and a smaller line of text, and steps the
 * dots with a timer. The timer calls tick, which rebuilds the dots and repaints; showing the
 * widget restarts it and hiding stops it. paintEvent only reads the state that the setters and
 * tick leave behind. auto_hider ties hiding to the lifetime of another object.
 */
#include "zo/photoshop/photoshop_waiting_overlay.h"

#include <QFontMetrics>
#include <QPainter>

namespace zo {

photoshop_waiting_overlay::auto_hider::auto_hider(QWidget* overlay)
    : overlay_(overlay)
{
}

photoshop_waiting_overlay::auto_hider::~auto_hider()
{
    if (overlay_)
        overlay_->hide();
}

photoshop_waiting_overlay::photoshop_waiting_overlay(bool is_animated, QWidget* parent)
    : QWidget(parent)
    , animated(is_animated)
{
    if (animated) {
        dot_timer.setInterval(450);
        // The timer is its own context object; as a member it dies with the overlay, so the
        // captured this cannot dangle.
        connect(&dot_timer, &QTimer::timeout, &dot_timer, [this] { tick(); }, Qt::DirectConnection);
        dot_timer.start();
    }
}

void photoshop_waiting_overlay::set_title(const QString& value)
{
    title = value;
    dot_count = 0;
    repaint();
}

void photoshop_waiting_overlay::set_text(const QString& value)
{
    text = value;
    repaint();
}

void photoshop_waiting_overlay::tick()
{
    if (title.isEmpty())
        return;
    // Built before the count moves on, so the first tick after a reset shows no dots and the
    // fourth shows three.
    dots = QString(dot_count, QLatin1Char('.'));
    dot_count = (dot_count + 1) % 4;
    repaint();
}

void photoshop_waiting_overlay::showEvent(QShowEvent* e)
{
    dot_count = 0;
    if (animated && !dot_timer.isActive())
        dot_timer.start();
    QWidget::showEvent(e);
}

void photoshop_waiting_overlay::hideEvent(QHideEvent* e)
{
    if (dot_timer.isActive())
        dot_timer.stop();
    QWidget::hideEvent(e);
}

void photoshop_waiting_overlay::paintEvent(QPaintEvent*)
{
    const int W = width();
    const int H = height();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);

    p.setOpacity(0.6);
    p.setPen(Qt::black);
    p.setBrush(Qt::black);
    p.drawRect(0, 0, W, H);

    p.setOpacity(1.0);
    p.setPen(QColor(198, 213, 210));
    const QFont widget_font = p.font();
    QFont title_font = widget_font;
    title_font.setPointSize(18);
    p.setFont(title_font);
    const int tw = QFontMetrics(title_font).horizontalAdvance(title);
    // Title and dots share one baseline; the title's centre stays put while the dots grow.
    const int bottom = H / 2 - 6;
    // QRect counts both corners as inside, hence the - 1: with W = 400 and tw = 100 the title
    // covers x 150 to 249 and the dots start at 250.
    p.drawText(QRect(QPoint(W / 2 - tw / 2, 0), QPoint(W / 2 - tw / 2 + tw - 1, bottom)),
               Qt::AlignHCenter | Qt::AlignBottom, title);
    p.drawText(QRect(QPoint(W / 2 + tw / 2, 0), QPoint(W / 2 + tw / 2 + tw - 1, bottom)),
               Qt::AlignLeft | Qt::AlignBottom, dots);

    p.setFont(widget_font);
    p.drawText(QRect(QPoint(0, H / 2 + 5), QPoint(W - 1, 2 * (H / 2) - 1)), Qt::AlignHCenter | Qt::AlignTop, text);
}

} // namespace zo
