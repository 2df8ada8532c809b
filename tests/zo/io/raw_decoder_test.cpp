// The camera raw road through the raw decoder process: which files reach it, the size rule on
// what LibRaw identifies, and faults of the decoder (LibRaw's real overflow on a Hasselblad
// model, and faults the decoder plays on request) that end as refused files while this process
// goes on; and the same faults of the image readers that run in that process. That the pixels
// are those of the loader run in-process is raw_plugin_test's.

#include "zo/io/raw_decoder.h"

#include "zo/admission/decode_limit.h"
#include "zo/image/image_crossbreed.h"
#include "zo/image/image_unified.h"
#include "zo/io/image_freeimage.h"
#include "zo/io/image_libraries.h"
#include "support/image_load_fixtures.h"
#include "support/message_capture.h"
#include "support/process_runner.h"
#include "support/raw_dng_fixture.h"
#include "support/stream_capture.h"

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <FreeImage.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

class raw_decoder : public ::testing::Test {
protected:
    void SetUp() override { zo::init_image_libraries(); }
    void TearDown() override
    {
        zo::set_raw_decoder_fault_for_tests(QString());
        zo::set_raw_decoder_time_limits_for_tests(0, 0);
        zo::set_max_decoded_bytes(0);
    }
    QString write(const QString& name, const QByteArray& bytes) const
    {
        const QString path = QDir(dir.path()).filePath(name);
        EXPECT_TRUE(zo_test::write_bytes(path, bytes));
        return path;
    }
    // The small DNG still loads: whatever happened before, the road is open.
    void expect_a_raw_still_loads() const
    {
        const QString file = write(QStringLiteral("still.dng"), zo_test::raw_dng_bytes());
        zo_test::stdout_capture out;
        const zo::image_freeimage image(file, exif_tag_map());
        EXPECT_TRUE(image.is_valid());
        EXPECT_TRUE(image.decoded_camera_raw);
    }
    QTemporaryDir dir;
};

struct load_result {
    bool valid = false;
    bool raw = false;
    std::uint64_t decoder_runs = 0;
    QStringList warnings;
    std::string err;
};

load_result load(const QString& file)
{
    const std::uint64_t before = zo::raw_decoder_runs();
    zo_test::message_capture messages;
    zo_test::stdout_capture out;
    zo_test::image_stderr_capture err;
    const zo::image_freeimage image(file, exif_tag_map());
    load_result result;
    result.valid = image.is_valid();
    result.raw = image.decoded_camera_raw;
    result.decoder_runs = zo::raw_decoder_runs() - before;
    result.warnings = messages.messages();
    result.err = err.text();
    return result;
}

// What the load probe reports of one load: whether the store holds pixels, its peak, the size of
// the bitmap, whether the raw decoder decoded it, and its decoder's peak.
struct probe_result {
    bool finished = false;
    int holds = 0;
    long peak_kib = 0;
    int width = 0;
    int height = 0;
    int raw = 0;
    long decoder_peak_kib = 0;
    QByteArray err;
};

probe_result read_probe(const zo_test::process_result& run)
{
    probe_result result;
    const QList<QByteArray> lines = run.out.trimmed().split('\n');
    result.finished = run.finished && run.status == QProcess::NormalExit && run.exit_code == 0
        && std::sscanf(lines.last().constData(), "%d %ld %d %d %d %ld", &result.holds, &result.peak_kib, &result.width,
                       &result.height, &result.raw, &result.decoder_peak_kib) == 6;
    result.err = run.err;
    return result;
}

probe_result probe(const QString& file)
{
    return read_probe(zo_test::run_process(QStringLiteral(ZO_LOAD_PROBE), {QStringLiteral("freeimage"), file},
                                           QProcessEnvironment::systemEnvironment(), 20000));
}

zo::raw_decode_result decode_bytes(QByteArray bytes, int flags = 0x140)
{
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return {};
    return zo::decode_raw_contained(buffer, flags, QStringLiteral("the DNG"), "test");
}

// The bitmap's rows, bottom first, as one block; empty without a bitmap. Unloads it.
QByteArray take_pixels(zo::raw_decode_result result)
{
    QByteArray rows;
    if (!result.bitmap)
        return rows;
    for (unsigned y = 0; y < FreeImage_GetHeight(result.bitmap); ++y)
        rows.append(reinterpret_cast<const char*>(FreeImage_GetScanLine(result.bitmap, int(y))),
                    int(FreeImage_GetLine(result.bitmap)));
    FreeImage_Unload(result.bitmap);
    return rows;
}

// Sets an environment variable while it lives.
class environment_guard {
public:
    explicit environment_guard(const char* name) : name_(name), had_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name)) {}
    ~environment_guard()
    {
        if (had_)
            qputenv(name_, old_);
        else
            qunsetenv(name_);
    }
    void set(const QByteArray& value) const { qputenv(name_, value); }

private:
    const char* name_;
    bool had_;
    QByteArray old_;
};

