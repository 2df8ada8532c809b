/*
 * Finds the colour profile of the screen a widget is on and signals when a move to another screen
 * changes it. update() compares screen indexes and, on a change, lets profile_for_widget() fetch
 * and open the profile. The last name and whether a profile was reported are remembered between
 * calls, so equal profiles on two screens cause no signal.
 */
#include "zo/views/monitor_profile_helper.h"

#include "zo/io/icc_profile_text.h"
#include "zo/platform/platform_factory.h"

#include <QDebug>
#include <QGuiApplication>
#include <QMetaMethod>
#include <QScreen>
#include <QWidget>

#include <lcms2.h>

#include <climits>
#include <utility>

namespace zo {

namespace {

int screen_index_of(QWidget* widget)
{
    if (widget == nullptr)
        return -1;
    return QGuiApplication::screens().indexOf(widget->screen());
}

} // namespace

monitor_profile_helper::monitor_profile_helper(QObject* parent)
    : monitor_profile_helper(nullptr, screen_lookup(), parent)
{
}

// A null source or an empty lookup is replaced by the platform's default.
monitor_profile_helper::monitor_profile_helper(std::unique_ptr<screen_profile_source> source_, screen_lookup lookup_,
                                               QObject* parent)
    : QObject(parent)
    , source(source_ ? std::move(source_) : make_screen_profile_source())
    , lookup(lookup_ ? std::move(lookup_) : screen_lookup(&screen_index_of))
{
}

monitor_profile_helper::~monitor_profile_helper() = default;

cms_profile monitor_profile_helper::profile_for_widget(QWidget* widget)
{
    return profile_for_widget(widget, nullptr);
}

// The caller owns the returned handle. changed may be null, and it is left untouched when the
// profile is the same as before, so it must start as false.
cms_profile monitor_profile_helper::profile_for_widget(QWidget* widget, bool* changed)
{
    const int index = lookup(widget);
    std::optional<screen_profile> found;
    if (index >= 0)
        found = source->profile(index);
    if (!found || found->bytes.isEmpty() || found->name.isEmpty()) {
        qDebug() << "Current screen has no ICC profile";
        // Losing the profile counts as a change only if one had been reported.
        if (changed)
            *changed = profile_reported;
        profile_reported = false;
        // Forgetting the name lets a return to the last profile count as a change again: the
        // receivers were last sent none.
        profile_file.clear();
        return nullptr;
    }
    if (found->name != profile_file) {
        profile_file = found->name;
        profile_reported = true;
        if (changed)
            *changed = true;
    }
    qDebug().noquote() << "Screen profile is" << found->name;
    cmsHPROFILE profile = cmsOpenProfileFromMem(found->bytes.constData(),
                                                static_cast<cmsUInt32Number>(found->bytes.size()));
    if (profile == nullptr)
        qDebug() << "cmsOpenProfileFromFile failed";
    return profile;
}

void monitor_profile_helper::update(QWidget* widget)
{
    const int index = lookup(widget);
    // The first known screen is only recorded, without a signal; -1 stands for not yet known.
    if (screen_number == -1) {
        screen_number = index;
        return;
    }
    if (screen_number == index)
        return;
    screen_number = index;
    bool changed = false;
    cms_profile profile = profile_for_widget(widget, &changed);
    const QMetaMethod signal = QMetaMethod::fromSignal(&monitor_profile_helper::profile_changed);
    if (!signal.isValid())
        qWarning() << "signal_meta is invalid";
    if (changed && isSignalConnected(signal)) {
        // The handle passes to the receiver and is not closed here; it is null if the profile is
        // missing or could not be opened.
        emit profile_changed(profile, icc_profile_description(profile));
        return;
    }
    qDebug() << "Profile not changed or nobody cares about it...";
    // Nobody received the handle, so it is closed here to avoid a leak.
    if (profile != nullptr)
        cmsCloseProfile(profile);
}

cms_profile create_srgb_profile()
{
    return cmsCreate_sRGBProfile();
}

} // namespace zo
