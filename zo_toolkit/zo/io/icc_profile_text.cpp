#include "zo/io/icc_profile_text.h"

#include <lcms2.h>

#include <cwchar>
#include <vector>

namespace zo {

QString icc_profile_info(cms_profile profile, int info_type)
{
    if (!profile)
        return QString();
    const auto type = static_cast<cmsInfoType>(info_type);
    // Sizes are in bytes; the text comes as wchar_t, which is 4 bytes (UTF-32) here.
    const cmsUInt32Number size = cmsGetProfileInfo(profile, type, "en", "US", nullptr, 0);
    if (size == 0)
        return QString();
    // One element more than the bytes need, so a NUL always follows the text.
    std::vector<wchar_t> buffer(size / sizeof(wchar_t) + 1, L'\0');
    if (cmsGetProfileInfo(profile, type, "en", "US", buffer.data(), size) == 0)
        return QString();
    return QString::fromWCharArray(buffer.data(), static_cast<int>(std::wcslen(buffer.data())));
}

QString icc_profile_description(cms_profile profile)
{
    return icc_profile_info(profile, cmsInfoDescription);
}

QString icc_profile_manufacturer(cms_profile profile)
{
    return icc_profile_info(profile, cmsInfoManufacturer);
}

QString icc_profile_model(cms_profile profile)
{
    return icc_profile_info(profile, cmsInfoModel);
}

} // namespace zo
