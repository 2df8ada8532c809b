#pragma once

// zo::monitor_profile_helper: knows the ICC profile of the screen that shows a widget and tells
// when the widget has moved to a screen with another profile, so that a view can convert its
// pixels for that screen (zo::image_freeimage::set_target_profile takes the profile).
//
// The profiles come from a zo::screen_profile_source (the platform's by default) and are
// compared by the name it gives them. GUI thread only.

#include "zo/io/cms_handles.h"
#include "zo/platform/screen_profile_source.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QWidget;

namespace zo {

class monitor_profile_helper : public QObject {
    Q_OBJECT

public:
    // The index of the screen that shows a widget, or -1 for none.
    using screen_lookup = std::function<int(QWidget*)>;

    // The platform's profile source (make_screen_profile_source) and the default lookup.
    explicit monitor_profile_helper(QObject* parent = nullptr);
    // source: null for the platform's; lookup: empty for the default, the index of the widget's
    // QScreen in QGuiApplication::screens().
    monitor_profile_helper(std::unique_ptr<screen_profile_source> source, screen_lookup lookup,
                           QObject* parent = nullptr);
    ~monitor_profile_helper() override;

    // Re-reads the profile when the widget has moved to another screen. The first call only notes
    // the screen. On a move, a changed profile is sent through profile_changed when somebody
    // receives it; otherwise the profile is closed here.
    void update(QWidget* widget);

    // A new Little CMS handle of the profile of the screen that shows the widget (the caller
    // closes it), or null when the screen has none or Little CMS refuses the bytes. A profile
    // whose name differs from profile_file becomes profile_file and sets profile_reported and
    // *changed. A screen without profile sets *changed to profile_reported and clears both
    // profile_reported and profile_file. changed may be null; it is never written then.
    cms_profile profile_for_widget(QWidget* widget, bool* changed);
    cms_profile profile_for_widget(QWidget* widget);

    int screen_number = -1;        // the screen last seen by update; -1 before its first call
    bool profile_reported = false; // a profile differing from the stored one was found
    QString profile_file;          // the name of the last screen profile found; empty for none

signals:
    // new_profile: the screen's profile or null for none; the receivers own it from now on and
    // close it (cmsCloseProfile). profile_description: its description, empty for null.
    void profile_changed(zo::cms_profile new_profile, QString profile_description);

private:
    std::unique_ptr<screen_profile_source> source;
    screen_lookup lookup;
};

// Little CMS's built-in sRGB profile (cmsCreate_sRGBProfile); the caller closes it.
cms_profile create_srgb_profile();

} // namespace zo
