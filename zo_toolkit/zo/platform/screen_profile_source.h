#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace zo {

// The ICC profile the system assigns to a screen.
struct screen_profile {
    QByteArray bytes;   // the profile as stored, not checked: outside input
    QString name;       // identifies the bytes: two profiles with one name are the same profile
};

// Where a screen's ICC profile comes from: the X server on Linux, a fake in tests.
class screen_profile_source {
public:
    virtual ~screen_profile_source() = default;

    // The profile of the screen with this index (its place in QGuiApplication::screens()), or
    // none when the screen has none, the index is unknown or the system keeps no profiles.
    // GUI thread.
    virtual std::optional<screen_profile> profile(int screen_index) = 0;
};

} // namespace zo
