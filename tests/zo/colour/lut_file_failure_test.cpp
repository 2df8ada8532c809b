// Every LUT file writer reports a failed open, write, flush or commit as false, never as written,
// and leaves no partial file under the target name. Tests run as root, where a read-only folder
// does not fail: the targets below fail for root too.

#include "zo/colour/lut_icc_writer.h"
#include "zo/colour/lut_rgba.h"
#include "zo/colour/lut_text_writers.h"

#include "lut_test_util.h"
#include "support/file_size_limit.h"

#include <QDir>
#include <QDirIterator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct writer_row {
    const char* name;
    const char* suffix;
    bool (*write)(const zo::lut_rgba&, const QString&);
};

// The lambdas bring the writers to one signature by fixing the extra arguments. They must capture
// nothing, or they would not convert to the plain function pointer in the row.
const writer_row writers[] = {
    {"cube", ".cube", [](const zo::lut_rgba& t, const QString& p) { return zo::save_as_cube(t, p, 32, "", ""); }},
    {"mga", ".mga",
     [](const zo::lut_rgba& t, const QString& p) {
         std::string title;
         return zo::save_as_mga(t, p, "", "", title);
     }},
    {"3dl", ".3dl", [](const zo::lut_rgba& t, const QString& p) { return zo::save_as_3dl(t, p, "", ""); }},
    {"icc", ".icc", [](const zo::lut_rgba& t, const QString& p) { return zo::save_as_icc(t, p); }},
};

QStringList listing(const QString& dir)
{
    // Hidden and system entries and subfolders count too, so a temporary file under an unexpected
    // name still shows up. The iterator promises no order, hence the sort before lists are
    // compared.
    QStringList all;
    QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext())
        all << it.next();
    all.sort();
    return all;
}

TEST(lut_file_failure, a_target_that_cannot_be_opened_gives_false_and_no_file)
{
    const zo::lut_rgba t = lut_test::ramp_table(17);
    for (const writer_row& w : writers) {
        SCOPED_TRACE(w.name);
        QTemporaryDir dir;
        QFile regular(dir.filePath("regular"));
        // A regular file used as a folder in a path makes the open fail for root as well, since no
        // permission is involved.
        ASSERT_TRUE(regular.open(QIODevice::WriteOnly) && regular.write("kept") == 4);
        regular.close();
        // A folder with exactly the target's name, such as folder.cube, so the third target exists
        // but cannot be opened as a file.
        ASSERT_TRUE(QDir(dir.path()).mkdir(QString("folder") + w.suffix));
        const QStringList before = listing(dir.path());

        struct target_row {
            const char* name;
            QString path;
        };
        for (const target_row& target : {target_row{"under a regular file", dir.filePath("regular/t") + w.suffix},
                                         target_row{"in a missing folder", dir.filePath("missing/t") + w.suffix},
                                         target_row{"a directory", dir.filePath("folder") + w.suffix}}) {
            SCOPED_TRACE(target.name);
            // A new capture for each target, so the count of one below belongs to this write
            // alone.
            lut_test::warning_capture log;
            EXPECT_FALSE(w.write(t, target.path));
            // This must stop the test on failure, because the next checks index the first warning.
            ASSERT_EQ(log.warnings().size(), 1);
            EXPECT_TRUE(log.warnings()[0].startsWith("bool zo::save_as_")) << log.warnings()[0].toStdString();
            EXPECT_TRUE(log.warnings()[0].contains(QStringLiteral(" Failed to open ") + (w.suffix == QString(".icc") ? "ICC profile file " : "LUT file ")
                                                   + target.path + ": "))
                << log.warnings()[0].toStdString();
            EXPECT_EQ(listing(dir.path()), before);
        }
        // The listing compares names only, so the content of the file used as a folder is checked
        // separately.
        EXPECT_EQ(lut_test::read_file(regular.fileName()), "kept");
    }
}

TEST(lut_file_failure, a_write_that_fails_midway_gives_false_and_keeps_the_old_file)
{
    const zo::lut_rgba t = lut_test::ramp_table(17);
    for (const writer_row& w : writers) {
        SCOPED_TRACE(w.name);
        QTemporaryDir dir;
        const QString path = dir.filePath(QString("t") + w.suffix);
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly) && old.write("previous table") == 14);
        old.close();
        const QStringList before = listing(dir.path());

        lut_test::warning_capture log;
        bool written = true;
        {
            // The limit ends with this block, before the checks and the second write, which needs
            // to go past 512 bytes. The 14 bytes of the old file stay well below it.
            zo_test::file_size_limit limit(512);       // every format is larger
            ASSERT_TRUE(limit.ok());
            written = w.write(t, path);
        }
        EXPECT_FALSE(written);
        ASSERT_EQ(log.warnings().size(), 1);
        const QString& warning = log.warnings()[0];
        // Buffering decides which step first meets the limit, so a failure in any of the three is
        // accepted, but each message must name the target.
        EXPECT_TRUE(warning.contains(" Failed to write to " + path) || warning.contains(" Failed to flush " + path)
                    || warning.contains(" Failed to commit " + path))
            << warning.toStdString();
        EXPECT_EQ(lut_test::read_file(path), "previous table");
        EXPECT_EQ(listing(dir.path()), before);        // no temporary file left behind

        // Without the limit the same call replaces the file.
        EXPECT_TRUE(w.write(t, path));
        // This confirms the premise of the first half: a complete file really is larger than the
        // limit.
        EXPECT_GT(QFileInfo(path).size(), 512);
        // The target was already in the first listing, so a correct replacement leaves the list of
        // names unchanged.
        EXPECT_EQ(listing(dir.path()), before);
    }
}

} // namespace
