#include "support/widget_gallery.h"

#include <QImage>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The controls of a page sit on the dark window: a widget that fell back to Qt's light default
// look shows up as a patch of near-white pixels.
TEST(widget_gallery, pages_build_and_their_controls_stay_dark)
{
    for (const QString& name : zo_test::gallery_page_names()) {
        SCOPED_TRACE(name.toStdString());
        std::unique_ptr<QWidget> page(zo_test::make_gallery_page(name));
        ASSERT_TRUE(page);
        page->resize(1120, 800);
        page->grab();   // the first paint places the children
        const QImage controls = page->grab(QRect(20, 20, 560, 720)).toImage();
        int light = 0;
        for (int y = 0; y < controls.height(); ++y)
            for (int x = 0; x < controls.width(); ++x) {
                const QColor c = controls.pixel(x, y);
                if (c.red() > 230 && c.green() > 230 && c.blue() > 230)
                    ++light;
            }
        EXPECT_LT(light, controls.width() * controls.height() / 200);
    }
    EXPECT_EQ(zo_test::make_gallery_page("no such page"), nullptr);
}

} // namespace