TEST_F(raw_decoder, is_found_and_only_files_taken_for_camera_raw_reach_it)
{
    ASSERT_FALSE(zo::raw_decoder_path().isEmpty());
    const QByteArray dng = zo_test::raw_dng_bytes();
    const QByteArray png = zo_test::read_bytes(zo_test::write_pattern_png(dir.path(), QStringLiteral("p.png"), 4, 4));
    const QByteArray tiff = zo_test::tiff_grey16(3, 1, false, {0x1000, 0x8000, 0xF000});
    struct row {
        const char* name;
        const char* file;
        QByteArray bytes;
        int runs;
        bool raw;
    };
    const row rows[] = {
        {"a DNG under a raw name", "scan.dng", dng, 1, true},
        {"a DNG under another raw name", "scan.NEF", dng, 1, true},
        {"a DNG under a TIFF name: its tags say camera raw", "scan.tif", dng, 1, true},
        {"a DNG under a JPEG name", "scan.jpg", dng, 1, true},
        {"a DNG without a suffix", "scan", dng, 1, true},
        {"a plain TIFF under its own name goes to the TIFF reader alone", "plain.tif", tiff, 0, false},
        {"a plain TIFF without a suffix", "plain", tiff, 0, false},
        {"a PNG under a raw name goes to the PNG reader alone", "scan.nef", png, 0, false},
        {"a plain TIFF under a raw name is offered to LibRaw, then read as TIFF", "scan.3fr", tiff, 1, false},
        {"bytes no reader claims are offered to LibRaw", "notes.xyz", QByteArray("words, not an image\n").repeated(10), 1, false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        const load_result result = load(write(QString::fromLatin1(r.file), r.bytes));
        EXPECT_EQ(result.decoder_runs, std::uint64_t(r.runs));
        EXPECT_EQ(result.raw, r.raw);
        if (r.raw) {
            EXPECT_TRUE(result.valid);
        }
    }
    // The plain TIFF and the PNG load with their own readers after all.
    EXPECT_TRUE(load(write(QStringLiteral("plain.nef"), tiff)).valid);
    EXPECT_TRUE(load(write(QStringLiteral("picture.nef"), png)).valid);

    // FreeImage's own RAW plug-in no longer claims a TIFF-signed raw file (its signature test ran
    // LibRaw in this process).
    FIMEMORY* memory = FreeImage_OpenMemory(reinterpret_cast<BYTE*>(const_cast<char*>(dng.constData())), DWORD(dng.size()));
    EXPECT_EQ(FreeImage_GetFileTypeFromMemory(memory, 0), FIF_TIFF);
    FreeImage_CloseMemory(memory);
}

// The pixels of a load, row by row, for comparing two loads.
QByteArray pixels_of(const zo::image_freeimage& image)
{
    QByteArray bytes;
    const int row = image.width() * image.bytes_per_pixel();
    for (int y = 0; y < image.height(); ++y)
        bytes.append(reinterpret_cast<const char*>(image.scanline(y)), row);
    return bytes;
}

// A camera raw is known by its tags whatever its name, from a path and from memory, and is
// developed to the pixels it gets as .dng; plain TIFFs that other programs write (pages, tiles,
// EXIF) never reach the decoder under a TIFF name or none.
TEST_F(raw_decoder, camera_raws_are_known_by_their_tags_and_plain_tiffs_are_not)
{
    zo_test::stdout_capture out;
    zo_test::image_stderr_capture err;
    zo_test::raw_dng_options sub_directory;
    sub_directory.bitmap_preview = QSize(8, 6); // the sensor data in a sub-directory, as cameras write
    for (const zo_test::raw_dng_options& options : {zo_test::raw_dng_options(), sub_directory}) {
        const QByteArray dng = zo_test::raw_dng_bytes(options);
        const zo::image_freeimage reference(write(QStringLiteral("reference.dng"), dng), exif_tag_map());
        ASSERT_TRUE(reference.decoded_camera_raw);
        for (const char* name : {"renamed.tif", "renamed.TIFF", "renamed"}) {
            SCOPED_TRACE(name);
            const zo::image_freeimage image(write(QString::fromLatin1(name), dng), exif_tag_map());
            EXPECT_TRUE(image.decoded_camera_raw);
            EXPECT_EQ(image.width(), reference.width());
            EXPECT_EQ(image.height(), reference.height());
            EXPECT_TRUE(pixels_of(image) == pixels_of(reference));
        }
        zo::image_freeimage from_memory;
        from_memory.loadFromData(dng, exif_tag_map());
        EXPECT_TRUE(from_memory.decoded_camera_raw);
        EXPECT_TRUE(pixels_of(from_memory) == pixels_of(reference));
    }

    const QString png = zo_test::write_pattern_png(dir.path(), QStringLiteral("pattern.png"), 40, 24);
    const QString pages = zo_test::magick(png, {png, png}, QDir(dir.path()).filePath(QStringLiteral("pages.tif")));
    const QString tiles = zo_test::magick(png, {QStringLiteral("-define"), QStringLiteral("tiff:tile-geometry=16x16")},
                                          QDir(dir.path()).filePath(QStringLiteral("tiles.tif")));
    const QString exif = zo_test::magick(png, {}, QDir(dir.path()).filePath(QStringLiteral("exif.tif")));
    ASSERT_FALSE(pages.isEmpty() || tiles.isEmpty() || exif.isEmpty());
    ASSERT_TRUE(zo_test::exiftool_write(exif, {QStringLiteral("-Make=Zoze"), QStringLiteral("-ExposureTime=1/125"),
                                               QStringLiteral("-FNumber=8")}));
    for (const QString& file : {pages, tiles, exif}) {
        for (const QString& name : {QFileInfo(file).fileName(), QFileInfo(file).completeBaseName()}) {
            SCOPED_TRACE(name.toStdString());
            const load_result result = load(write(name, zo_test::read_bytes(file)));
            EXPECT_EQ(result.decoder_runs, 0u);
            EXPECT_TRUE(result.valid);
            EXPECT_FALSE(result.raw);
        }
    }
}

// LibRaw 0.20 writes past its camera model while it identifies this file and glibc aborts the
// process. Under any name the decoder meets it (its colour filter array says camera raw) and the
// file is refused; this process goes on.
TEST_F(raw_decoder, libraw_s_overflow_on_a_hasselblad_model_ends_the_decoder_only)
{
    const QByteArray hostile = zo_test::hasselblad_model_overflow();
    struct row {
        const char* file;
        int runs;
    };
    for (const row& r : {row {"scan.3fr", 1}, row {"scan.nef", 1}, row {"scan.tif", 1}, row {"scan.jpg", 1}, row {"scan.png", 1}}) {
        SCOPED_TRACE(r.file);
        const load_result result = load(write(QString::fromLatin1(r.file), hostile));
        EXPECT_FALSE(result.valid);
        EXPECT_EQ(result.decoder_runs, std::uint64_t(r.runs));
        if (r.runs == 1) {
            EXPECT_TRUE(result.warnings.join('\n').contains("the raw decoder ended by signal 6")) << result.warnings.join('\n').toStdString();
            EXPECT_NE(result.err.find("buffer overflow detected"), std::string::npos) << result.err;
        }
    }
    expect_a_raw_still_loads();
}

// The sizes LibRaw identifies meet the size rule before anything is unpacked: a header of
// 60000 x 60000 pixels and no data is refused at once with the rule's warning.
TEST_F(raw_decoder, a_size_beyond_the_rule_is_refused_from_what_libraw_identifies)
{
    zo::set_max_decoded_bytes(std::uint64_t(64) << 20);
    const load_result result = load(write(QStringLiteral("huge.3fr"), zo_test::raw_tiff_header(60000, 60000, "Hasselblad", "Q", "Q")));
    EXPECT_FALSE(result.valid);
    EXPECT_EQ(result.decoder_runs, 1u);
    ASSERT_EQ(result.warnings.filter("refuses to load").size(), 1) << result.warnings.join('\n').toStdString();
    EXPECT_TRUE(result.warnings.filter("refuses to load").first().contains("60000 x 60000"));
    // The small raw fits the same rule.
    expect_a_raw_still_loads();
}

// Both files through the image store in a process of their own, as the program loads them:
// the process ends normally, holds no pixels, and takes little more memory than for a small
// raw (from memory too: their tags say camera raw).
TEST_F(raw_decoder, hostile_raw_files_end_the_load_at_once_with_little_memory)
{
    const QString small = write(QStringLiteral("small.dng"), zo_test::raw_dng_bytes());
    const QString overflow = write(QStringLiteral("overflow.3fr"), zo_test::hasselblad_model_overflow());
    const QString huge = write(QStringLiteral("huge.dng"), zo_test::raw_tiff_header(60000, 60000, "Hasselblad", "Q", "Q"));
    const auto probe = [](const char* store, const QString& file, bool& holds, long& peak_kib) {
        const zo_test::process_result run = zo_test::run_process(
            QStringLiteral(ZO_LOAD_PROBE), {QString::fromLatin1(store), file}, QProcessEnvironment::systemEnvironment(), 20000);
        int pixels = 0;
        const QList<QByteArray> lines = run.out.trimmed().split('\n');
        const bool ok = run.finished && run.status == QProcess::NormalExit && run.exit_code == 0
            && std::sscanf(lines.last().constData(), "%d %ld", &pixels, &peak_kib) == 2;
        holds = pixels == 1;
        return ok;
    };
    for (const char* store : {"freeimage", "freeimage-memory"}) {
        SCOPED_TRACE(store);
        bool holds = false;
        long baseline_kib = 0;
        ASSERT_TRUE(probe(store, small, holds, baseline_kib));
        EXPECT_TRUE(holds);
        for (const QString& file : {overflow, huge}) {
            SCOPED_TRACE(file.toStdString());
            long peak_kib = 0;
            ASSERT_TRUE(probe(store, file, holds, peak_kib));
            EXPECT_FALSE(holds);
            EXPECT_LT(peak_kib, baseline_kib + 64 * 1024);
        }
    }
}

probe_result run_probe(const QString& program, const char* store, const QString& file,
                       const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment())
{
    return read_probe(zo_test::run_process(program, {QString::fromLatin1(store), file}, environment, 30000));
}

// Installed into another prefix than the configured one, or staged into a DESTDIR, a program
// finds the decoder from its own folder. A decoder that can't be started refuses a raw file with
// the cause, never lets the TIFF reader show its sensor data; a plain TIFF, and a file that only
// its name names, still load.
TEST_F(raw_decoder, is_found_from_the_program_s_own_folder_wherever_it_is_installed)
{
    const QString dng = write(QStringLiteral("scan.dng"), zo_test::raw_dng_bytes());
    const QString renamed = write(QStringLiteral("scan.tif"), zo_test::raw_dng_bytes());
    const QString tiff = write(QStringLiteral("plain.tif"), zo_test::tiff_grey16(3, 1, false, {0x1000, 0x8000, 0xF000}));
    // No signature names a WBMP: it is offered to LibRaw first, then read by its name.
    const QString wbmp = zo_test::magick(zo_test::write_pattern_png(dir.path(), QStringLiteral("p.png"), 8, 8), {},
                                         QDir(dir.path()).filePath(QStringLiteral("plain.wbmp")));
    ASSERT_FALSE(wbmp.isEmpty());
    int developed_width = 0;
    int developed_height = 0;
    {
        zo_test::stdout_capture out;
        const zo::image_freeimage reference(dng, exif_tag_map());
        ASSERT_TRUE(reference.decoded_camera_raw);
        developed_width = reference.width();
        developed_height = reference.height();
    }
    // Only the decoder and the probe: the test needs no more of the build.
    const auto install = [](const QString& prefix, const QString& destdir) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        if (!destdir.isEmpty())
            environment.insert(QStringLiteral("DESTDIR"), destdir);
        for (const char* component : {"raw_decoder", "zo_test_probe"}) {
            QStringList arguments {QStringLiteral("--install"), QStringLiteral(ZO_BUILD_DIR), QStringLiteral("--component"),
                                   QString::fromLatin1(component)};
            if (!prefix.isEmpty())
                arguments << QStringLiteral("--prefix") << prefix;
            const zo_test::process_result run = zo_test::run_process(QStringLiteral(ZO_CMAKE_COMMAND), arguments, environment, 60000);
            if (!run.finished || run.exit_code != 0) {
                ADD_FAILURE() << run.out.toStdString() << run.err.toStdString();
                return false;
            }
        }
        return true;
    };
    const QString prefix = QDir(dir.path()).filePath(QStringLiteral("opt/x"));
    const QString stage = QDir(dir.path()).filePath(QStringLiteral("stage"));
    ASSERT_TRUE(install(prefix, QString()));
    ASSERT_TRUE(install(QString(), stage));
    const QString installed = prefix + QStringLiteral("/" ZO_INSTALL_BINDIR "/zo_load_probe");
    const QString staged = stage + QStringLiteral(ZO_INSTALL_FULL_BINDIR "/zo_load_probe");
    for (const QString& program : {installed, staged}) {
        for (const QString& file : {dng, renamed}) {
            SCOPED_TRACE((program + QLatin1Char(' ') + file).toStdString());
            const probe_result result = run_probe(program, "freeimage", file);
            ASSERT_TRUE(result.finished) << result.err.toStdString();
            EXPECT_EQ(result.holds, 1);
            EXPECT_EQ(result.raw, 1) << result.err.toStdString();
            EXPECT_EQ(result.width, developed_width);
            EXPECT_EQ(result.height, developed_height);
        }
    }

    QDirIterator found(prefix, {QStringLiteral("zo-raw-decoder")}, QDir::Files, QDirIterator::Subdirectories);
    ASSERT_TRUE(found.hasNext());
    const QString decoder = found.next();
    const QString kept = decoder + QStringLiteral(".kept");
    ASSERT_TRUE(QFile::rename(decoder, kept));
    struct row {
        const char* cause;
        std::function<bool()> make;
    };
    const row rows[] = {
        {"is missing", [] { return true; }},
        {"is not an executable file",
         [&] { return QFile::copy(kept, decoder) && QFile::setPermissions(decoder, QFile::ReadOwner | QFile::WriteOwner); }},
        {"is a folder", [&] { return QDir().mkpath(decoder); }},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.cause);
        QFile::remove(decoder);
        QDir(decoder).removeRecursively();
        ASSERT_TRUE(r.make());
        for (const QString& file : {dng, renamed}) {
            const probe_result refused = run_probe(installed, "freeimage", file);
            ASSERT_TRUE(refused.finished) << refused.err.toStdString();
            EXPECT_EQ(refused.holds, 0);
            EXPECT_TRUE(refused.err.contains(r.cause)) << refused.err.toStdString();
            EXPECT_TRUE(refused.err.contains(QFile::encodeName(QFileInfo(decoder).fileName()))) << refused.err.toStdString();
        }
        // Every other reader runs in the decoder too: without it nothing is decoded, and the
        // warning says why.
        for (const QString& file : {tiff, wbmp}) {
            const probe_result refused = run_probe(installed, "freeimage", file);
            ASSERT_TRUE(refused.finished) << refused.err.toStdString();
            EXPECT_EQ(refused.holds, 0);
            EXPECT_TRUE(refused.err.contains(r.cause)) << refused.err.toStdString();
        }
    }
    // Put back, it decodes them again.
    QFile::remove(decoder);
    QDir(decoder).removeRecursively();
    ASSERT_TRUE(QFile::rename(kept, decoder));
    EXPECT_EQ(run_probe(installed, "freeimage", tiff).holds, 1);
    EXPECT_EQ(run_probe(installed, "freeimage", wbmp).holds, 1);
    EXPECT_EQ(run_probe(installed, "crossbreed", tiff).holds, 1);
}

