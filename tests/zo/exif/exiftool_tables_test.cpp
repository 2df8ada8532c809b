/*
 * Pins the contents of three constant tables: the excluded tag names, the file extensions and the
 * file date tags. Large tables are held by their size, their first and last entries and a sample
 * of names that must or must not be in them, the short date list by its full contents. The tests
 * only read the tables, so they can run in any order, but an intended change to a table has to be
 * matched by the numbers here.
 */
#include "zo/exif/exiftool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <string>

namespace {

using names = std::vector<std::string_view>;

// Bytes compared as unsigned values, a prefix first: the order the table promises.
bool bytewise_less(std::string_view a, std::string_view b)
{
    const int c = std::memcmp(a.data(), b.data(), std::min(a.size(), b.size()));
    // Equal names give false, so the sort check below also rejects duplicates.
    return c != 0 ? c < 0 : a.size() < b.size();
}

bool contains(const names& table, std::string_view name)
{
    return std::find(table.begin(), table.end(), name) != table.end();
}

TEST(exiftool_tables, tag_names_are_the_full_strictly_sorted_list)
{
    const names& table = zo::exiftool::excluded_tag_names;
    // Stops the test on a wrong size, since front(), back() and end() - 4 below need entries to be
    // there.
    ASSERT_EQ(table.size(), 15895u);
    EXPECT_EQ(table.front(), "A100DataOffset");
    EXPECT_EQ(table.back(), "iTunesU");
    for (size_t i = 1; i < table.size(); ++i)
        ASSERT_TRUE(bytewise_less(table[i - 1], table[i])) << table[i - 1] << " before " << table[i];

    // The total length catches a name replaced by a longer or shorter one even when count and
    // order still hold.
    size_t characters = 0;
    for (const std::string_view name : table) {
        characters += name.size();
        ASSERT_TRUE(name.size() >= 2 && name.size() <= 50) << name;
        ASSERT_TRUE(std::all_of(name.begin(), name.end(), [](char c) {
            return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
        })) << name;
    }
    EXPECT_EQ(characters, 263552u);
    // Where bytewise order differs from a case-folding or locale sort.
    const auto at = [&](std::string_view name) { return std::find(table.begin(), table.end(), name) - table.begin(); };
    // 'R' is 0x52 and '_' is 0x5F, so "ABR" comes first; folded to lower case, 'r' is 0x72 and the
    // order would flip.
    EXPECT_LT(at("ABRelatedNames"), at("AB_UID"));
    EXPECT_LT(at("ICCProfileName"), at("ICC_Profile"));
    // 'S' and 'T' sort before 'e', which puts "iTunTool" ahead of "iTunesMediaType".
    EXPECT_EQ(names(table.end() - 4, table.end()), (names{"iTunSMPB", "iTunTool", "iTunesMediaType", "iTunesU"}));
}

TEST(exiftool_tables, telling_tag_names)
{
    for (const char* name : {"Orientation", "Make", "Model", "Artist", "DateTimeOriginal", "ExifImageWidth",
                             "ExifImageHeight", "ImageWidth", "ImageHeight", "ColorSpace", "ICC_Profile", "Software",
                             "CreatorTool", "Directory", "FileAccessDate", "ThumbnailLength", "ThumbnailOffset",
                             "PhotoshopThumbnail", "GPSLatitude", "Keywords", "Rating", "XMPToolkit", "FileSize",
                             "ImageSize", "Megapixels", "ExifToolVersion", "LookUUID"})
        EXPECT_TRUE(contains(zo::exiftool::excluded_tag_names, name)) << name;
    // Matching is exact: "LookUuid" is absent although "LookUUID" is listed.
    for (const char* name : {"FileName", "FileCreateDate", "FileModifyDate", "Orientation#", "SourceFile", "LookUuid",
                             "LookParametersToneCurvePV2012Blue", "LookParametersToneCurvePV2012Green",
                             "LookParametersToneCurvePV2012Red"})
        EXPECT_FALSE(contains(zo::exiftool::excluded_tag_names, name)) << name;
}

TEST(exiftool_tables, file_extensions)
{
    const std::set<std::string_view>& set = zo::exiftool::file_extensions;
    ASSERT_EQ(set.size(), 104u);
    EXPECT_EQ(*set.begin(), "360");
    EXPECT_EQ(*set.rbegin(), "xmp");
    for (const char* extension : {"jpg", "jpeg", "jpe", "tif", "tiff", "png", "gif", "psd", "pdf", "dng", "cr2", "cr3",
                                  "nef", "arw", "heic", "jxl", "icc", "xmp", "mp4", "mov"})
        EXPECT_EQ(set.count(extension), 1u) << extension;
    // Entries are lower case without a dot, so "JPG" and ".jpg" miss although "jpg" is found.
    for (const char* extension : {"bmp", "webp", "exr", "JPG", ".jpg"})
        EXPECT_EQ(set.count(extension), 0u) << extension;
}

TEST(exiftool_tables, file_date_tags)
{
    EXPECT_EQ(zo::exiftool::file_date_tags, (names{"FileAccessDate", "FileCreateDate", "FileModifyDate"}));
    // Of the three date tags, only this one is also an excluded name.
    EXPECT_TRUE(contains(zo::exiftool::excluded_tag_names, "FileAccessDate"));
    EXPECT_FALSE(contains(zo::exiftool::excluded_tag_names, "FileCreateDate"));
    EXPECT_FALSE(contains(zo::exiftool::excluded_tag_names, "FileModifyDate"));
}

} // namespace
