// A child process for the loading tests that must survive a fault: it loads one file through
// one store and prints "<1 when the store holds pixels, else 0> <peak resident set in KiB>
// <width> <height> <1 when the raw decoder decoded it, else 0> <largest peak of its children in
// KiB>" on standard output (width, height and the raw flag for the FreeImage stores only, else
// 0; the children's peak is the largest of its decoder processes', the camera raw decoder's and
// the image readers', or what this process held when it started one, whichever is more). A test
// runs it with a time-out (an endless decoder loop can't be stopped inside the test's own
// process) and reads the peaks to see what a refused load allocated. Installed into a prefix of a test's own, it loads as the installed program does.
// ZO_RAW_DECODER_FAULT, when set, is the fault the raw decoder plays; ZO_PROBE_MAX_DECODED_BYTES,
// when set, is the size rule's limit in place of half the machine's memory.
//
//   zo_load_probe <store> <file>
//   store: freeimage | freeimage-memory | simple1 | simple3 | simple4 | crossbreed | decode-png

#include "zo/admission/decode_limit.h"
#include "zo/image/image_crossbreed.h"
#include "zo/image/image_simple.h"
#include "zo/image/image_unified.h"
#include "zo/io/image_freeimage.h"
#include "zo/io/raw_decoder.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>
#include <cstring>

#include <sys/resource.h>

namespace {

struct loaded {
    int width = 0;
    int height = 0;
    bool raw = false;
} freeimage_loaded;

void note(const zo::image_freeimage& image)
{
    freeimage_loaded = {image.width(), image.height(), image.decoded_camera_raw};
}

template <typename Impl>
bool load_quick(const QString& path)
{
    zo::image_unified<Impl> image;
    return image.load(path, true, false, false);
}

bool run(const char* store, const QString& path)
{
    if (std::strcmp(store, "freeimage") == 0) {
        const zo::image_freeimage image(path, exif_tag_map());
        note(image);
        return image.bytes_per_pixel() != 0;
    }
    QFile file(path);
    const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    if (std::strcmp(store, "freeimage-memory") == 0) {
        zo::image_freeimage image;
        image.loadFromData(bytes, exif_tag_map());
        note(image);
        return image.bytes_per_pixel() != 0;
    }
    if (std::strcmp(store, "simple1") == 0)
        return load_quick<zo::image_simple<1, unsigned char>>(path);
    if (std::strcmp(store, "simple3") == 0)
        return load_quick<zo::image_simple<3, unsigned char>>(path);
    if (std::strcmp(store, "simple4") == 0)
        return load_quick<zo::image_simple<4, unsigned char>>(path);
    if (std::strcmp(store, "crossbreed") == 0)
        return load_quick<zo::image_crossbreed>(path);
    if (std::strcmp(store, "decode-png") == 0) {
        zo::array<unsigned char> png(static_cast<std::size_t>(bytes.size()));
        if (!bytes.isEmpty())
            std::memcpy(png.data, bytes.constData(), static_cast<std::size_t>(bytes.size()));
        zo::image_unified<zo::image_simple<4, unsigned char>> image;
        return image.decode_png(png);
    }
    std::fprintf(stderr, "unknown store %s\n", store);
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
        return 2;
#if !defined(__SANITIZE_ADDRESS__)
    // A load that the size rule misses must not take the machine's memory: past 6 GiB the
    // allocation fails instead (the test then sees no refusal, or a slow end).
    const rlimit data_limit {rlim_t(6) << 30, rlim_t(6) << 30};
    setrlimit(RLIMIT_DATA, &data_limit);
#endif
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsSet("ZO_PROBE_MAX_DECODED_BYTES"))
        zo::set_max_decoded_bytes(qEnvironmentVariable("ZO_PROBE_MAX_DECODED_BYTES").toULongLong());
    if (qEnvironmentVariableIsSet("ZO_RAW_DECODER_FAULT"))
        zo::set_raw_decoder_fault_for_tests(qEnvironmentVariable("ZO_RAW_DECODER_FAULT"));
    const bool holds = run(argv[1], QString::fromLocal8Bit(argv[2]));
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    rusage children {};
    getrusage(RUSAGE_CHILDREN, &children);
    std::printf("%d %ld %d %d %d %ld\n", holds ? 1 : 0, usage.ru_maxrss, freeimage_loaded.width,
                freeimage_loaded.height, freeimage_loaded.raw ? 1 : 0, children.ru_maxrss);
    return 0;
}
