/*
 * Moves a widget between imaginary screens and checks when the helper reads a profile, when it
 * announces a change and who has to close the handle it gives out. A fake source supplies the
 * profiles and counts the reads, and a lookup function turns the widget into a screen number, so
 * no real monitor is involved. Log lines are checked too, through a message handler that collects
 * them while the log object lives. The log must therefore exist before the calls whose messages
 * are wanted.
 */
#include "zo/views/monitor_profile_helper.h"

#include "fakes/fake_screen_profile_source.h"

#include <QWidget>

#include <lcms2.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Collects the debug and warning texts of the GUI thread while it lives.
class message_log {
public:
    message_log() { previous = qInstallMessageHandler(&message_log::handle); }
    ~message_log()
    {
        qInstallMessageHandler(previous);
        texts().clear();
    }
    // Static because Qt's message handler is a bare function pointer without room for an object.
    // Logs share this list, and the destructor empties it, so two of them shouldn't live at once.
    static std::vector<std::string>& texts()
    {
        static std::vector<std::string> collected;
        return collected;
    }
    bool contains(const std::string& text) const
    {
        for (const std::string& t : texts()) {
            // The whole text has to match; a part of a line isn't enough.
            if (t == text)
                return true;
        }
        return false;
    }

private:
    // Messages aren't passed on to the previous handler, so they stay out of the test's output.
    static void handle(QtMsgType, const QMessageLogContext&, const QString& text) { texts().push_back(text.toStdString()); }
    QtMessageHandler previous = nullptr;
};

struct emission {
    bool has_profile;
    std::string description;
};

// Screen 0 and 3 show one profile (P), screen 1 another (Q), screen 2 none.
struct helper_fixture {
    // Shared with the fake source, which the helper takes over: through this pointer a test can
    // still change profiles and read the count. It has to be declared ahead of the helper, whose
    // initialiser uses it.
    std::shared_ptr<zo_test::fake_screen_profile_source::state> state =
        std::make_shared<zo_test::fake_screen_profile_source::state>();
    int current_screen = 0;
    QWidget widget;
    zo::monitor_profile_helper helper{std::make_unique<zo_test::fake_screen_profile_source>(state),
                                      [this](QWidget* w) { return w == &widget ? current_screen : -1; }};
    std::vector<emission> emitted;

    helper_fixture()
    {
        const zo::screen_profile p{zo_test::srgb_profile_bytes(), QStringLiteral("p")};
        state->profiles[0] = p;
        state->profiles[1] = {zo_test::wide_profile_bytes("Wide test screen"), QStringLiteral("q")};
        state->profiles[3] = p;
    }

    // A separate step, so that a test can leave the signal without a receiver. A null profile
    // means the screen has none: it is noted as an emission but not kept, as there is nothing to
    // close.
    void connect_receiver()
    {
        QObject::connect(&helper, &zo::monitor_profile_helper::profile_changed,
                         [this](zo::cms_profile profile, const QString& description) {
                             if (profile != nullptr)
                                 received.push_back(profile);
                             emitted.push_back({profile != nullptr, description.toStdString()});
                         });
    }

    // The receiver owns what it was sent: every handle must still be open after the update.
    ~helper_fixture()
    {
        for (zo::cms_profile profile : received) {
            EXPECT_EQ(cmsGetColorSpace(profile), cmsSigRgbData);
            cmsCloseProfile(profile);
        }
    }

    std::vector<zo::cms_profile> received;

    void visit(int screen)
    {
        current_screen = screen;
        helper.update(&widget);
    }
};

