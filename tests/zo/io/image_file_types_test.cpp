/*
 * Pins down the file patterns offered for raw and ordinary images, the extension list made from
 * them, and the filter text for saving. The full lists are spelled out above the tests and
 * compared as joined strings, so a changed order fails just as a missing pattern does. The later
 * tests compare the lists with one another and apply the raw list to sample paths.
 */
#include "zo/io/image_file_types.h"

#include <QFileInfo>
#include <QSet>

#include <gtest/gtest.h>

namespace {

// The whole lists, in order, as the dialogs and the loader must see them.
const char* const raw_patterns =
    "*.3fr *.arw *.bay *.bmq *.cap *.cine *.cr2 *.crw *.cs1 *.dc2 *.dcr *.dng *.drf *.dsc *.erf *.fff *.hdr *.ia "
    "*.iiq *.k25 *.kc2 *.kdc *.mdc *.mef *.mos *.mrw *.nef *.nrw *.orf *.pef *.ptx *.pxn *.qtk *.raf *.raw *.rdc "
    "*.rw2 *.rwz *.sr2 *.srf *.sti *.x3f";
const char* const readable_patterns =
    "*.png *.jpg *.jpeg *.jif *.jfif *.jfi *.jpe *.gif *.bmp *.tif *.tiff *.psd *.tga *.targa *.jp2 *.j2k *.j2c "
    "*.ico *.hdr *.cut *.dds *.exr *.g3 *.iff *.lbm *.jng *.jxr *.wdp *.hdp *.koa *.mng *.pbm *.pcd *.pcx *.pfm "
    "*.pgm *.pct *.pict *.pic *.ppm *.ras *.sgi *.wap *.wbmp *.wbm *.webp *.xbm *.xpm";

TEST(image_file_types, lists_hold_exactly_these_patterns_in_order)
{
    EXPECT_EQ(zo::raw_file_filters().size(), 42);
    EXPECT_EQ(zo::raw_file_filters().join(' '), QString(raw_patterns));
    EXPECT_EQ(zo::image_file_filters().size(), 48);
    EXPECT_EQ(zo::image_file_filters().join(' '), QString(readable_patterns));
}

TEST(image_file_types, thumbnail_extensions_are_readable_then_raw_without_star_dot)
{
    const QStringList& ext = zo::thumbnail_extensions();
    ASSERT_EQ(ext.size(), 90);
    EXPECT_EQ(ext.first(), "png");
    EXPECT_EQ(ext.at(47), "xpm");
    // The 48 readable extensions take indices 0 to 47, so the raw ones begin at 48 and the total
    // is 48 + 42 = 90.
    EXPECT_EQ(ext.at(48), "3fr");
    EXPECT_EQ(ext.last(), "x3f");
    // The pattern *.hdr is in both lists, and joining them must keep both entries.
    EXPECT_EQ(ext.count("hdr"), 2);
    QStringList starred;
    for (const QString& e : ext) {
        EXPECT_EQ(e, e.toLower());
        starred.append("*." + e);
    }
    // With the "*." put back, the extensions must equal the two filter lists joined, readable
    // first, so a change to one list has to reach thumbnail_extensions() too.
    EXPECT_EQ(starred, zo::image_file_filters() + zo::raw_file_filters());
}

TEST(image_file_types, only_hdr_is_both_raw_and_readable)
{
    // begin() and end() come from two separate calls, so this needs raw_file_filters() to hand out
    // the same list object both times.
    const QSet<QString> raw(zo::raw_file_filters().begin(), zo::raw_file_filters().end());
    const QSet<QString> readable(zo::image_file_filters().begin(), zo::image_file_filters().end());
    EXPECT_EQ(raw.size(), 42);   // no duplicates within a list
    EXPECT_EQ(readable.size(), 48);
    // intersect() changes the set it is called on, so it works on a copy of the const raw set.
    EXPECT_EQ(QSet<QString>(raw).intersect(readable), QSet<QString>{"*.hdr"});
}

TEST(image_file_types, raw_test_on_the_lower_cased_last_suffix)
{
    // The loader's rule: the lower-cased suffix, compared case-sensitively with a pattern minus "*.".
    const auto is_raw = [](const QString& path) {
        // suffix() is what follows the last dot: IMG_0001.cr2.bak gives "bak", which is no raw
        // type, and a name without a dot gives an empty string, which equals no pattern.
        const QString suffix = QFileInfo(path).suffix().toLower();
        for (const QString& pattern : zo::raw_file_filters()) {
            if (pattern.mid(2) == suffix)
                return true;
        }
        return false;
    };
    struct row { const char* name; const char* path; bool raw; };
    for (const row& r : {row{"capital CR2", "/scans/IMG_0001.CR2", true},
                         row{"further suffix", "/scans/IMG_0001.cr2.bak", false},
                         row{"hdr", "/scans/sky.hdr", true},
                         row{"jpeg", "/scans/print.jpg", false},
                         row{"no suffix", "/scans/cr2", false}}) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(is_raw(r.path), r.raw);
    }
}

TEST(image_file_types, save_filter_text)
{
    // The flag decides whether the PNG entry is offered; the other entries and their order are the
    // same either way.
    EXPECT_EQ(zo::image_save_filters(true),
              "JPEG(*.jpg *.jpeg);;PNG(*.png);;TIFF(*.tif *.tiff);;Bitmap(*.bmp);;Tagra(*.tga *.tagra)");
    EXPECT_EQ(zo::image_save_filters(false), "JPEG(*.jpg *.jpeg);;TIFF(*.tif *.tiff);;Bitmap(*.bmp);;Tagra(*.tga *.tagra)");
}

} // namespace
