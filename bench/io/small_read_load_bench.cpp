// Loading files whose decoders read a few bytes at a time, against FreeImage's own load of the
// same path (FreeImage_Load, through a buffered C file): a plain (P3) PPM of 12 MB laid out as
// ImageMagick writes it, a 2000 x 2000 XBM, and a 64 x 64 OpenEXR whose header holds 100,000
// attributes. The loader should stay within twice FreeImage's time.
//   build/bench/zo_bench --benchmark_filter=small_reads

#include "zo/io/image_freeimage.h"
#include "zo/io/image_libraries.h"

#include "support/size_bomb_fixtures.h"
#include "support/stream_capture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <FreeImage.h>

#include <benchmark/benchmark.h>

#include <string>

namespace {

// Values per line and the line breaks as ImageMagick writes a plain PPM.
QByteArray plain_ppm(int width, int height)
{
    QByteArray out = "P3\n" + QByteArray::number(width) + ' ' + QByteArray::number(height) + "\n255\n";
    // Twelve bytes per pixel are exact: three values of three digits, each with one separator. The
    // extra 64 cover the header.
    out.reserve(width * height * 12 + 64);
    QByteArray line;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < 3; ++c) {
                // The remainder keeps each value in 100 to 255, so all have three digits: x = 1, y
                // = 0, c = 2 gives 100 + 107 = 207.
                line += QByteArray::number(100 + (x * 7 + y * 13 + c * 50) % 156);
                line += ' ';
            }
            // Checked once per whole pixel: 60 characters after five pixels go on, 72 after six
            // end the line, which is 71 long without its last space. The line is not cut at the
            // end of a row, so text lines run across image rows.
            if (line.size() > 65) {
                line.chop(1);
                out += line + '\n';
                line.clear();
            }
        }
    }
    // Writes what is left under the limit: 1,000,000 pixels leave four after the last full line of
    // six.
    if (!line.isEmpty()) {
        line.chop(1);
        out += line + '\n';
    }
    return out;
}

QByteArray xbm(int width, int height)
{
    QByteArray out = "#define scan_width " + QByteArray::number(width) + "\n#define scan_height "
        + QByteArray::number(height) + "\nstatic char scan_bits[] = {\n";
    // Each row is padded to whole bytes, so the division must come before the product: 2000 pixels
    // take 250 bytes, 500,000 values in all.
    const int values = (width + 7) / 8 * height;
    for (int i = 0; i < values; ++i) {
        // The mask keeps the value in one byte and the padding gives it two digits: i = 7 makes
        // 259, written as 0x03.
        out += QByteArray("0x") + QByteArray::number((i * 37) & 0xFF, 16).rightJustified(2, '0');
        out += i + 1 < values ? ((i + 1) % 12 == 0 ? ",\n" : ", ") : "};\n";
    }
    return out;
}

struct files {
    QTemporaryDir dir;
    QString ppm;
    QString xbm;
    QString exr;
};

// The path comes back even when the file can't be opened; the benchmarks then report the failed
// load.
QString write(const QTemporaryDir& dir, const char* name, const QByteArray& bytes)
{
    const QString path = QDir(dir.path()).filePath(QString::fromLatin1(name));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
    return path;
}

// Builds the three files on the first call only. The static holds the temporary folder, so the
// paths stay valid until the process ends.
const files& made()
{
    static files f;
    static const bool done = [] {
        zo::init_image_libraries();
        f.ppm = write(f.dir, "plain.ppm", plain_ppm(1000, 1000));
        f.xbm = write(f.dir, "scan.xbm", xbm(2000, 2000));
        f.exr = write(f.dir, "notes.exr", zo_test::exr_of_half_lines(64, 64, 100000));
        return true;
    }();
    (void)done;
    return f;
}

const QString& path_of(int kind)
{
    // The numbering must match the order of kinds and formats below.
    return kind == 0 ? made().ppm : kind == 1 ? made().xbm : made().exr;
}

const char* const kinds[] = {"plain_ppm", "xbm", "exr_100000_attributes"};
const FREE_IMAGE_FORMAT formats[] = {FIF_PPM, FIF_XBM, FIF_EXR};

void loader(benchmark::State& state, int kind)
{
    // Fetched before the loop, so that making the files is not timed.
    const QString& path = path_of(kind);
    const zo_test::stdout_capture quiet;
    for (auto _ : state) {
        const zo::image_freeimage image(path, {{"ColorSpace", "sRGB"}});
        if (!image.bitmap)
            state.SkipWithError("the loader did not load the file");
        benchmark::DoNotOptimize(image.bitmap);
    }
    state.SetBytesProcessed(state.iterations() * QFile(path).size());
}

void freeimage_alone(benchmark::State& state, int kind)
{
    const QByteArray path = QFile::encodeName(path_of(kind));
    for (auto _ : state) {
        FIBITMAP* bitmap = FreeImage_Load(formats[kind], path.constData(), 0);
        if (!bitmap)
            state.SkipWithError("FreeImage did not load the file");
        // Unloading inside the loop counts towards the time, as the loader's image is also
        // destroyed on each pass.
        FreeImage_Unload(bitmap);
    }
    state.SetBytesProcessed(state.iterations() * QFile(QString::fromLocal8Bit(path)).size());
}

void register_all()
{
    for (int kind = 0; kind < 3; ++kind) {
        benchmark::RegisterBenchmark((std::string("small_reads_loader/") + kinds[kind]).c_str(), loader, kind)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark((std::string("small_reads_freeimage/") + kinds[kind]).c_str(), freeimage_alone, kind)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
}

// The initialiser registers the benchmarks before main runs. It makes no files: those wait until a
// benchmark asks for its path.
const bool registered = (register_all(), true);

} // namespace
