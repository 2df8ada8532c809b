/*
 * Feeds synthetic Qt events to a key tracker and checks which of them change its answer for the
 * space key, then checks the process-wide query functions that answer from the installed source.
 * Events go through sendEvent, which returns after the handlers have run, so an expectation can
 * follow directly without an event loop. The fixture builds a tracker of its own. The two tests
 * after the fake use the global source, and the last one must put back the source it takes out.
 */
#include "zo/platform/key_state.h"
#include "zo/platform/key_state_source.h"
#include "zo/platform/linux/key_state_tracker.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

void send_key(QWidget& to, QEvent::Type type, int key, bool auto_repeat = false)
{
    QKeyEvent event(type, key, Qt::NoModifier, QString(), auto_repeat);
    QApplication::sendEvent(&to, &event);
}

void send(QObject& to, QEvent::Type type)
{
    QEvent event(type);
    QApplication::sendEvent(&to, &event);
}

void send_focus_out(QWidget& to, Qt::FocusReason reason)
{
    QFocusEvent event(QEvent::FocusOut, reason);
    QApplication::sendEvent(&to, &event);
}

// The tracker sees events sent to any object of the GUI thread, as it does for real input.
class key_state_tracker_test : public ::testing::Test {
protected:
    // gtest builds the fixture anew for each test, so a space key left down at the end of one test
    // isn't still down in the next test's tracker.
    zo::key_state_tracker tracker{QCoreApplication::instance()};
    QWidget view;

    bool space() const { return tracker.is_down(zo::vk_space); }
    void press_space() { send_key(view, QEvent::KeyPress, Qt::Key_Space); }
};

TEST_F(key_state_tracker_test, follows_press_and_release_of_space)
{
    EXPECT_FALSE(space());
    press_space();
    EXPECT_TRUE(space());
    send_key(view, QEvent::KeyRelease, Qt::Key_Space, true); // auto-repeat: still held
    EXPECT_TRUE(space());
    send_key(view, QEvent::KeyPress, Qt::Key_Space, true);
    EXPECT_TRUE(space());
    send_key(view, QEvent::KeyRelease, Qt::Key_A);
    EXPECT_TRUE(space());
    send_key(view, QEvent::KeyRelease, Qt::Key_Space);
    EXPECT_FALSE(space());
}

TEST_F(key_state_tracker_test, tracks_only_space)
{
    send_key(view, QEvent::KeyPress, Qt::Key_A);
    EXPECT_FALSE(space());
    EXPECT_FALSE(tracker.is_down(0x41));
    press_space();
    EXPECT_FALSE(tracker.is_down(0x41));
    EXPECT_FALSE(tracker.is_down(0x10));
}

TEST_F(key_state_tracker_test, forgets_the_key_when_the_keyboard_leaves_the_application)
{
    struct row {
        const char* name;
        std::function<void(QWidget&)> leave;
    };
    const row rows[] = {
        {"window lost the focus", [](QWidget& w) { send_focus_out(w, Qt::ActiveWindowFocusReason); }},
        {"window deactivated", [](QWidget& w) { send(w, QEvent::WindowDeactivate); }},
        {"application deactivated", [](QWidget&) { send(*QCoreApplication::instance(), QEvent::ApplicationDeactivate); }},
        {"application state inactive",
         [](QWidget&) {
             // The new state travels inside this event class; a plain QEvent would have no
             // applicationState() to read.
             QApplicationStateChangeEvent event(Qt::ApplicationInactive);
             QApplication::sendEvent(QCoreApplication::instance(), &event);
         }},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // The row before has cleared the key, so it is pressed again; the assertion rules out a
        // false that merely comes from a missed press.
        press_space();
        ASSERT_TRUE(space());
        r.leave(view);
        EXPECT_FALSE(space());
    }
}

TEST_F(key_state_tracker_test, a_focus_move_inside_the_window_keeps_the_key)
{
    press_space();
    // The reason decides: this focus-out differs from the one that clears the key just in carrying
    // a mouse or Tab reason instead of ActiveWindowFocusReason.
    send_focus_out(view, Qt::MouseFocusReason);
    send_focus_out(view, Qt::TabFocusReason);
    send(*QCoreApplication::instance(), QEvent::ApplicationActivate);
    EXPECT_TRUE(space());
}

class fake_key_state : public zo::key_state_source {
public:
    bool is_down(int virtual_key) const override { return virtual_key == 0x42; }
};

TEST(key_state, the_application_tracks_space_from_start_up)
{
    ASSERT_TRUE(zo::key_state_available());
    QWidget view;
    send_key(view, QEvent::KeyPress, Qt::Key_Space);
    EXPECT_TRUE(zo::is_key_down(zo::vk_space));
    send_key(view, QEvent::KeyRelease, Qt::Key_Space);
    EXPECT_FALSE(zo::is_key_down(zo::vk_space));
}

TEST(key_state, a_replaced_source_answers_and_none_means_unavailable)
{
    // The setter hands back the source it replaces, and the test holds it until the end. The
    // checks before the restore are EXPECT, since a failing ASSERT would return early and leave
    // the process without that source.
    auto platform = zo::set_key_state_source(std::make_unique<fake_key_state>());
    EXPECT_TRUE(zo::key_state_available());
    EXPECT_TRUE(zo::is_key_down(0x42));
    EXPECT_FALSE(zo::is_key_down(zo::vk_space));

    auto fake = zo::set_key_state_source(nullptr);
    EXPECT_FALSE(zo::key_state_available());
    EXPECT_FALSE(zo::is_key_down(0x42));

    zo::set_key_state_source(std::move(platform));
    EXPECT_TRUE(zo::key_state_available());
}

} // namespace