// The decoder's reply is measured against what its header announces before the bitmap is
// allocated: a 6000 x 6000 header without rows costs the program nothing.
TEST_F(raw_decoder, a_reply_is_measured_before_its_bitmap_is_allocated)
{
    const QString file = write(QStringLiteral("rows.dng"), zo_test::raw_dng_bytes());
    const probe_result normal = run_probe(QStringLiteral(ZO_LOAD_PROBE), "freeimage", file);
    ASSERT_TRUE(normal.finished) << normal.err.toStdString();
    ASSERT_EQ(normal.holds, 1);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ZO_RAW_DECODER_FAULT"), QStringLiteral("no-rows"));
    const probe_result hostile = run_probe(QStringLiteral(ZO_LOAD_PROBE), "freeimage", file, environment);
    ASSERT_TRUE(hostile.finished) << hostile.err.toStdString();
    EXPECT_EQ(hostile.holds, 0);
    EXPECT_TRUE(hostile.err.contains("does not hold the rows it announces")) << hostile.err.toStdString();
    // The bitmap would have been 206 MiB.
    EXPECT_LT(hostile.peak_kib, normal.peak_kib + 64 * 1024);
}

// Whatever ends the decoder ends as a refused file with a warning, and the next raw loads.
TEST_F(raw_decoder, faults_of_the_decoder_end_as_refused_files)
{
    const QString file = write(QStringLiteral("fault.dng"), zo_test::raw_dng_bytes());
    struct row {
        const char* fault;
        const char* warning;
        int decode_ms; // the wait for the decode; 0 the program's own
    };
    const row rows[] = {
        {"abort", "the raw decoder ended by signal 6", 0},
#if defined(__SANITIZE_ADDRESS__)
        // AddressSanitizer's handler takes the signal, reports, and ends the decoder with code 1.
        {"segv", "the raw decoder ended with exit code 1", 0},
#else
        {"segv", "the raw decoder ended by signal 11", 0},
#endif
        {"loop", "the raw decoder did not finish it within 2 s", 2000},
#if !defined(__SANITIZE_ADDRESS__)
        // Its address space is limited; under AddressSanitizer it is not (the shadow memory).
        {"allocate", "the raw decoder ended by signal 6", 0},
#endif
        {"bad-reply", "the raw decoder's reply does not hold the rows it announces", 0},
        // The answer to a decoder that is gone must not raise SIGPIPE here.
        {"vanish", "the raw decoder could not be followed", 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.fault);
        zo::set_raw_decoder_fault_for_tests(QString::fromLatin1(r.fault));
        zo::set_raw_decoder_time_limits_for_tests(0, r.decode_ms);
        const load_result result = load(file);
        EXPECT_FALSE(result.valid);
        EXPECT_EQ(result.decoder_runs, 1u);
        EXPECT_EQ(result.warnings.filter(r.warning).size(), 1) << result.warnings.join('\n').toStdString();
        zo::set_raw_decoder_fault_for_tests(QString());
        zo::set_raw_decoder_time_limits_for_tests(0, 0);
        expect_a_raw_still_loads();
    }
}

