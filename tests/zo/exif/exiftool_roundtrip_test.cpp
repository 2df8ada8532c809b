// The bridge against the real exiftool: reading, writing and reading back tags of JPEGs the
// tests make, and the faults the real process can show (killed, hostile text).

#include "zo/exif/exiftool.h"
#include "zo/exif/exiftool_worker.h"
#include "zo/exif/tiff_directory_walk.h"

#include "exif_test_support.h"
#include "support/image_load_fixtures.h"
#include "support/proc_status.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <sys/stat.h>
#include <sys/types.h>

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

// Every entry under `dir` (links not followed) with its kind and, for files, a checksum: shows
// any file made, changed, renamed, moved or linked.
QStringList listing(const QString& dir)
{
    QStringList entries;
    QDirIterator it(dir, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        QString entry = path + (info.isSymLink() ? " link" : info.isDir() ? " dir" : " file");
        if (info.isFile() && !info.isSymLink()) {
            QFile file(path);
            if (file.open(QIODevice::ReadOnly))
                entry += ' ' + QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha1).toHex();
            struct stat st {};
            if (::lstat(QFile::encodeName(path).constData(), &st) == 0)
                entry += QStringLiteral(" nlink %1").arg(static_cast<qulonglong>(st.st_nlink));
        }
        entries << entry;
    }
    entries.sort();
    return entries;
}

