// The bridge against the real exiftool: reading, writing and reading back tags of JPEGs the
// tests make, and the faults the real process can show (killed, hostile text).

#include "zo/exif/exiftool.h"
#include "zo/exif/exiftool_worker.h"

#include "exif_test_support.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

using zo_exif_test::bridge_session;
using zo_exif_test::make_jpeg;
using zo_exif_test::message_capture;

QString value_of(const exif_tag_map& tags, const QString& key)
{
    const auto it = tags.find(key);
    return it == tags.end() ? QStringLiteral("<missing>") : it->second;
}

// Reading a file changes its access time, so two reads differ in that tag.
exif_tag_map without_access_date(exif_tag_map tags)
{
    tags.erase(QStringLiteral("FileAccessDate"));
    return tags;
}

TEST(exiftool_real, reads_the_tags_of_a_fresh_jpeg)
{
    bridge_session session;
    const QString file = make_jpeg(session.folder(), QStringLiteral("fresh \xc3\xa4 1.jpg"), 16, 8);
    ASSERT_FALSE(file.isEmpty());
    const exif_tag_map tags = zo::exiftool::read_tags(file, false, false);
    EXPECT_EQ(value_of(tags, "FileType"), "JPEG");
    EXPECT_EQ(value_of(tags, "ImageWidth"), "16");
    EXPECT_EQ(value_of(tags, "ImageHeight"), "8");
    EXPECT_EQ(value_of(tags, "FileName"), QFileInfo(file).fileName());
    EXPECT_EQ(tags.count("Orientation"), 0u);
}

TEST(exiftool_real, written_tags_read_back)
{
    bridge_session session;
    const QString file = make_jpeg(session.folder(), QStringLiteral("round.jpg"));
    const QString description = QString::fromUtf8("N\xc3\xa9gatif, = sign and \xe2\x80\x9cquotes\xe2\x80\x9d");
    ASSERT_TRUE(zo::exiftool::write_tags(file, {{"Orientation#", "6"}, {"Artist", "Ann Example"},
                                                {"ImageDescription", description}}));
    exif_tag_map tags = zo::exiftool::read_tags(file, false, false);
    EXPECT_EQ(value_of(tags, "Orientation"), "Rotate 90 CW");
    EXPECT_EQ(value_of(tags, "Artist"), "Ann Example");
    EXPECT_EQ(value_of(tags, "ImageDescription"), description);

    ASSERT_TRUE(zo::exiftool::write_tags(file, {{"Orientation#", "1"}}));
    tags = zo::exiftool::read_tags(file, false, false);
    EXPECT_EQ(value_of(tags, "Orientation"), "Horizontal (normal)");
    EXPECT_EQ(value_of(tags, "Artist"), "Ann Example");
    // Written in place: no backup copy beside it.
    EXPECT_FALSE(QFile::exists(file + "_original"));

    const exif_tag_map grouped = zo::exiftool::read_tags(file, true, false);
    EXPECT_EQ(value_of(grouped, "IFD0:Artist"), "Ann Example");
    EXPECT_EQ(zo::exiftool::read_selected_tags(file, {"Artist", "Orientation"}),
              (exif_tag_map{{"Artist", "Ann Example"}, {"Orientation", "Horizontal (normal)"}}));
}

TEST(exiftool_real, a_file_exiftool_cannot_update_gives_false)
{
    bridge_session session;
    const QString file = QDir(session.folder()).filePath(QStringLiteral("not_an_image.jpg"));
    {
        QFile text(file);
        ASSERT_TRUE(text.open(QIODevice::WriteOnly));
        ASSERT_EQ(text.write("hello\n"), 6);
    }
    for (const QString& path : {file, QDir(session.folder()).filePath(QStringLiteral("missing.jpg"))}) {
        SCOPED_TRACE(path.toStdString());
        message_capture capture;
        EXPECT_FALSE(zo::exiftool::write_tags(path, {{"Artist", "x"}}));
        EXPECT_EQ(capture.count_containing(
                      QStringLiteral("static bool zo::exiftool::write_tags(const QString&, const exif_tag_map&): "
                                     "Failed to execute command on '%1': '")
                          .arg(path)),
                  1);
    }
}

