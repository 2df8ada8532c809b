#pragma once

// Little CMS handles as the toolkit's public headers name them, so that lcms2.h stays in the
// sources: cmsHPROFILE and cmsHTRANSFORM are plain void* typedefs. Null means none.

namespace zo {

using cms_profile = void*;
using cms_transform = void*;

} // namespace zo
