#include "zo/colour/lut_icc_writer.h"

#include "zo/colour/lut_interpolation_p.h"
#include "zo/colour/lut_rgba.h"
#include "zo/colour/lut_save_p.h"
#include "zo/core/assert.h"

#include <QByteArray>
#include <QDebug>
#include <QFileInfo>

#include <lcms2.h>

#include <memory>
#include <utility>

namespace zo {

namespace {

void warn(const char* function, const char* text)
{
    qWarning().noquote() << QStringLiteral("%1 %2").arg(QLatin1String(function), QLatin1String(text));
}

// Owners of the library's handles; each frees what is still its own.
struct profile_closer {
    void operator()(void* p) const { cmsCloseProfile(p); }
};
struct transform_deleter {
    void operator()(void* t) const { cmsDeleteTransform(t); }
};
struct pipeline_deleter {
    void operator()(cmsPipeline* p) const { cmsPipelineFree(p); }
};
struct stage_deleter {
    void operator()(cmsStage* s) const { cmsStageFree(s); }
};
struct mlu_deleter {
    void operator()(cmsMLU* m) const { cmsMLUfree(m); }
};
using profile_ptr = std::unique_ptr<void, profile_closer>;
using transform_ptr = std::unique_ptr<void, transform_deleter>;
using pipeline_ptr = std::unique_ptr<cmsPipeline, pipeline_deleter>;
using stage_ptr = std::unique_ptr<cmsStage, stage_deleter>;

struct sampler_context {
    const lut_rgba* table;
    cmsHTRANSFORM rgb_to_xyz;
};

// Component 0..1 → 16 bits by truncation of v × 65535.0f; out-of-range values (and NaN) clamp
// first, as the plain conversion would wrap 1.002 round to 130.
cmsUInt16Number to_16(float v)
{
    if (!(v > 0.0f))
        return 0;
    if (v >= 1.0f)
        return 65535;
    return static_cast<cmsUInt16Number>(v * 65535.0f);
}

// Called by the library once per CLUT node, In = the node's 16-bit inputs, red first. Runs inside
// C code, so it must not throw: the table was checked before sampling started.
cmsInt32Number sample_zo_lut_rgba_variable(const cmsUInt16Number In[], cmsUInt16Number Out[], void* ctx)
{
    const auto* context = static_cast<const sampler_context*>(ctx);
    const lut_rgba& table = *context->table;
    const float last = static_cast<float>(table.edge_length - 1);
    auto axis = [&](cmsUInt16Number in) {
        const float pos = static_cast<float>(in / 65535.0) * last;
        const unsigned cell = lut_detail::cell_of(pos, table.edge_length);
        return lut_detail::axis_position{cell, pos - static_cast<float>(cell)};
    };
    // Alpha is blended too but never used: the red, green and blue results are the same.
    const pixel_argb_float s = lut_detail::interpolate(table, axis(In[0]), axis(In[1]), axis(In[2]));
    Out[0] = to_16(s.r);
    Out[1] = to_16(s.g);
    Out[2] = to_16(s.b);
    cmsDoTransform(context->rgb_to_xyz, Out, Out, 1);
    return 1;
}

// Appends a freshly made stage, named as the messages quote it; the pipeline owns it from then on.
bool append_stage(cmsPipeline* pipeline, stage_ptr stage, const char* name)
{
    if (!stage) {
        warn(Q_FUNC_INFO, qPrintable(QStringLiteral("CMS check: '%1' failed.").arg(QLatin1String(name))));
        return false;
    }
    if (!cmsPipelineInsertStage(pipeline, cmsAT_END, stage.release())) {
        warn(Q_FUNC_INFO, qPrintable(QStringLiteral("CMS check: 'cmsPipelineInsertStage(pipeline, cmsAT_END, %1)' failed.")
                                         .arg(QLatin1String(name))));
        return false;
    }
    return true;
}

// Builds the A2B0 pipeline (curves, CLUT sampled from the table through sRGB → XYZ, curves) and
// writes it into the profile. Each failure is logged with the call that failed.
bool write_a2b0(cmsHPROFILE profile, const lut_rgba& table)
{
    const profile_ptr srgb_profile(cmsCreate_sRGBProfile());
    if (!srgb_profile) {
        warn(Q_FUNC_INFO, "CMS check: 'srgb_profile' failed.");
        return false;
    }
    const profile_ptr xyz_profile(cmsCreateXYZProfile());
    if (!xyz_profile) {
        warn(Q_FUNC_INFO, "CMS check: 'xyz_profile' failed.");
        return false;
    }
    const transform_ptr rgb_to_xyz(cmsCreateTransform(srgb_profile.get(), TYPE_RGB_16, xyz_profile.get(), TYPE_XYZ_16,
                                                      INTENT_PERCEPTUAL, cmsFLAGS_NOCACHE | cmsFLAGS_NOOPTIMIZE));
    if (!rgb_to_xyz) {
        warn(Q_FUNC_INFO, "CMS check: 'rgb_to_xyz' failed.");
        return false;
    }
    const pipeline_ptr pipeline(cmsPipelineAlloc(nullptr, 3, 3));
    if (!pipeline) {
        warn(Q_FUNC_INFO, "CMS check: 'pipeline' failed.");
        return false;
    }

    if (!append_stage(pipeline.get(), stage_ptr(cmsStageAllocToneCurves(nullptr, 3, nullptr)), "input_identity_stage"))
        return false;
    stage_ptr lut_transform_stage(
        cmsStageAllocCLut16bit(nullptr, static_cast<cmsUInt32Number>(table.edge_length), 3, 3, nullptr));
    sampler_context ctx{&table, rgb_to_xyz.get()};
    if (lut_transform_stage && !cmsStageSampleCLut16bit(lut_transform_stage.get(), sample_zo_lut_rgba_variable, &ctx, 0)) {
        warn(Q_FUNC_INFO, "CMS check: 'cmsStageSampleCLut16bit(lut_transform_stage, sample_zo_lut_rgba_variable, "
                          "(void*)&ctx, 0)' failed.");
        return false;
    }
    if (!append_stage(pipeline.get(), std::move(lut_transform_stage), "lut_transform_stage"))
        return false;
    if (!append_stage(pipeline.get(), stage_ptr(cmsStageAllocToneCurves(nullptr, 3, nullptr)), "output_identity_stage"))
        return false;

    // Version 4 stores this as the lutAtoBType ('mAB ') of ICC.1; the tag takes a copy.
    if (!cmsWriteTag(profile, cmsSigAToB0Tag, pipeline.get())) {
        warn(Q_FUNC_INFO, "CMS check: 'cmsWriteTag(profile, signature, pipeline)' failed.");
        return false;
    }
    return true;
}

} // namespace

bool write_mlu_tag(void* profile, std::uint32_t signature, const QString& text)
{
    const std::unique_ptr<cmsMLU, mlu_deleter> mlu(cmsMLUalloc(nullptr, 1));
    if (!mlu) {
        warn(Q_FUNC_INFO, "CMS check: 'mlu' failed.");
        return false;
    }
    if (!cmsMLUsetASCII(mlu.get(), "en", "US", qUtf8Printable(text))) {
        warn(Q_FUNC_INFO, "CMS check: 'cmsMLUsetASCII(mlu, lang, country, qUtf8Printable(text))' failed.");
        return false;
    }
    if (!cmsWriteTag(profile, static_cast<cmsTagSignature>(signature), mlu.get())) {
        warn(Q_FUNC_INFO, "CMS check: 'cmsWriteTag(profile, signature, mlu)' failed.");
        return false;
    }
    return true;
}

bool save_as_icc(const lut_rgba& table, const QString& path)
{
    // Checked here, not in the sampler: the sampler runs inside the library and may not throw.
    ZO_ASSERT(lut_detail::holds_all_entries(table));

    const profile_ptr profile(cmsCreateRGBProfile(cmsD50_xyY(), nullptr, nullptr));
    if (!profile) {
        warn(Q_FUNC_INFO, "Failed to create empty RGB ICC profile.");
        return false;
    }
    cmsSetDeviceClass(profile.get(), cmsSigInputClass);
    cmsSetColorSpace(profile.get(), cmsSigRgbData);
    cmsSetPCS(profile.get(), cmsSigXYZData);
    cmsSetHeaderRenderingIntent(profile.get(), INTENT_PERCEPTUAL);
    cmsSetProfileVersion(profile.get(), 4.2);
    cmsSetHeaderManufacturer(profile.get(), 0x5A6F4F72);        // 'ZoOr'

    if (!write_mlu_tag(profile.get(), cmsSigDeviceMfgDescTag, QStringLiteral("Orvanta"))) {
        warn(Q_FUNC_INFO, "Failed to set cmsSigDeviceMfgDescTag text.");
        return false;
    }
    const QString description =
        table.title.empty() ? QFileInfo(path).completeBaseName() : QString::fromStdString(table.title);
    if (!write_mlu_tag(profile.get(), cmsSigProfileDescriptionTag, description)) {
        warn(Q_FUNC_INFO, "Failed to set cmsSigProfileDescriptionTag text.");
        return false;
    }
    if (!write_a2b0(profile.get(), table)) {
        warn(Q_FUNC_INFO, "Failed to add cmsSigAToB0Tag to profile.");
        return false;
    }
    if (!cmsMD5computeID(profile.get())) {
        warn(Q_FUNC_INFO, "Failed to compute ICC profile id..");
        return false;
    }

    cmsUInt32Number size = 0;
    QByteArray bytes;
    if (cmsSaveProfileToMem(profile.get(), nullptr, &size))
        bytes = QByteArray(static_cast<int>(size), '\0');
    if (bytes.isEmpty() || !cmsSaveProfileToMem(profile.get(), bytes.data(), &size)) {
        warn(Q_FUNC_INFO, "Failed to save ICC profile to memory buffer.");
        return false;
    }
    return lut_detail::save_bytes(path, bytes, Q_FUNC_INFO, "ICC profile file");
}

} // namespace zo
