/*
 * Provokes a failing image allocation with the real message box installed as its presenter, and
 * checks what the user would see. A timer armed beforehand reads the box into a record and accepts
 * it from within the box's own event loop. The presenter is shared by all images, so the previous
 * one is put back.
 */
#include "zo/frame/out_of_memory_box.h"
#include "zo/image/image_crossbreed.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

struct seen_box {
    int count = 0;
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    bool ok_is_default = false;
};

// Reads and closes the modal box once it is up.
void close_box_when_shown(seen_box& seen)
{
    // A zero timer fires on the next pass of the event loop and arms itself again until a message
    // box is the active modal widget, so seen must outlive it.
    QTimer::singleShot(0, [&seen] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) {
            close_box_when_shown(seen);
            return;
        }
        ++seen.count;
        seen.title = box->windowTitle();
        seen.text = box->text();
        seen.icon = box->icon();
        seen.buttons = box->standardButtons();
        seen.ok_is_default = box->defaultButton() == box->button(QMessageBox::Ok);
        box->accept();
    });
}

TEST(out_of_memory_box, a_failed_image_allocation_shows_the_box_once_with_the_size)
{
    const auto previous = zo::image_crossbreed::set_out_of_memory_presenter(&zo::show_out_of_memory_box);
    seen_box seen;
    close_box_when_shown(seen);
    // 100000 * 90000 is 9,000,000,000 pixels, more than a 32-bit int can count. The box's text
    // must end with these two numbers.
    const zo::image_crossbreed failed(100000, 90000);
    QCoreApplication::processEvents(); // the box is posted
    zo::image_crossbreed::set_out_of_memory_presenter(previous);

    EXPECT_TRUE(failed.isNull());
    EXPECT_EQ(seen.count, 1);
    EXPECT_EQ(seen.title, QStringLiteral("Out Of Memory while creating an image."));
    EXPECT_EQ(seen.text, QStringLiteral("There seems to be not enough usable memory.\nYou can work with smaller images or "
                                        "use a 64-bit version of this program to avoid this problem. 100000 90000"));
    EXPECT_EQ(seen.icon, QMessageBox::Critical);
    EXPECT_EQ(seen.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    EXPECT_TRUE(seen.ok_is_default);
}

} // namespace