TEST(exiftool_real, a_value_holding_the_ready_text_does_not_cut_the_reply)
{
    bridge_session session;
    const QString file = make_jpeg(session.folder(), QStringLiteral("trap.jpg"));
    zo::exiftool_worker_init();
    // Command numbers count up by one, so the read below is number probe + 2.
    const zo::exif_response_ptr probe = zo::exiftool::start_task("-ver\n");
    ASSERT_TRUE(probe->wait(60000));
    const QString trap = QStringLiteral("x {ready%1}").arg(probe->id + 2);
    ASSERT_TRUE(zo::exiftool::write_tags(file, {{"Artist", trap}, {"Software", "after the trap"}}));

    const exif_tag_map tags = zo::exiftool::read_tags(file, false, false);
    EXPECT_EQ(value_of(tags, "Artist"), trap);
    EXPECT_EQ(value_of(tags, "Software"), "after the trap");   // sorts after Artist
    EXPECT_EQ(value_of(tags, "ImageWidth"), "16");
    // Nothing of that reply is left over for the next one.
    EXPECT_EQ(without_access_date(zo::exiftool::read_tags(file, false, false)), without_access_date(tags));
}

TEST(exiftool_real, a_line_break_in_a_file_name_cannot_turn_a_read_into_a_write)
{
    bridge_session session;
    const QString victim = make_jpeg(session.folder(), QStringLiteral("victim.jpg"));
    message_capture capture;
    EXPECT_TRUE(zo::exiftool::read_tags(victim + "\n-Artist=evil\n-overwrite_original", false, false).empty());
    EXPECT_EQ(capture.count_containing(QStringLiteral("holds a line break or NUL character")), 1);
    EXPECT_EQ(zo::exiftool::read_tags(victim, false, false).count("Artist"), 0u);
}

TEST(exiftool_real, the_next_read_works_after_the_process_was_killed)
{
    bridge_session session;
    const QString file = make_jpeg(session.folder(), QStringLiteral("kill.jpg"));
    const exif_tag_map before = zo::exiftool::read_tags(file, false, false);
    ASSERT_EQ(value_of(before, "FileType"), "JPEG");
    ASSERT_GT(zo_exif_test::kill_only_child(), 0);
    EXPECT_EQ(without_access_date(zo::exiftool::read_tags(file, false, false)), without_access_date(before));
    EXPECT_EQ(zo_exif_test::child_processes().size(), 1u);
}

TEST(exiftool_real, filtered_tags_carry_over_into_a_saved_copy)
{
    bridge_session session;
    const QString source = make_jpeg(session.folder(), QStringLiteral("source.jpg"), 16, 8);
    const QString target = make_jpeg(session.folder(), QStringLiteral("target.jpg"), 8, 16);
    ASSERT_TRUE(zo::exiftool::write_tags(source, {{"Orientation#", "6"}, {"Artist", "Ann"}, {"Copyright", "(c) Ann"},
                                                  {"ImageDescription", "Negative 12"}, {"Software", "Scanner 2"},
                                                  {"FileModifyDate", "2001:02:03 04:05:06+00:00"}}));
    exif_tag_map tags = zo::exiftool::read_tags(source, false, false);
    ASSERT_EQ(value_of(tags, "Artist"), "Ann");
    ASSERT_EQ(value_of(tags, "Orientation"), "Rotate 90 CW");

    // Prepared as the image savers do: orientation reset, the saved size set.
    tags.erase(QStringLiteral("Orientation"));
    tags[QStringLiteral("Orientation#")] = QStringLiteral("1");
    tags[QStringLiteral("ExifImageWidth")] = QStringLiteral("8");
    tags[QStringLiteral("ExifImageHeight")] = QStringLiteral("16");
    ASSERT_TRUE(zo::exiftool::write_tags(target, zo::exiftool::filter_tags(tags, false)));

    const exif_tag_map copy = zo::exiftool::read_tags(target, false, false);
    EXPECT_EQ(value_of(copy, "Orientation"), "Horizontal (normal)");
    EXPECT_EQ(value_of(copy, "FileModifyDate"), value_of(tags, "FileModifyDate"));
    // FileName and Directory were not written: the copy was neither renamed nor moved.
    EXPECT_EQ(value_of(copy, "FileName"), "target.jpg");
    EXPECT_TRUE(QFile::exists(source));
    EXPECT_EQ(value_of(copy, "ImageWidth"), "8");
    for (const char* name : {"Artist", "Copyright", "ImageDescription", "Software", "ExifImageWidth", "ExifImageHeight"})
        EXPECT_EQ(copy.count(name), 0u) << name;
}

} // namespace
