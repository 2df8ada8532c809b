#include "zo/exif/exiftool.h"

#include "exif_test_support.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace {

// `want` is the complete map that must come out, not only the tags of interest.
struct filter_row {
    const char* name;
    exif_tag_map in;
    bool keep_file_name;
    exif_tag_map want;
};

TEST(exiftool_filter, removes_exactly_the_listed_names)
{
    // Two matching rules meet here. Listed names match exactly, so "Orientation" goes while
    // "orientation", "IFD0:Orientation" and "Orientation#" stay. File-name tags match in any case
    // and behind any group, so "System:FileName" goes, but only as whole names: "FileNames" stays.
    // keep_file_name spares the FileName spellings alone; folder and link tags go either way.
    const filter_row rows[] = {
        {"empty", {}, false, {}},
        {"orientation reset as the savers do it", {{"Orientation", "Rotate 90 CW"}, {"Orientation#", "1"}}, false,
         {{"Orientation#", "1"}}},
        {"sizes set before filtering go", {{"ExifImageWidth", "640"}, {"ExifImageHeight", "480"}}, false, {}},
        {"file dates", {{"FileModifyDate", "a"}, {"FileCreateDate", "b"}, {"FileAccessDate", "c"}}, false,
         {{"FileModifyDate", "a"}, {"FileCreateDate", "b"}}},
        {"file name dropped", {{"FileName", "x.jpg"}, {"Directory", "/d"}}, false, {}},
        {"file name kept when asked", {{"FileName", "x.jpg"}, {"Directory", "/d"}}, true, {{"FileName", "x.jpg"}}},
        // ExifTool takes these in any case and with any group: each renames, moves or links.
        {"file-name tags in any case or group",
         {{"filename", "a"}, {"FILENAME", "b"}, {"System:FileName", "c"}, {"directory", "d"}, {"System:Directory", "e"},
          {"hardlink", "f"}, {"XMP:SymLink", "g"}, {"testname", "h"}, {"FileNames", "i"}},
         false, {{"FileNames", "i"}}},
        {"any file name kept when asked, never a folder or link",
         {{"filename", "a"}, {"System:FileName", "c"}, {"system:directory", "e"}, {"HardLink", "f"}}, true,
         {{"filename", "a"}, {"System:FileName", "c"}}},
        {"both Look UUID spellings", {{"LookUuid", "1"}, {"LookUUID", "2"}, {"LookAmount", "3"}}, false, {}},
        {"colour curves of the Look list",
         {{"LookParametersToneCurvePV2012Blue", "1"}, {"LookParametersToneCurvePV2012Green", "2"},
          {"LookParametersToneCurvePV2012Red", "3"}, {"OverrideLookVignette", "4"}},
         false, {}},
        {"thumbnails", {{"ThumbnailLength", "1"}, {"ThumbnailOffset", "2"}, {"PhotoshopThumbnail", "3"}}, false, {}},
        {"group prefix, case and blanks make other names",
         {{"IFD0:Orientation", "1"}, {"orientation", "2"}, {"Orientation ", "3"}, {"XMP-crs:LookUuid", "4"}}, false,
         {{"IFD0:Orientation", "1"}, {"orientation", "2"}, {"Orientation ", "3"}, {"XMP-crs:LookUuid", "4"}}},
        {"first, last and unlisted names",
         {{"A100DataOffset", "1"}, {"iTunesU", "2"}, {"SourceFile", "3"}, {QString::fromUtf8("Caf\xc3\xa9"), "4"}}, false,
         {{"SourceFile", "3"}, {QString::fromUtf8("Caf\xc3\xa9"), "4"}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const exif_tag_map input = row.in;
        EXPECT_EQ(zo::exiftool::filter_tags(input, row.keep_file_name), row.want);
        // The filter returns a new map and must leave the caller's as it was.
        EXPECT_EQ(input, row.in);
    }
}

TEST(exiftool_filter, every_table_name_goes)
{
    exif_tag_map tags;
    // The size is passed along because a string_view need not end in a NUL.
    for (const std::string_view name : zo::exiftool::excluded_tag_names)
        tags[QString::fromUtf8(name.data(), static_cast<int>(name.size()))] = QStringLiteral("v");
    // One tag that must survive, so that a filter returning an empty map would fail.
    tags[QStringLiteral("Orientation#")] = QStringLiteral("1");
    const exif_tag_map copy = tags;
    EXPECT_EQ(zo::exiftool::filter_tags(tags, false), (exif_tag_map{{"Orientation#", "1"}}));
    EXPECT_EQ(tags, copy);
}

TEST(exiftool_filter, software_tags_carry_the_program_identity)
{
    // Covers the three cases at once: Software is replaced, CreatorTool is added, and Make is left
    // alone.
    exif_tag_map tags{{"Software", "Other 1.0"}, {"Make", "X"}};
    zo::exiftool::add_software_tags(tags);
    const QString identity = QStringLiteral("Orvanta - Sarnel Zoze Dazaruvor");
    EXPECT_EQ(tags, (exif_tag_map{{"Software", identity}, {"CreatorTool", identity}, {"Make", "X"}}));
}

TEST(exiftool_filter, write_software_tags_sends_only_the_two_tags)
{
    zo_exif_test::bridge_session session(zo_exif_test::fake_exiftool());
    EXPECT_TRUE(zo::exiftool::write_software_tags(QStringLiteral("/a.jpg")));
    QStringList log = session.fake_log();
    log.removeAll(QStringLiteral("#started"));
    // removeLast needs a list that is not empty, so the test stops here if nothing was sent.
    ASSERT_FALSE(log.isEmpty());
    log.removeLast();   // the execute line
    // without_seal looks at the last four lines, so the execute line has to be gone by now.
    // Comparing the full list shows that no further tag or option was sent.
    EXPECT_EQ(zo_exif_test::without_seal(log), QStringList({"", "/a.jpg", "-overwrite_original_in_place", "-m",
                                "-CreatorTool= Orvanta - Sarnel Zoze Dazaruvor",
                                "-Software= Orvanta - Sarnel Zoze Dazaruvor", ""}));
}

} // namespace