// A decoder whose first record is none is refused at once, and the wait for its end takes only
// its own: another child of this process that ends meanwhile keeps its exit status for its owner.
TEST_F(raw_decoder, a_record_that_is_none_ends_the_decoder_and_no_other_child)
{
    const QString file = write(QStringLiteral("record.dng"), zo_test::raw_dng_bytes());
    const pid_t other = ::fork();
    ASSERT_GE(other, 0);
    if (other == 0) {
        ::usleep(200 * 1000);
        ::_exit(7);
    }
    zo::set_raw_decoder_fault_for_tests(QStringLiteral("bad-record"));
    zo::set_raw_decoder_time_limits_for_tests(3000, 0);
    const load_result result = load(file);
    zo::set_raw_decoder_fault_for_tests(QString());
    zo::set_raw_decoder_time_limits_for_tests(0, 0);
    int status = 0;
    EXPECT_EQ(::waitpid(other, &status, 0), other);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 7);
    EXPECT_FALSE(result.valid);
    EXPECT_EQ(result.warnings.filter("the raw decoder's identification record is not one").size(), 1)
        << result.warnings.join('\n').toStdString();
    expect_a_raw_still_loads();
}

// Bytes in memory go to the decoder through a memory file; not-raw bytes say so.
TEST_F(raw_decoder, decodes_bytes_in_memory_and_tells_bytes_it_cannot_identify)
{
    QByteArray dng = zo_test::raw_dng_bytes();
    QBuffer buffer(&dng);
    ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
    zo_test::image_stderr_capture err;
    zo::raw_decode_result result = zo::decode_raw_contained(buffer, 0x140, QStringLiteral("dng"), "test");
    ASSERT_EQ(result.outcome, zo::raw_decode_outcome::decoded);
    ASSERT_TRUE(result.bitmap);
    EXPECT_EQ(FreeImage_GetImageType(result.bitmap), FIT_RGB16);
    FreeImage_Unload(result.bitmap);

    QByteArray words("not a raw file at all\n");
    QBuffer other(&words);
    ASSERT_TRUE(other.open(QIODevice::ReadOnly));
    result = zo::decode_raw_contained(other, 0x140, QStringLiteral("words"), "test");
    EXPECT_EQ(result.outcome, zo::raw_decode_outcome::not_raw);
    EXPECT_FALSE(result.bitmap);
    // LibRaw's message came through this process's standard error.
    EXPECT_NE(err.text().find("LibRaw : failed to open input stream (unknown format)"), std::string::npos) << err.text();
}

