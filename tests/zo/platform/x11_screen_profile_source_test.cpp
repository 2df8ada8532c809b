/*
 * Publishes byte strings as root window properties on a real X server and checks what the profile
 * source reads back, alone and underneath the monitor profile helper. The fixture writes over its
 * own Xlib connection and isn't shared with the source, so a write has to reach the server before
 * the source is asked. The tests replace and delete properties that belong to the whole display,
 * which is why they skip unless the environment says the display is theirs.
 */
#include "zo/platform/linux/x11_screen_profile_source.h"

#include "zo/platform/platform_factory.h"
#include "zo/views/monitor_profile_helper.h"
#include "fakes/fake_screen_profile_source.h"

#include <QCryptographicHash>
#include <QProcess>
#include <QStandardPaths>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <random>

// Last: Xlib's macros (None, Bool, Status) clash with names in the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

struct display_closer {
    void operator()(Display* display) const { XCloseDisplay(display); }
};

// The root window's profile atoms of a display the test owns (see CMakeLists.txt).
class x11_screen_profile_source : public ::testing::Test {
protected:
    std::unique_ptr<Display, display_closer> display;

    void SetUp() override
    {
        // Both variables are needed: one says which display to open, the other that its root
        // window may be changed. After a skip here gtest leaves out the test body but still calls
        // TearDown, hence the null check there.
        if (qEnvironmentVariableIsEmpty("ZO_TEST_OWN_X_DISPLAY") || qEnvironmentVariableIsEmpty("DISPLAY"))
            GTEST_SKIP() << "needs an X display of its own (run under xvfb-run with ZO_TEST_OWN_X_DISPLAY=1)";
        display.reset(XOpenDisplay(nullptr));
        if (!display)
            GTEST_SKIP() << "the X display can't be opened";
    }

    void TearDown() override
    {
        if (!display)
            return;
        // Deleting a property that isn't set is no error in X, so a test needn't have published
        // both.
        for (const char* name : {"_ICC_PROFILE", "_ICC_PROFILE_1"})
            XDeleteProperty(display.get(), DefaultRootWindow(display.get()), XInternAtom(display.get(), name, False));
        XSync(display.get(), False);
    }

    void publish(const char* atom, const QByteArray& bytes)
    {
        XChangeProperty(display.get(), DefaultRootWindow(display.get()), XInternAtom(display.get(), atom, False),
                        XA_CARDINAL, 8, PropModeReplace, reinterpret_cast<const unsigned char*>(bytes.constData()),
                        bytes.size());
        // XChangeProperty merely queues the request. XSync waits until the server has handled it,
        // so a reader on another connection finds the new value.
        XSync(display.get(), False);
    }
};

TEST_F(x11_screen_profile_source, reads_the_profile_atom_of_each_screen)
{
    const QByteArray srgb = zo_test::srgb_profile_bytes();
    const QByteArray wide = zo_test::wide_profile_bytes("Second screen");
    publish("_ICC_PROFILE", srgb);
    publish("_ICC_PROFILE_1", wide);
    zo::x11_screen_profile_source source;
    const auto first = source.profile(0);
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->bytes, srgb);
    // The name is the atom, a colon and the MD5 of the bytes in hex, so new bytes under the same
    // atom give a new name.
    EXPECT_EQ(first->name,
              "_ICC_PROFILE:" + QString::fromLatin1(QCryptographicHash::hash(srgb, QCryptographicHash::Md5).toHex()));
    const auto second = source.profile(1);
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(second->bytes, wide);
    EXPECT_FALSE(source.profile(2).has_value()) << "no _ICC_PROFILE_2";
    EXPECT_FALSE(source.profile(-1).has_value());

    // Even with the atom set, the factory's source under the offscreen platform reports none.
    EXPECT_FALSE(zo::make_screen_profile_source()->profile(0).has_value());

    const QString xprop = QStandardPaths::findExecutable(QStringLiteral("xprop"));
    if (xprop.isEmpty())
        GTEST_SKIP() << "xprop (x11-utils) is not installed";
    // Another process removes the atom, and the same source object, which returned this profile
    // above, must now report none: it can't keep its first answer.
    EXPECT_EQ(QProcess::execute(xprop, {QStringLiteral("-root"), QStringLiteral("-remove"), QStringLiteral("_ICC_PROFILE")}), 0);
    EXPECT_FALSE(source.profile(0).has_value());
}

TEST_F(x11_screen_profile_source, refuses_oversized_empty_and_mistyped_properties)
{
    // The cap is inclusive: 2048 bytes are refused and 1024 pass. The accepted bytes are just a
    // run of x, so the source judges size and layout and leaves the content to whoever opens it.
    zo::x11_screen_profile_source capped(QByteArray(), 1024);
    publish("_ICC_PROFILE", QByteArray(2048, 'x'));
    EXPECT_FALSE(capped.profile(0).has_value()) << "2 KB over a 1 KB cap";
    publish("_ICC_PROFILE", QByteArray(1024, 'x'));
    EXPECT_TRUE(capped.profile(0).has_value()) << "exactly the cap";
    publish("_ICC_PROFILE", QByteArray());
    EXPECT_FALSE(capped.profile(0).has_value()) << "empty";
    // For format 32 Xlib takes an array of C long, whatever its width, and the length counts
    // elements, here 2, not bytes.
    const long words[2] = {1, 2};
    XChangeProperty(display.get(), DefaultRootWindow(display.get()), XInternAtom(display.get(), "_ICC_PROFILE", False),
                    XA_CARDINAL, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(words), 2);
    XSync(display.get(), False);
    EXPECT_FALSE(capped.profile(0).has_value()) << "format 32";
}

TEST_F(x11_screen_profile_source, random_bytes_give_a_null_profile)
{
    // The fixed seed yields the same 4096 bytes in each run, so a failure can be repeated.
    std::mt19937 random(3);
    QByteArray junk(4096, '\0');
    for (char& c : junk)
        c = static_cast<char>(random());
    publish("_ICC_PROFILE", junk);
    QWidget widget;
    // The lookup places the widget on screen 0, whose atom has no number suffix. The bytes fail to
    // open, yet the profile counts as a change.
    zo::monitor_profile_helper helper(std::make_unique<zo::x11_screen_profile_source>(), [](QWidget*) { return 0; });
    bool changed = false;
    EXPECT_EQ(helper.profile_for_widget(&widget, &changed), nullptr);
    EXPECT_TRUE(changed);
}

} // namespace
