// The gallery page of the image views: a view widget with its button bar showing a generated
// 2000 x 1500 picture fitted into the view with the loupe on, a strip of thumbnail tiles in a
// scrollable box, and the dark progress bar.

#include "support/widget_gallery.h"

#include "zo/views/dark_styles.h"
#include "zo/views/graphics_view.h"
#include "zo/views/view_widget.h"
#include "zo/views/widget_box_scrollable.h"
#include "zo/views/widget_thumbnail.h"
#include "zo/widgets/label.h"

#include <QBoxLayout>
#include <QCursor>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QTimer>

#include <cmath>

namespace zo_test {

namespace {

// A landscape at dusk: graded sky, a low sun, two ranges of hills and a lake with colour bars on
// its shore, so zoom, loupe and aspect are easy to judge.
QImage landscape(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, height * 0.6);
    sky.setColorAt(0, QColor(22, 34, 70));
    sky.setColorAt(1, QColor(170, 96, 60));
    p.fillRect(image.rect(), sky);
    p.setBrush(QColor(236, 190, 90));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(width * 0.68, height * 0.5), height * 0.07, height * 0.07);
    for (int range = 0; range < 2; ++range) {
        QPainterPath hills(QPointF(0, height));
        for (int x = 0; x <= width; x += 10) {
            const double y = height * (0.5 + 0.08 * range) + std::sin(x * (0.004 + range * 0.003) + range) * height * 0.06
                + std::sin(x * 0.021) * height * 0.01;
            hills.lineTo(x, y);
        }
        hills.lineTo(width, height);
        p.setBrush(range == 0 ? QColor(58, 70, 66) : QColor(32, 46, 38));
        p.drawPath(hills);
    }
    QLinearGradient lake(0, height * 0.78, 0, height);
    lake.setColorAt(0, QColor(90, 70, 70));
    lake.setColorAt(1, QColor(18, 26, 40));
    p.fillRect(QRectF(0, height * 0.78, width, height * 0.22), lake);
    const QColor bars[] = {{200, 40, 40}, {40, 170, 60}, {40, 80, 200}, {200, 180, 40}, {160, 60, 170}, {120, 120, 120}};
    for (int i = 0; i < 6; ++i)
        p.fillRect(QRectF(width * (0.06 + i * 0.05), height * 0.84, width * 0.04, height * 0.1), bars[i]);
    return image;
}

} // namespace

QWidget* views_gallery_page()
{
    auto* root = new QWidget;
    root->setObjectName("views_page");
    root->setStyleSheet("#views_page{background-color:rgb(23,23,23);}QLabel{color:rgb(184,196,191);font-size:12px;}");

    static QImage picture = landscape(2000, 1500);

    auto* view = new zo::view_widget(root, true);
    view->setGeometry(20, 20, 760, 560);
    view->set_background_gray(40);
    for (const char* text : {"Load", "Paste"})
        view->add_button(new zo::label(text), 0);
    view->add_button(new zo::label("2000 x 1500"), 1);
    auto* zoom_text = new zo::label;
    view->add_button(zoom_text, 2);
    view->view->callback_zoom = [zoom_text](float z) { zoom_text->setText(QString("zoom %1 %").arg(z * 100, 0, 'f', 1)); };
    view->view->show_loupe = true;
    view->set_image(&picture, true);

    auto* strip = new zo::widget_box_scrollable(true);
    strip->setParent(root);
    strip->setGeometry(20, 600, 1080, 150);
    const QImage small = picture.scaled(200, 150, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    for (int i = 0; i < 10; ++i) {
        auto* tile = new zo::widget_thumbnail(120, 132);
        tile->path = QString("scan_%1.tif").arg(i + 1, 3, 10, QChar('0'));
        tile->label_caption->setText(tile->path);
        tile->image = i % 3 == 1 ? small.copy(60, 0, 84, 150) : small;   // every third a portrait
        strip->layout_box->insertWidget(strip->layout_box->count() - 1, tile);
        strip->widgets.push_back(tile);
    }

    auto* caption = new zo::label("dark progress bar", root);
    caption->setGeometry(800, 20, 300, 20);
    auto* bar = new QProgressBar(root);
    bar->setGeometry(800, 44, 300, 24);
    bar->setValue(62);
    zo::qt::set_dark_progressbar(bar);
    auto* hint = new zo::label("wheel: zoom about the cursor\nSpace + move: pan\nloupe beside the cursor", root);
    hint->setGeometry(800, 90, 300, 60);

    // The loupe follows the cursor: put it over the view once the page is on screen.
    QTimer::singleShot(400, view, [view] {
        QCursor::setPos(view->view->viewport()->mapToGlobal(QPoint(470, 230)));
    });
    return root;
}

} // namespace zo_test