// LibRaw runs on an OpenMP thread per hardware thread unless OMP_NUM_THREADS says otherwise, and
// each takes a stack and a tile buffer of megabytes: the decoder's limits count them. A small
// raw, whose own budget is the smallest, decodes with any count, to the same pixels; past some
// 500 threads LibRaw's table of its allocations overflowed in its noise reduction.
TEST_F(raw_decoder, decodes_with_any_number_of_openmp_threads)
{
    const environment_guard threads("OMP_NUM_THREADS");
    const QByteArray dng = zo_test::raw_dng_bytes();
    QByteArray first;
    for (const char* count : {"1", "64", "128", "256", "512", "4096"}) {
        SCOPED_TRACE(count);
        threads.set(count);
        zo_test::message_capture messages;
        zo_test::image_stderr_capture err;
        const QByteArray pixels = take_pixels(decode_bytes(dng));
        ASSERT_FALSE(pixels.isEmpty()) << messages.messages().join('\n').toStdString() << err.text();
        if (first.isEmpty())
            first = pixels;
        EXPECT_TRUE(pixels == first);
    }
}

// A container's first process, or a program started by `unshare --pid --fork`, is process 1 of
// its pid namespace: its decoder's parent is process 1, and alive.
TEST_F(raw_decoder, decodes_under_a_program_that_is_process_1_of_its_pid_namespace)
{
    const QString file = write(QStringLiteral("first.dng"), zo_test::raw_dng_bytes());
    const zo_test::process_result run = zo_test::run_process(
        QStringLiteral("unshare"), {"--pid", "--fork", "--mount-proc", QStringLiteral(ZO_LOAD_PROBE), "freeimage", file},
        QProcessEnvironment::systemEnvironment(), 30000);
    if (run.err.startsWith("unshare:"))
        GTEST_SKIP() << "no pid namespace here: " << run.err.toStdString();
    const probe_result result = read_probe(run);
    ASSERT_TRUE(result.finished) << run.out.toStdString() << run.err.toStdString();
    EXPECT_TRUE(result.holds) << run.err.toStdString();
}