TEST(exiftool_real, a_file_name_in_a_folder_cannot_forge_the_next_reply)
{
    bridge_session session;
    const QString clean = make_jpeg(session.folder(), QStringLiteral("clean.jpg"));
    const QString folder = QDir(session.folder()).filePath(QStringLiteral("browsed"));
    ASSERT_TRUE(QDir().mkpath(folder));
    zo::exiftool_worker_init();
    const zo::exif_response_ptr probe = zo::exiftool::start_task("-ver\n");
    ASSERT_TRUE(probe->wait(60000));
    // ExifTool prints the raw name of each file of a folder it reads. This one would end the
    // folder's reply early with its own ready line (the next command number), leaving its
    // made-up tags to begin the reply of the clean read that follows.
    const QString forged = QStringLiteral("x\n{ready%1}\n-Orientation=Rotate 180\n-ColorSpace=Uncalibrated\n-Made=up\nz.jpg")
                               .arg(probe->id + 1);
    ASSERT_TRUE(QFile::copy(clean, QDir(folder).filePath(forged)));
    const QString fifo = QDir(session.folder()).filePath(QStringLiteral("pipe.jpg"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);

    for (const QString& path : {folder, fifo}) {
        SCOPED_TRACE(path.toStdString());
        message_capture capture;
        EXPECT_TRUE(zo::exiftool::read_tags(path, false, false).empty());
        EXPECT_EQ(capture.count_containing(QStringLiteral("is not a regular file")), 1);
    }
    // Sent anyway (a folder that was a file when it was checked), its forged ready line does
    // not end the reply: the seal before the real one is missing.
    const zo::exif_response_ptr listing = zo::exiftool::start_task(folder.toUtf8() + '\n');
    const exif_tag_map tags = zo::exiftool::read_tags(clean, false, false);
    ASSERT_TRUE(listing->wait(60000));
    EXPECT_EQ(listing->id, probe->id + 1);
    EXPECT_TRUE(listing->data.contains("-Made=up"));
    EXPECT_EQ(value_of(tags, "FileName"), "clean.jpg");
    for (const char* name : {"Orientation", "ColorSpace", "Made"})
        EXPECT_EQ(tags.count(name), 0u) << name;
}

TEST(exiftool_real, a_folder_is_never_written)
{
    bridge_session session;
    const QString folder = QDir(session.folder()).filePath(QStringLiteral("shoot"));
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_FALSE(make_jpeg(folder, QStringLiteral("a.jpg")).isEmpty());
    const QStringList before = listing(session.folder());
    message_capture capture;
    EXPECT_FALSE(zo::exiftool::write_tags(folder, {{"Artist", "everyone"}}));
    EXPECT_EQ(capture.count_containing(QStringLiteral("is not a regular file")), 1);
    EXPECT_EQ(listing(session.folder()), before);
}

TEST(exiftool_real, a_write_exiftool_refuses_is_a_failure)
{
    bridge_session session;
    const QString file = make_jpeg(session.folder(), QStringLiteral("refuse.jpg"));
    struct refusal_row {
        const char* name;
        exif_tag_map tags;
        bool want;
        const char* logged;   // an ExifTool warning that must reach the log
    };
    const refusal_row rows[] = {
        {"unknown tag", {{"NoSuchTagHere", "1"}}, false, "Tag 'NoSuchTagHere' is not defined"},
        {"read-only tag", {{"FileSize", "1"}}, false, "FileSize is not writable"},
        {"value it cannot convert", {{"Orientation", "banana"}}, false, "Can't convert IFD0:Orientation"},
        {"one refused beside one written", {{"NoSuchTagHere", "1"}, {"Artist", "Ann"}}, true,
         "Tag 'NoSuchTagHere' is not defined"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        message_capture capture;
        EXPECT_EQ(zo::exiftool::write_tags(file, row.tags), row.want);
        bool warned = false;
        for (const QString& message : capture.messages())
            warned = warned || (message.startsWith("Warning: ") && message.contains(QLatin1String(row.logged)));
        EXPECT_TRUE(warned) << capture.messages().join('\n').toStdString();
    }
    EXPECT_EQ(value_of(zo::exiftool::read_tags(file, false, false), "Artist"), "Ann");
}

TEST(exiftool_real, names_never_become_options_or_move_files)
{
    bridge_session session;
    const QString file = make_jpeg(session.folder(), QStringLiteral("names.jpg"));
    const QString other = make_jpeg(session.folder(), QStringLiteral("other.jpg"));
    ASSERT_TRUE(zo::exiftool::write_tags(other, {{"Artist", "from the other file"}}));
    const QString secret = QDir(session.folder()).filePath(QStringLiteral("secret.txt"));
    {
        QFile text(secret);
        ASSERT_TRUE(text.open(QIODevice::WriteOnly));
        ASSERT_EQ(text.write("secret"), 6);
    }
    const QStringList before = listing(session.folder());

    struct read_row {
        const char* name;
        std::vector<QString> names;
    };
    const read_row reads[] = {
        {"assignment", {"Comment=x"}},
        {"copy from a file", {"Comment<=" + secret}},
        {"text files beside the image", {"w", "txt"}},
        {"output file", {"o", other}},
        {"tags from another file", {"tagsFromFile", other}},
        {"end of options", {"-"}},
        {"blank", {"Comment Artist"}},
    };
    for (const auto& row : reads) {
        SCOPED_TRACE(row.name);
        message_capture capture;
        EXPECT_TRUE(zo::exiftool::read_selected_tags(file, row.names).empty());
        EXPECT_EQ(capture.count_containing(QStringLiteral("is not a tag name")), 1);
    }

    struct write_row {
        const char* name;
        exif_tag_map tags;
    };
    const write_row writes[] = {
        {"assignment in the key", {{"Comment=x", "y"}}},
        {"file into the tag", {{"Comment<", secret}}},
        {"tags from another file", {{"TagsFromFile", other}}},
        {"tags from a CSV file", {{"csv", secret}}},
        {"rename", {{"filename", "renamed.jpg"}}},
        {"move", {{"System:Directory", session.folder() + "/moved"}}},
        {"hard link", {{"HardLink", session.folder() + "/hard.jpg"}}},
        {"symbolic link", {{"symlink", session.folder() + "/soft.jpg"}}},
        {"refused beside a good tag", {{"Artist", "Ann"}, {"TestName", "x.jpg"}}},
    };
    for (const auto& row : writes) {
        SCOPED_TRACE(row.name);
        message_capture capture;
        EXPECT_FALSE(zo::exiftool::write_tags(file, row.tags));
        EXPECT_EQ(capture.count_containing(QStringLiteral("Not sent to exiftool")), 1);
    }
    EXPECT_EQ(listing(session.folder()), before);

    // Reading these pseudo-tags only reads; asked for explicitly, the file name may be written.
    EXPECT_EQ(value_of(zo::exiftool::read_selected_tags(file, {"filename", "System:Directory"}), "FileName"), "names.jpg");
    ASSERT_TRUE(zo::exiftool::write_tags(file, {{"FileName", "renamed.jpg"}}, true));
    EXPECT_TRUE(QFile::exists(QDir(session.folder()).filePath(QStringLiteral("renamed.jpg"))));
    EXPECT_FALSE(QFile::exists(file));
}

TEST(exiftool_real, leading_blanks_of_a_value_survive_a_round_trip)
{
    bridge_session session;
    const QString file = make_jpeg(session.folder(), QStringLiteral("blanks.jpg"));
    const exif_tag_map written{{"Artist", " one"}, {"Comment", "  two  words"}, {"ImageDescription", "="}};
    ASSERT_TRUE(zo::exiftool::write_tags(file, written));
    exif_tag_map tags = zo::exiftool::read_tags(file, false, false);
    for (const auto& [key, value] : written)
        EXPECT_EQ(value_of(tags, key), value) << key.toStdString();

    // Written back as read, nothing shifts.
    ASSERT_TRUE(zo::exiftool::write_tags(file, {{"Comment", value_of(tags, "Comment")}}));
    EXPECT_EQ(value_of(zo::exiftool::read_tags(file, false, false), "Comment"), "  two  words");
}

// The ExifTool process of a program that is killed ends with it, while a thread that started
// the bridge and ended does not take it along.
TEST(exiftool_real, exiftool_ends_with_a_killed_program)
{
    bridge_session session;
    const QString file = make_jpeg(session.folder(), QStringLiteral("child.jpg"));
    QProcess child;
    child.start(QStringLiteral(ZO_EXIF_BRIDGE_CHILD), {file});
    ASSERT_TRUE(child.waitForStarted(10000));
    ASSERT_TRUE(child.waitForReadyRead(60000));
    ASSERT_EQ(child.readAllStandardOutput().trimmed(), "ready");
    const std::vector<qint64> tools = zo_exif_test::child_processes(child.processId());
    ASSERT_EQ(tools.size(), 1u);

    ::kill(static_cast<pid_t>(child.processId()), SIGKILL);
    ASSERT_TRUE(child.waitForFinished(10000));
    const bool ended = zo_exif_test::wait_until_dead(tools.front(), 10000);
    EXPECT_TRUE(ended);
    if (!ended)
        ::kill(static_cast<pid_t>(tools.front()), SIGKILL);   // leave no orphan behind
}

TEST(exiftool_real, the_process_outlives_the_thread_that_started_the_bridge)
{
    bridge_session session;
    const QString file = make_jpeg(session.folder(), QStringLiteral("thread.jpg"));
    std::unique_ptr<QThread> starter(
        QThread::create([&] { ASSERT_EQ(value_of(zo::exiftool::read_tags(file, false, false), "FileType"), "JPEG"); }));
    starter->start();
    ASSERT_TRUE(starter->wait(60000));
    const std::vector<qint64> before = zo_exif_test::child_processes();
    ASSERT_EQ(before.size(), 1u);
    QThread::msleep(200);   // time for a signal from the ended thread to arrive
    EXPECT_EQ(value_of(zo::exiftool::read_tags(file, false, false), "FileType"), "JPEG");
    EXPECT_EQ(zo_exif_test::child_processes(), before);
}

// A file whose directories point back at each other sends ExifTool round a loop that eats about
// 100 MB a second. Behind more pages than the bridge's own walk reads, the loop reaches ExifTool;
// its capped memory ends it in seconds, long before the time-out; the next command gets a new
// process, and the same unchanged file is not sent again.
TEST(exiftool_real, a_file_that_exhausts_exiftool_fails_its_read_and_the_next_read_works)
{
    bridge_session session;
    const QString loop = QDir(session.folder()).filePath(QStringLiteral("loop.tif"));
    ASSERT_TRUE(zo_test::write_bytes(loop, zo_test::tiff_interop_loop_after_pages(4, 4, zo::tiff_walk_most_directories)));
    const QString jpeg = make_jpeg(session.folder(), QStringLiteral("plain.jpg"));

    message_capture capture;
    EXPECT_TRUE(zo::exiftool::read_tags(loop, false, false).empty());
    EXPECT_EQ(capture.count_containing(QStringLiteral("exiftool ran out of its 512 MB of memory on command")), 1)
        << capture.messages().filter(QStringLiteral("Warning:")).join('\n').toStdString();
    EXPECT_EQ(capture.count_containing(QStringLiteral("exiftool ran out of memory on '%1'").arg(loop)), 1);
    EXPECT_EQ(value_of(zo::exiftool::read_tags(jpeg, false, false), "FileType"), "JPEG");

    const std::vector<qint64> before = zo_exif_test::child_processes();
    EXPECT_TRUE(zo::exiftool::read_selected_tags(loop, {QStringLiteral("FileType")}).empty());
    EXPECT_TRUE(zo::exiftool::read_tags(loop, false, false).empty());
    EXPECT_EQ(capture.count_containing(QStringLiteral("ran out of memory on '%1' before").arg(loop)), 2);
    EXPECT_EQ(zo_exif_test::child_processes(), before);

    // Once the file has changed it is read again.
    ASSERT_TRUE(zo_test::write_bytes(loop, zo_test::tiff_grey16(2, 2, false, {1, 2, 3, 4})));
    EXPECT_EQ(value_of(zo::exiftool::read_tags(loop, false, false), "FileType"), "TIFF");
}

// The peak of the one ExifTool process's resident memory (VmHWM), bytes; 0 when there is not
// exactly one.
quint64 exiftool_peak_bytes()
{
    const std::vector<qint64> children = zo_exif_test::child_processes();
    if (children.size() != 1)
        return 0;
    const std::int64_t kib = zo_test::status_kib(std::to_string(children.front()), "VmHWM");
    return kib > 0 ? quint64(kib) * 1024 : 0;
}

// A TIFF whose EXIF directory's Interop pointer leads back to the first directory is never sent:
// the same ExifTool stays far below its cap (the loop would take it to 512 MB), and its tags are
// refused with the reason. A valid TIFF with EXIF, Interop and GPS directories reads as before.
TEST(exiftool_real, a_tiff_whose_directories_loop_is_not_sent_and_valid_ones_are_read)
{
    bridge_session session;
    const QString valid = QDir(session.folder()).filePath(QStringLiteral("valid.tif"));
    ASSERT_TRUE(zo_test::write_bytes(valid, zo_test::tiff_grey16(2, 2, false, {1, 2, 3, 4})));
    ASSERT_TRUE(zo::exiftool::write_tags(valid, {{"InteropIndex", "R98"}, {"ExifVersion", "0232"},
                                                 {"GPSLatitude", "48.5"}, {"Artist", "Ann Example"}}));
    const QString loop = QDir(session.folder()).filePath(QStringLiteral("loop.tif"));
    ASSERT_TRUE(zo_test::write_bytes(loop, zo_test::tiff_interop_loop(4, 4)));

    const exif_tag_map before = zo::exiftool::read_tags(valid, false, false);
    EXPECT_EQ(value_of(before, "InteropIndex"), "R98 - DCF basic file (sRGB)");
    EXPECT_EQ(value_of(before, "GPSLatitude"), "48 deg 30' 0.00\"");
    EXPECT_EQ(value_of(before, "Artist"), "Ann Example");
    const std::vector<qint64> process = zo_exif_test::child_processes();
    ASSERT_EQ(process.size(), 1u);

    message_capture capture;
    EXPECT_TRUE(zo::exiftool::read_tags(loop, false, false).empty());
    EXPECT_TRUE(zo::exiftool::read_selected_tags(loop, {QStringLiteral("FileType")}).empty());
    EXPECT_EQ(capture.count_containing(
                  QStringLiteral("Not sent to exiftool: its directories point back at each other ('%1')").arg(loop)),
              2);
    EXPECT_EQ(capture.count_containing(QStringLiteral("ran out of")), 0);

    EXPECT_EQ(without_access_date(zo::exiftool::read_tags(valid, false, false)), without_access_date(before));
    EXPECT_EQ(zo_exif_test::child_processes(), process);
    EXPECT_LT(exiftool_peak_bytes(), quint64(128) << 20);
}

// Pages that share one EXIF directory make ExifTool read it once a page: 2000 of them take it a
// few seconds, well within the time-out, so the walk lets the file through and its tags are read.
TEST(exiftool_real, a_tiff_of_many_pages_sharing_an_exif_directory_is_read_with_its_tags)
{
    bridge_session session;
    const QString file = QDir(session.folder()).filePath(QStringLiteral("pages.tif"));
    ASSERT_TRUE(zo_test::write_bytes(file, zo_test::tiff_pages_sharing_exif(2000)));

    message_capture capture;
    const exif_tag_map tags = zo::exiftool::read_tags(file, false, false);
    EXPECT_EQ(value_of(tags, "FileType"), "TIFF");
    EXPECT_EQ(value_of(tags, "DateTimeOriginal"), "2024:05:06 07:08:09");
    EXPECT_EQ(value_of(tags, "ISO"), "400");
    EXPECT_EQ(capture.count_containing(QStringLiteral("Not sent to exiftool")), 0);
}

// Every ExifTool process the bridge starts, restarted ones too, has its heap capped; ordinary
// reads and writes go on under the cap.
TEST(exiftool_real, the_process_runs_with_its_memory_capped)
{
    bridge_session session;
    const QString file = make_jpeg(session.folder(), QStringLiteral("capped.jpg"));
    const auto data_limit = [] {
        const std::vector<qint64> children = zo_exif_test::child_processes();
        if (children.size() != 1)
            return std::string("no single child");
        QFile limits(QStringLiteral("/proc/%1/limits").arg(children.front()));
        if (!limits.open(QIODevice::ReadOnly))
            return std::string("unreadable");
        for (const QByteArray& line : limits.readAll().split('\n')) {
            if (line.startsWith("Max data size"))
                return line.mid(26).simplified().toStdString();
        }
        return std::string("no data line");
    };
    const std::string capped = "536870912 536870912 bytes";

    ASSERT_TRUE(zo::exiftool::write_tags(file, {{"Artist", "Ann Example"}}));
    EXPECT_EQ(data_limit(), capped);
    ASSERT_GT(zo_exif_test::kill_only_child(), 0);
    EXPECT_EQ(value_of(zo::exiftool::read_tags(file, false, false), "Artist"), "Ann Example");
    EXPECT_EQ(data_limit(), capped);
}

} // namespace
