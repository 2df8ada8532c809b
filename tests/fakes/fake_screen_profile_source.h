#pragma once

// A screen profile source for tests: profiles per screen index, set by the test, and a count of
// the reads. Profiles made with Little CMS stand in for what a calibration tool would publish.

#include "zo/platform/screen_profile_source.h"

#include <QByteArray>
#include <QString>

#include <lcms2.h>

#include <map>
#include <memory>
#include <optional>

namespace zo_test {

// The bytes of profile, which is closed.
inline QByteArray bytes_of_profile(cmsHPROFILE profile)
{
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(profile, nullptr, &size);
    QByteArray bytes(static_cast<int>(size), '\0');
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsCloseProfile(profile);
    return bytes;
}

// The bytes of Little CMS's built-in sRGB profile ("sRGB built-in").
inline QByteArray srgb_profile_bytes()
{
    return bytes_of_profile(cmsCreate_sRGBProfile());
}

// The bytes of a wide-gamut RGB profile with gamma 2.2 and its own description.
inline QByteArray wide_profile_bytes(const char* description)
{
    const cmsCIExyY white{0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE primaries{{0.68, 0.32, 1.0}, {0.265, 0.69, 1.0}, {0.15, 0.06, 1.0}};
    cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
    cmsToneCurve* curves[3] = {gamma, gamma, gamma};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsFreeToneCurve(gamma);
    cmsMLU* text = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(text, "en", "US", description);
    cmsWriteTag(profile, cmsSigProfileDescriptionTag, text);
    cmsMLUfree(text);
    return bytes_of_profile(profile);
}

class fake_screen_profile_source final : public zo::screen_profile_source {
public:
    // Shared with the test after the source has been handed over.
    struct state {
        std::map<int, zo::screen_profile> profiles;   // screens without an entry have none
        int reads = 0;
    };

    explicit fake_screen_profile_source(std::shared_ptr<state> shared)
        : shared(std::move(shared))
    {
    }

    std::optional<zo::screen_profile> profile(int screen_index) override
    {
        ++shared->reads;
        const auto found = shared->profiles.find(screen_index);
        if (found == shared->profiles.end())
            return std::nullopt;
        return found->second;
    }

private:
    std::shared_ptr<state> shared;
};

} // namespace zo_test