// The state letter and the parent of a process ('\0' when it is gone) from /proc/<pid>/stat.
char process_state(pid_t pid, pid_t* parent = nullptr, QByteArray* name = nullptr)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return '\0';
    const QByteArray text = stat.readAll();
    const int open = text.indexOf('(');
    const int close = text.lastIndexOf(')');
    if (open < 0 || close < open || close + 4 >= text.size())
        return '\0';
    if (name)
        *name = text.mid(open + 1, close - open - 1);
    if (parent)
        *parent = static_cast<pid_t>(text.mid(close + 4).split(' ').value(0).toInt());
    return text.at(close + 2);
}

// The decoder of a process, or 0.
pid_t decoder_of(pid_t program)
{
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const pid_t pid = static_cast<pid_t>(entry.toInt(&number));
        pid_t parent = 0;
        QByteArray name;
        if (number && process_state(pid, &parent, &name) != '\0' && parent == program && name == "zo-raw-decoder")
            return pid;
    }
    return 0;
}

// The resident memory of a process in KiB, or 0.
long resident_kib(pid_t pid)
{
    QFile statm(QStringLiteral("/proc/%1/statm").arg(pid));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    return statm.readAll().split(' ').value(1).toLong() * (sysconf(_SC_PAGESIZE) / 1024);
}