TEST(monitor_profile_helper, reports_profile_changes_as_the_widget_moves_between_screens)
{
    const emission p{true, "sRGB built-in"};
    const emission q{true, "Wide test screen"};
    const emission none{false, ""};
    struct row {
        const char* name;
        bool receiver;
        std::vector<int> screens;
        std::vector<emission> want;
        // Reads happen just when the screen number differs from the last one, and not for the
        // first update: screens 0, 2, 2, 1 make two.
        int reads;
        bool nobody_cares;   // the "nobody cares" line was written
    };
    // Profiles are compared, not screens. For 2, 0, 3 the move to 0 sends P; screen 3 is read but
    // shows P again, so nothing is sent. For 1, 0, 2, 3 the stop at 2 sends "none" and forgets P,
    // so P goes out again at 3. For 0, 2, 2, 1 the first move finds none, and since nothing had
    // been reported, that isn't a change.
    const row rows[] = {
        {"first update records only", true, {1}, {}, 0, false},
        {"same screen does nothing", true, {1, 1, 1}, {}, 0, false},
        {"move to another profile", true, {2, 1}, {q}, 1, false},
        {"no receiver", false, {2, 1}, {}, 1, true},
        {"same profile on another screen", true, {2, 0, 3}, {p}, 2, true},
        {"P, none, P sends P again", true, {1, 0, 2, 3}, {p, none, p}, 3, false},
        {"none to none", true, {0, 2, 2, 1}, {q}, 2, true},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        // Made anew for each row and ahead of the fixture, so lines from one row can't satisfy the
        // next.
        const message_log log;
        helper_fixture f;
        if (r.receiver)
            f.connect_receiver();
        for (const int screen : r.screens)
            f.visit(screen);
        EXPECT_EQ(f.helper.screen_number, r.screens.back());
        EXPECT_EQ(f.state->reads, r.reads);
        // An ASSERT, because the loop below indexes both vectors by the wanted size.
        ASSERT_EQ(f.emitted.size(), r.want.size());
        for (std::size_t i = 0; i < r.want.size(); ++i) {
            EXPECT_EQ(f.emitted[i].has_profile, r.want[i].has_profile) << i;
            EXPECT_EQ(f.emitted[i].description, r.want[i].description) << i;
        }
        EXPECT_EQ(log.contains("Profile not changed or nobody cares about it..."), r.nobody_cares);
        EXPECT_FALSE(log.contains("signal_meta is invalid"));
    }
}

TEST(monitor_profile_helper, profile_for_widget_opens_the_bytes_and_writes_changed_only_when_given)
{
    const message_log log;
    helper_fixture f;
    f.current_screen = 1;
    // The handle belongs to the caller, who must close it. Null for the second argument means the
    // caller doesn't want to know about a change.
    cmsHPROFILE profile = f.helper.profile_for_widget(&f.widget, nullptr);
    ASSERT_NE(profile, nullptr);
    cmsCloseProfile(profile);
    EXPECT_TRUE(f.helper.profile_reported);
    EXPECT_EQ(f.helper.profile_file, QStringLiteral("q"));
    EXPECT_TRUE(log.contains("Screen profile is q"));

    bool changed = false;
    // An unchanged profile is still opened afresh, so this is a second handle that needs its own
    // close.
    profile = f.helper.profile_for_widget(&f.widget, &changed);
    cmsCloseProfile(profile);
    EXPECT_FALSE(changed) << "same name";

    // Bytes Little CMS refuses: null, with the profile noted all the same.
    f.state->profiles[4] = {QByteArray("not a profile at all"), QStringLiteral("junk")};
    f.current_screen = 4;
    EXPECT_EQ(f.helper.profile_for_widget(&f.widget, &changed), nullptr);
    // The name went from q to junk, and that alone makes a change, although nothing could be
    // opened.
    EXPECT_TRUE(changed);
    EXPECT_TRUE(log.contains("cmsOpenProfileFromFile failed"));

    f.current_screen = 2;
    changed = false;
    // Null has two causes: bytes that don't open, as above, and a screen without a profile, as
    // here. profile_reported tells them apart, since this case clears it together with the name.
    EXPECT_EQ(f.helper.profile_for_widget(&f.widget, &changed), nullptr);
    EXPECT_TRUE(changed) << "a reported profile went";
    EXPECT_FALSE(f.helper.profile_reported);
    EXPECT_TRUE(f.helper.profile_file.isEmpty());
    EXPECT_TRUE(log.contains("Current screen has no ICC profile"));
    EXPECT_EQ(f.helper.profile_for_widget(nullptr), nullptr);
}

TEST(monitor_profile_helper, default_source_and_lookup_report_none_under_offscreen)
{
    zo::monitor_profile_helper helper;
    QWidget widget;
    EXPECT_EQ(helper.profile_for_widget(&widget), nullptr);
    // Needs no screen: the profile is created by the program, and the caller closes it like the
    // others.
    cmsHPROFILE srgb = zo::create_srgb_profile();
    ASSERT_NE(srgb, nullptr);
    EXPECT_EQ(cmsGetColorSpace(srgb), cmsSigRgbData);
    cmsCloseProfile(srgb);
}

} // namespace
