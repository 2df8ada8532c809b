#include "zo/photoshop/lut_profile_template.h"

#include <gtest/gtest.h>

#include <lcms2.h>

#include <cmath>
#include <ctime>
#include <memory>

namespace {

// Read by lcms2: the fields Photoshop's colour lookup layer expects of the device link.
TEST(lut_profile_template, is_the_device_link_with_the_mesh_curves)
{
    const std::vector<std::uint8_t>& bytes = zo::photoshop_lut_profile_template();
    cmsHPROFILE h = cmsOpenProfileFromMem(bytes.data(), cmsUInt32Number(bytes.size()));
    ASSERT_NE(h, nullptr);
    std::unique_ptr<void, decltype(&cmsCloseProfile)> owner(h, &cmsCloseProfile);
    EXPECT_EQ(cmsGetEncodedICCversion(h), 0x04000000u);
    EXPECT_EQ(cmsGetDeviceClass(h), cmsSigLinkClass);
    EXPECT_EQ(cmsGetHeaderCreator(h), cmsUInt32Number(0x41444245));   // 'ADBE'
    EXPECT_EQ(cmsGetHeaderRenderingIntent(h), 0u);
    struct tm made {};
    ASSERT_TRUE(cmsGetHeaderCreationDateTime(h, &made));
    EXPECT_EQ(made.tm_year + 1900, 2020);
    EXPECT_EQ(made.tm_mon + 1, 3);
    EXPECT_EQ(made.tm_mday, 10);
    EXPECT_EQ(made.tm_hour * 3600 + made.tm_min * 60 + made.tm_sec, 11 * 3600 + 3 * 60 + 6);

    // The A curves come first in the transform: node k holds round(v × 65535 / 1023) of the
    // .3dl mesh input v (0, 64, …, 960, 1023).
    auto* pipeline = static_cast<cmsPipeline*>(cmsReadTag(h, cmsSigAToB0Tag));
    ASSERT_NE(pipeline, nullptr);
    cmsStage* a_curves = cmsPipelineGetPtrToFirstStage(pipeline);
    ASSERT_EQ(cmsStageType(a_curves), cmsSigCurveSetElemType);
    std::unique_ptr<cmsPipeline, decltype(&cmsPipelineFree)> curves_only(cmsPipelineAlloc(nullptr, 3, 3), &cmsPipelineFree);
    cmsPipelineInsertStage(curves_only.get(), cmsAT_END, cmsStageDup(a_curves));
    for (int k = 0; k <= 16; ++k) {
        SCOPED_TRACE(k);
        const float in[3] = {k / 16.0f, k / 16.0f, k / 16.0f};
        float out[3];
        cmsPipelineEvalFloat(in, out, curves_only.get());
        const double node = std::lround((k < 16 ? 64 * k : 1023) * 65535 / 1023.0) / 65535.0;
        // lcms2 evaluates in 16 bits; an identity curve would be 4/65535 off already at k = 1.
        for (float v : out)
            EXPECT_NEAR(v, node, 2.0 / 65535);
    }
}

} // namespace