// The decoder must not outlive the program that waits for it: when the program is killed midway
// through a decode of seconds, the decoder ends at once too.
TEST_F(raw_decoder, the_decoder_ends_with_the_program)
{
    zo_test::raw_dng_options options;
    options.width = 4000;
    options.height = 3000;
    const QString file = write(QStringLiteral("long.dng"), zo_test::raw_dng_bytes(options));
    QProcess program;
    program.start(QStringLiteral(ZO_LOAD_PROBE), {QStringLiteral("freeimage"), file});
    ASSERT_TRUE(program.waitForStarted());
    const pid_t pid = static_cast<pid_t>(program.processId());
    pid_t decoder = 0;
    QElapsedTimer waited;
    waited.start();
    while (!(decoder = decoder_of(pid)) && program.state() == QProcess::Running && waited.elapsed() < 20000)
        QThread::msleep(5);
    ASSERT_NE(decoder, 0) << program.readAllStandardError().toStdString();
    // Decoding: the image's buffers are there (the file's sensor data alone take 24 MB).
    while (resident_kib(decoder) < 64 * 1024 && process_state(decoder) != '\0' && waited.elapsed() < 20000)
        QThread::msleep(5);
    ASSERT_NE(process_state(decoder), '\0');
    ::kill(pid, SIGKILL);
    program.waitForFinished(5000);
    waited.restart();
    char state = process_state(decoder);
    while (state != '\0' && state != 'Z' && waited.elapsed() < 1000) {
        QThread::msleep(10);
        state = process_state(decoder);
    }
    EXPECT_TRUE(state == '\0' || state == 'Z') << "the decoder " << decoder << " is still in state " << state;
}

// A header may claim any size within the size rule: here 32802 x 16404 pixels (538 MP) of lossless
// JPEG with 8 bytes of coded data, which LibRaw decoded for minutes and gigabytes into garbage.
// The bytes can't hold them: the file is refused before anything is unpacked, under any raw
// name, with both processes small; a file of a few hundred bytes already by the file rule (the
// pixels a file of its size may become), a larger one by the raw data's own bound. A lossless JPEG DNG that holds its pixels decodes as its
// uncompressed twin does.
TEST_F(raw_decoder, a_raw_whose_bytes_cannot_hold_its_pixels_is_refused_at_once)
{
    const QByteArray claim = zo_test::raw_dng_lossless_jpeg_claim(32802, 16404);
    // 1.3 MB of uncompressed rows: more than a byte per 1024 pixels, far less than a bit each.
    const QByteArray uncompressed_claim = zo_test::raw_dng_uncompressed_claim(32802, 16404, 20);
    {
        // A size rule that lets it through on any machine; a regression ends within 10 s.
        zo::set_max_decoded_bytes(std::uint64_t(8) << 30);
        zo::set_raw_decoder_time_limits_for_tests(0, 10000);
        const char* const file_rule = "a file of 526 bytes may become";
        const char* const raw_bound = "bytes can't hold the 32802 x 16404 pixels it claims";
        struct row {
            const char* name;
            QByteArray bytes;
            const char* message;
        };
        for (const row& r : {row {"claim.dng", claim, file_rule}, row {"claim.cr2", claim, file_rule},
                             row {"uncompressed-claim.dng", uncompressed_claim, raw_bound}}) {
            SCOPED_TRACE(r.name);
            const load_result result = load(write(QString::fromLatin1(r.name), r.bytes));
            EXPECT_FALSE(result.valid);
            EXPECT_EQ(result.decoder_runs, 1u);
            EXPECT_TRUE(result.err.find(r.message) != std::string::npos || result.warnings.join('\n').contains(r.message))
                << result.err << result.warnings.join('\n').toStdString();
        }
        zo::set_max_decoded_bytes(0);
        zo::set_raw_decoder_time_limits_for_tests(0, 0);
    }
    // With the program's own limits, the program and its decoder together stay far below 1 GB.
    const probe_result bomb = probe(write(QStringLiteral("strip.nef"), claim));
    ASSERT_TRUE(bomb.finished) << bomb.err.toStdString();
    EXPECT_FALSE(bomb.holds);
    EXPECT_LT(bomb.peak_kib + bomb.decoder_peak_kib, 1000L * 1000);

    zo_test::raw_dng_options options;
    options.width = 600;
    options.height = 400;
    const QByteArray plain = take_pixels(decode_bytes(zo_test::raw_dng_bytes(options)));
    options.lossless_jpeg = true;
    const QByteArray compressed = take_pixels(decode_bytes(zo_test::raw_dng_bytes(options)));
    ASSERT_FALSE(plain.isEmpty());
    EXPECT_TRUE(compressed == plain);
}

