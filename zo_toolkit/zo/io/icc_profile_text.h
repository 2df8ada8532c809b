#pragma once

// Texts read out of a Little CMS profile (the English, United States entry of its localised text).

#include "zo/io/cms_handles.h"

#include <QString>

namespace zo {

// The profile's text of the Little CMS info type info_type (cmsInfoType: 0 description,
// 1 manufacturer, 2 model, 3 copyright), cut before its first NUL; empty for a null profile and
// for a profile without that text.
QString icc_profile_info(cms_profile profile, int info_type);

QString icc_profile_description(cms_profile profile);
QString icc_profile_manufacturer(cms_profile profile);
QString icc_profile_model(cms_profile profile);

} // namespace zo
