// A load with make_room, the window's road: the checks that refuse a file before it is decoded
// run once, off the calling thread, whose events go on; only a file they pass makes room, on the
// calling thread, before the decode.

#include "zo/io/image_freeimage.h"
#include "zo/io/image_load.h"

#include "support/image_load_fixtures.h"
#include "support/raw_dng_fixture.h"
#include "support/size_bomb_fixtures.h"
#include "support/stream_capture.h"

#include <QDir>
#include <QObject>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdint>
#include <thread>
#include <vector>

namespace {

TEST(load_making_room, the_checks_run_once_and_only_a_file_they_pass_makes_room_first)
{
    QTemporaryDir dir;
    const auto file = [&dir](const char* name, const QByteArray& bytes) {
        const QString path = QDir(dir.path()).filePath(QString::fromLatin1(name));
        EXPECT_TRUE(zo_test::write_bytes(path, bytes));
        return path;
    };
    const QString png = zo_test::write_pattern_png(dir.path(), QStringLiteral("pattern.png"), 6, 4);
    const QString claim = file("claim.png", zo_test::file_claiming(QStringLiteral("png"), 20000, 20000));
    const std::vector<quint16> grey(40 * 30, 0x8000);
    const QByteArray tiff = zo_test::tiff_grey16(40, 30, false, grey);
    // Half a row short: within the byte bound, the decoder then misses pixels.
    const QString cut = file("cut.tif", tiff.left(tiff.size() - 40));
    const QString raw = zo_test::write_raw_dng(dir.path(), QStringLiteral("scan.dng"));

    struct row {
        const char* name;
        QString path;
        bool with_room;
        bool loads;
        int checks;      // runs of the header checks
        bool room_made;
    };
    const row rows[] = {
        {"valid, making room", png, true, true, 1, true},
        {"valid, the plain road", png, false, true, 1, false},
        {"refused by its header", claim, true, false, 1, false},
        {"passed, then its decode fails", cut, true, false, 1, true},
        // Identified and bounded in the decoder process.
        {"camera raw", raw, true, true, 0, true},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        const zo_test::stdout_capture quiet;
        zo::image_freeimage image;
        int made = 0;
        std::thread::id made_on;
        std::uint64_t checks_by_then = 0;
        if (r.with_room) {
            image.make_room = [&] {
                ++made;
                made_on = std::this_thread::get_id();
                checks_by_then = zo::load_steps::header_check_count();
            };
        }
        const std::uint64_t before = zo::load_steps::header_check_count();
        image.load(r.path, exif_tag_map());
        EXPECT_EQ(image.is_valid(), r.loads);
        EXPECT_EQ(zo::load_steps::header_check_count() - before, static_cast<std::uint64_t>(r.checks));
        EXPECT_EQ(made, r.room_made ? 1 : 0);
        if (made) {
            EXPECT_EQ(made_on, std::this_thread::get_id());
            EXPECT_EQ(checks_by_then - before, static_cast<std::uint64_t>(r.checks));
        }
    }
}

// A timer queued before the load fires before the room is made: while the checks ran. The file's
// 65,536 strips make them last a few milliseconds.
TEST(load_making_room, the_calling_threads_events_go_on_while_the_checks_run)
{
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath(QStringLiteral("strips.tif"));
    ASSERT_TRUE(zo_test::write_bytes(path, zo_test::tiff_of_many_lzw_strips()));
    const zo_test::stdout_capture quiet;

    for (const bool with_room : {true, false}) {
        SCOPED_TRACE(with_room ? "making room" : "the plain road");
        bool fired = false;
        bool fired_before_room = false;
        QObject context;
        QTimer::singleShot(0, &context, [&fired] { fired = true; });
        zo::image_freeimage image;
        if (with_room)
            image.make_room = [&] { fired_before_room = fired; };
        image.load(path, exif_tag_map());
        ASSERT_TRUE(image.is_valid());
        EXPECT_EQ(image.height(), 65536);
        // The plain road handles no events.
        EXPECT_EQ(fired, with_room);
        EXPECT_EQ(fired_before_room, with_room);
    }
}

} // namespace
