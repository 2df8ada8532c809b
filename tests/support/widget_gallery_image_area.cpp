// The gallery page of the image area: its full form with the bar (paste, previous, load, next,
// save, compare) showing an owner's processed image, the inverted picture, and beside it the
// original-only form, which has no save or compare button.

#include "support/widget_gallery.h"

#include "zo/views/view_widget.h"
#include "zo/views/widget_image_area.h"

#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QTimer>

namespace zo_test {

namespace {

// An orange-masked negative-like picture: a graded base with a row of colour patches.
QImage gallery_negative(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32);
    QPainter p(&image);
    QLinearGradient base(0, 0, width, height);
    base.setColorAt(0, QColor(214, 140, 90));
    base.setColorAt(1, QColor(120, 60, 40));
    p.fillRect(image.rect(), base);
    const QColor patches[] = {{40, 160, 200}, {200, 80, 190}, {210, 200, 60}, {30, 30, 30}, {235, 235, 235}};
    for (int i = 0; i < 5; ++i)
        p.fillRect(QRectF(width * (0.1 + i * 0.16), height * 0.35, width * 0.12, height * 0.3), patches[i]);
    return image;
}

} // namespace

QWidget* image_area_gallery_page()
{
    auto* page = new QWidget;
    page->setStyleSheet("background-color:rgb(23,23,23);");
    auto* row = new QHBoxLayout(page);
    row->setContentsMargins(20, 20, 20, 20);
    row->setSpacing(20);

    auto* full = new zo::widget_image_area(page, false, false, false);
    full->set_qimage(gallery_negative(1500, 1000));
    QImage developed = full->image_original_display.copy();
    developed.invertPixels();
    full->image_displayed = zo::image_unified<zo::image_crossbreed>(developed);
    full->show_image(false);
    row->addWidget(full, 3);

    auto* original = new zo::widget_image_area(page, false, true, false);
    original->set_qimage(gallery_negative(600, 900));
    row->addWidget(original, 2);
    // Fit again once the page is laid out: the take-in fitted the views at their first size.
    QTimer::singleShot(200, page, [full, original] {
        full->view_widget->refresh(true);
        original->view_widget->refresh(true);
    });
    return page;
}

} // namespace zo_test
