/*
 * Builds a tile as a column of text label, picture label and caption, and paints the picture on
 * the tile itself instead of giving it to the label. The picture label is a placeholder: the
 * layout sets its place and size, and paintEvent fits the image into that area at each repaint. A
 * newly set image shows up only with the next repaint.
 */
#include "zo/views/widget_thumbnail.h"

#include "zo/widgets/label.h"

#include <QPainter>
#include <QVBoxLayout>

namespace zo {

widget_thumbnail::widget_thumbnail(int width, int height)
    : QWidget(nullptr)
{
    setFixedSize(width, height);

    auto* outer = new QVBoxLayout;
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    setLayout(outer);
    auto* container = new QWidget;
    // Children are painted over the tile, so a filled container would cover the image.
    container->setStyleSheet("background:none;");
    container->setObjectName("widget_thumbnail");
    outer->addWidget(container);

    layout_inner = new QVBoxLayout(container);
    layout_inner->setContentsMargins(4, 4, 4, 4);
    layout_inner->setSpacing(0);

    label_top = new label;
    label_top->setAlignment(Qt::AlignCenter);
    layout_inner->addWidget(label_top);

    label_image = new clickable_label;
    label_image->setMinimumSize(112, 80);
    layout_inner->addWidget(label_image, 1, Qt::AlignCenter);

    label_caption = new label;
    label_caption->setAlignment(Qt::AlignCenter);
    layout_inner->addWidget(label_caption);
}

widget_thumbnail::~widget_thumbnail() = default;

void widget_thumbnail::paintEvent(QPaintEvent* e)
{
    QWidget::paintEvent(e);
    if (image.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);

    QWidget* parent = label_image->parentWidget();
    // These are container coordinates used as the tile's: the outer layout has no margins, so the
    // container starts at (0, 0).
    const QPoint tl = label_image->mapTo(parent, QPoint(0, 0));
    const QPoint br = label_image->mapTo(parent, QPoint(label_image->width() - 1, label_image->height() - 1));
    const int lw = label_image->width();
    const int lh = label_image->height();

    // In a 112 x 80 label (ratio 1.4) a 400 x 200 image gets 112 x 56, a 100 x 200 one 40 x 80.
    const double a = double(image.width()) / image.height();
    int dw = lw;
    int dh = lh;
    if (a > double(lw) / lh)
        dh = static_cast<int>(lw / a);
    else
        dw = static_cast<int>(a * lh);
    const QPoint centre((tl.x() + br.x()) / 2, (tl.y() + br.y()) / 2);
    painter.drawImage(QRect(centre.x() - dw / 2, centre.y() - dh / 2, dw, dh), image);
}

} // namespace zo