// Where its coded sensor data end before the image does (at a JPEG's end marker), LibRaw
// reported "corrupt data" and went on with zeros for the rest: a garbage image loaded as a
// success. Such a raw is refused; the whole file decodes.
TEST_F(raw_decoder, a_raw_whose_data_end_before_its_image_is_refused)
{
    struct row {
        const char* name;
        int cut;
        const char* message;
    };
    for (const row& r : {row {"whole", 0, nullptr}, row {"the last tile's coded data end early", 3000, "LibRaw : corrupt data near byte"}}) {
        SCOPED_TRACE(r.name);
        zo_test::raw_dng_options options;
        options.width = 600;
        options.height = 400;
        options.lossless_jpeg = true;
        options.lossless_jpeg_cut = r.cut;
        options.bitmap_preview = QSize(6, 4); // after the sensor data: they don't end the file
        zo_test::image_stderr_capture err;
        const zo::raw_decode_result result = decode_bytes(zo_test::raw_dng_bytes(options));
        EXPECT_EQ(result.outcome == zo::raw_decode_outcome::decoded, r.message == nullptr) << err.text();
        take_pixels(result);
        if (r.message) {
            EXPECT_NE(err.text().find(r.message), std::string::npos) << err.text();
        }
    }
}

} // namespace

// The image readers run in the decoder too, on every road: the window's FreeImage road (a PNG,
// whose header FreeImage reads first, and a GIF, whose header the program reads), its road from
// bytes in memory, and the strip's Qt road. Whatever ends the decoder is one warning naming the
// file, this process goes on, and the next file gets a decoder of its own and loads.
TEST_F(raw_decoder, faults_of_the_image_readers_end_as_refused_files_on_every_road)
{
    const QString png = zo_test::write_pattern_png(dir.path(), QStringLiteral("fault.png"), 8, 8);
    const QString gif = zo_test::magick(png, {}, QDir(dir.path()).filePath(QStringLiteral("fault.gif")));
    ASSERT_FALSE(gif.isEmpty());
    struct road {
        const char* name;
        QString file;
        std::function<bool(const QString&)> load;
        QString named; // how the warning names the file
    };
    const auto window = [](const QString& file) {
        zo_test::stdout_capture out;
        return zo::image_freeimage(file, exif_tag_map()).is_valid();
    };
    const road roads[] = {
        {"window, PNG", png, window, png},
        {"window, GIF", gif, window, gif},
        {"window, bytes in memory",
         png,
         [](const QString& file) {
             zo_test::stdout_capture out;
             zo::image_freeimage image;
             image.loadFromData(zo_test::read_bytes(file), exif_tag_map());
             return image.is_valid();
         },
         QStringLiteral("the image")},
        {"strip",
         png,
         [](const QString& file) {
             zo::image_unified<zo::image_crossbreed> image;
             return image.load(file, true, false, false) && image.width() == 8;
         },
         png},
    };
    struct row {
        const char* fault;
        const char* warning;
        int decode_ms = 0; // the wait for the decode; 0 the program's own
    };
    const row rows[] = {
        {"abort", "the image decoder ended by signal 6"},
#if defined(__SANITIZE_ADDRESS__)
        // AddressSanitizer's handler takes the signal, reports, and ends the decoder with code 1.
        {"segv", "the image decoder ended with exit code 1 while decoding it"},
        {"recursion", "the image decoder ended with exit code 1 while decoding it"},
#else
        {"segv", "the image decoder ended by signal 11"},
        {"recursion", "the image decoder ended by signal 11"},
        // Its address space is limited; under AddressSanitizer it is not (the shadow memory). It
        // touches what it takes: on a busy machine that may take longer than a small file's time.
        {"allocate", "the image decoder ended by signal 6", 60000},
#endif
        {"loop", "the image decoder did not finish it within 2 s", 2000},
        {"bad-reply", "the image decoder's reply does not hold the rows it announces"},
    };
    for (const road& d : roads) {
        for (const row& r : rows) {
            SCOPED_TRACE(std::string(d.name) + ": " + r.fault);
            zo::set_raw_decoder_time_limits_for_tests(0, r.decode_ms);
            const std::uint64_t runs = zo::image_decoder_runs();
            zo::set_raw_decoder_fault_for_tests(QString::fromLatin1(r.fault));
            zo_test::message_capture messages;
            zo_test::image_stderr_capture err;
            EXPECT_FALSE(d.load(d.file));
            EXPECT_EQ(messages.messages().size(), 1) << messages.messages().join('\n').toStdString();
            EXPECT_EQ(messages.count_containing(r.warning), 1) << messages.messages().join('\n').toStdString();
            EXPECT_EQ(messages.count_containing(QStringLiteral("refuses ") + d.named + QLatin1Char(':')), 1);
            zo::set_raw_decoder_fault_for_tests(QString());
            EXPECT_TRUE(d.load(d.file)) << messages.messages().join('\n').toStdString() << err.text();
            EXPECT_EQ(zo::image_decoder_runs() - runs, 2u);
        }
    }
}
