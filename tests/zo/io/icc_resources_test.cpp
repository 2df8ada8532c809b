// The built-in RGB profiles under resources/icc/: each is compared with the profile its standard
// defines, built here with Little CMS. On a mismatch (or a missing resource) the fresh profile is
// written into the build tree: review it and copy it over the resource.

#include "zo/io/image_load.h"

#include "zo/io/icc_profile_text.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <lcms2.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

namespace {

struct profile_closer {
    void operator()(void* profile) const { cmsCloseProfile(profile); }
};
using profile_ptr = std::unique_ptr<void, profile_closer>;

struct curve_freer {
    void operator()(cmsToneCurve* curve) const { cmsFreeToneCurve(curve); }
};
using curve_ptr = std::unique_ptr<cmsToneCurve, curve_freer>;

QByteArray read_file(const QString& name)
{
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

profile_ptr open_bytes(const QByteArray& bytes)
{
    return profile_ptr(cmsOpenProfileFromMem(bytes.constData(), static_cast<cmsUInt32Number>(bytes.size())));
}

void write_text_tag(cmsHPROFILE profile, cmsTagSignature tag, const char* text)
{
    cmsMLU* mlu = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(mlu, "en", "US", text);
    cmsWriteTag(profile, tag, mlu);
    cmsMLUfree(mlu);
}

// The ITU-R transfer function of BT.709 and BT.2020 (10-bit constants) as the decoding curve
// an ICC profile holds: linear below 0.081, else ((V + 0.099) / 1.099) ^ (1 / 0.45).
curve_ptr itu_curve()
{
    const double parameters[5] = {1.0 / 0.45, 1.0 / 1.099, 0.099 / 1.099, 1.0 / 4.5, 0.081};
    return curve_ptr(cmsBuildParametricToneCurve(nullptr, 4, parameters));
}

struct standard_profile {
    const char* name;           // the resource's file name
    const char* description;
    double version;
    cmsCIExyYTRIPLE primaries;  // red, green, blue
    curve_ptr (*curve)();
};

const cmsCIExyY d65 = {0.3127, 0.3290, 1.0};

const standard_profile standards[] = {
    // Adobe RGB (1998): gamma 563/256, written as a version 2 display profile like the original.
    {"AdobeRGB1998.icc", "Compatible with Adobe RGB (1998)", 2.1,
     {{0.6400, 0.3300, 1.0}, {0.2100, 0.7100, 1.0}, {0.1500, 0.0600, 1.0}},
     [] { return curve_ptr(cmsBuildGamma(nullptr, 563.0 / 256.0)); }},
    {"BT709.icc", "ITU-R BT.709", 4.3, {{0.640, 0.330, 1.0}, {0.300, 0.600, 1.0}, {0.150, 0.060, 1.0}}, &itu_curve},
    {"BT2020.icc", "ITU-R BT.2020", 4.3, {{0.708, 0.292, 1.0}, {0.170, 0.797, 1.0}, {0.131, 0.046, 1.0}}, &itu_curve},
};

// The profile bytes as Little CMS writes them, with the creation date fixed so that a rebuild
// gives the same bytes.
QByteArray build(const standard_profile& standard)
{
    const curve_ptr curve = standard.curve();
    cmsToneCurve* curves[3] = {curve.get(), curve.get(), curve.get()};
    const profile_ptr profile(cmsCreateRGBProfile(&d65, &standard.primaries, curves));
    cmsSetProfileVersion(profile.get(), standard.version);
    cmsSetDeviceClass(profile.get(), cmsSigDisplayClass);
    write_text_tag(profile.get(), cmsSigProfileDescriptionTag, standard.description);
    write_text_tag(profile.get(), cmsSigCopyrightTag, "No copyright, use freely");
    cmsUInt32Number size = 0;
    if (!cmsSaveProfileToMem(profile.get(), nullptr, &size))
        return QByteArray();
    QByteArray bytes(static_cast<int>(size), '\0');
    if (!cmsSaveProfileToMem(profile.get(), bytes.data(), &size))
        return QByteArray();
    const unsigned char date[12] = {0x07, 0xEA, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0}; // 2026-01-01 00:00:00
    std::memcpy(bytes.data() + 24, date, sizeof date);
    return bytes;
}

cmsCIEXYZ colorant(cmsHPROFILE profile, cmsTagSignature tag)
{
    const auto* xyz = static_cast<const cmsCIEXYZ*>(cmsReadTag(profile, tag));
    return xyz ? *xyz : cmsCIEXYZ {-1, -1, -1};
}

// Lab of an RGB colour (8 bits per channel) through the profile.
cmsCIELab to_lab(cmsHPROFILE profile, const unsigned char rgb[3])
{
    const profile_ptr lab(cmsCreateLab4Profile(nullptr));
    cmsHTRANSFORM transform = cmsCreateTransform(profile, TYPE_RGB_8, lab.get(), TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC, 0);
    cmsCIELab out {-1, -1, -1};
    if (transform) {
        cmsDoTransform(transform, rgb, &out, 1);
        cmsDeleteTransform(transform);
    }
    return out;
}

TEST(icc_resources, match_their_standards)
{
    for (const standard_profile& standard : standards) {
        SCOPED_TRACE(standard.name);
        const QByteArray resource = read_file(QStringLiteral(":/data/icc/") + standard.name);
        const QByteArray fresh = build(standard);
        ASSERT_FALSE(fresh.isEmpty());
        const profile_ptr built = open_bytes(fresh);
        const profile_ptr shipped = open_bytes(resource);
        bool same = shipped != nullptr;
        if (shipped) {
            EXPECT_EQ(cmsGetEncodedICCversion(shipped.get()), cmsGetEncodedICCversion(built.get()));
            EXPECT_EQ(cmsGetDeviceClass(shipped.get()), cmsSigDisplayClass);
            EXPECT_EQ(cmsGetColorSpace(shipped.get()), cmsSigRgbData);
            EXPECT_EQ(cmsGetPCS(shipped.get()), cmsSigXYZData);
            EXPECT_EQ(zo::icc_profile_description(shipped.get()), QString::fromLatin1(standard.description));
            // The PCS illuminant is exactly D50 (loading converts any other to sRGB).
            const unsigned char d50[12] = {0, 0, 0xF6, 0xD6, 0, 1, 0, 0, 0, 0, 0xD3, 0x2D};
            EXPECT_EQ(std::memcmp(resource.constData() + 68, d50, sizeof d50), 0);
            for (const cmsTagSignature tag : {cmsSigRedColorantTag, cmsSigGreenColorantTag, cmsSigBlueColorantTag}) {
                const cmsCIEXYZ a = colorant(shipped.get(), tag);
                const cmsCIEXYZ b = colorant(built.get(), tag);
                same = same && std::abs(a.X - b.X) < 1e-4 && std::abs(a.Y - b.Y) < 1e-4 && std::abs(a.Z - b.Z) < 1e-4;
            }
            const auto* shipped_curve = static_cast<cmsToneCurve*>(cmsReadTag(shipped.get(), cmsSigRedTRCTag));
            const curve_ptr standard_curve = standard.curve();
            for (float v = 0.0f; v <= 1.0f && shipped_curve; v += 0.0625f)
                same = same && std::abs(cmsEvalToneCurveFloat(shipped_curve, v) - cmsEvalToneCurveFloat(standard_curve.get(), v)) < 1e-4f;
        }
        if (!same || resource != fresh) {
            const QString written = QDir(QCoreApplication::applicationDirPath()).filePath(QString::fromLatin1(standard.name));
            QFile out(written);
            if (out.open(QIODevice::WriteOnly))
                out.write(fresh);
            ADD_FAILURE() << "resource :/data/icc/" << standard.name << " differs from its standard; the fresh profile is "
                          << written.toStdString() << " (review it, then copy it to resources/icc/)";
        }
    }
}

// An independent Adobe RGB (1998) profile (Debian's icc-profiles-free) gives the same colours.
TEST(icc_resources, adobe_rgb_agrees_with_an_independent_profile)
{
    const QByteArray independent = read_file(QStringLiteral("/usr/share/color/icc/compatibleWithAdobeRGB1998.icc"));
    if (independent.isEmpty())
        GTEST_SKIP() << "icc-profiles-free is not installed";
    const profile_ptr theirs = open_bytes(independent);
    const profile_ptr ours(zo::load_adobe_rgb_profile());
    ASSERT_TRUE(theirs && ours);
    const unsigned char colours[][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}, {128, 128, 128},
                                        {200, 100, 30}, {10, 60, 220}, {5, 5, 5}};
    for (const auto& rgb : colours) {
        const cmsCIELab a = to_lab(ours.get(), rgb);
        const cmsCIELab b = to_lab(theirs.get(), rgb);
        EXPECT_LT(cmsDeltaE(&a, &b), 0.5) << int(rgb[0]) << "," << int(rgb[1]) << "," << int(rgb[2]);
    }
}

} // namespace
