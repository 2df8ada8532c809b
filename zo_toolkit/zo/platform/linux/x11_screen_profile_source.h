#pragma once

// The screen profiles an X server publishes by the X ICC profile convention: the root window's
// property _ICC_PROFILE holds the profile of screen 0 and _ICC_PROFILE_<n> that of screen n, as
// CARDINAL data of format 8 (the profile's bytes). Colour managers and calibration tools set them.

#include "zo/platform/screen_profile_source.h"

#include <QByteArray>

#include <cstddef>

namespace zo {

class x11_screen_profile_source final : public screen_profile_source {
public:
    static constexpr std::size_t default_max_bytes = 16u << 20;

    // display: the X display name ("" for $DISPLAY); each read opens a connection of its own
    // there, independent of Qt's. A property of more than max_bytes bytes counts as none: its
    // bytes come from whatever program set it.
    explicit x11_screen_profile_source(QByteArray display = QByteArray(), std::size_t max_bytes = default_max_bytes);

    // None without a display, without the atom, or for an empty, oversized or wrongly typed
    // property. The name is the atom's name, a colon and the MD5 of the bytes in hex.
    std::optional<screen_profile> profile(int screen_index) override;

    // Whether a GUI application runs on Qt's "xcb" platform, whose screens the atoms describe.
    static bool qt_runs_on_x11();

    // "_ICC_PROFILE" for screen 0, "_ICC_PROFILE_<n>" for screen n.
    static QByteArray atom_name(int screen_index);

private:
    QByteArray display_name;
    std::size_t max_bytes;
};

} // namespace zo
