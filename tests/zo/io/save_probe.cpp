// A child process for the tests that kill a save midway: it saves a 400 x 300 TIFF with an
// upright orientation and an "AltTextAccessibility" through the record's save, and exits 0 when
// the save reported success; otherwise it prints the failure's cause (zo::save_failure as a
// number) and exits 1. With ZO_PROBE_FILE_LIMIT set, the kernel ends it with SIGXFSZ as
// soon as a file it writes grows past that many bytes, as a kill in the middle of the write.
//
//   zo_save_probe <target>

#include "zo/core/save_file.h"
#include "zo/image/image_unified.h"
#include "zo/io/image_freeimage.h"

#include <QCoreApplication>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <sys/resource.h>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2)
        return 2;
    zo::image_unified<zo::image_freeimage> image(400, 300);
    // Noise, which LZW can't shrink: the file is larger than the raw 480 000 bytes of pixels.
    std::uint32_t noise = 12345;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            noise = noise * 1664525u + 1013904223u;
            image.get(x, y) = zo::pixel_argb(0xFF000000u | (noise >> 8));
        }
    }
    image.tags[QStringLiteral("AltTextAccessibility")] = QStringLiteral("Saved by the probe");
    if (const char* limit = std::getenv("ZO_PROBE_FILE_LIMIT")) {
        std::signal(SIGXFSZ, SIG_DFL);
        rlimit bytes{};
        bytes.rlim_cur = bytes.rlim_max = std::strtoul(limit, nullptr, 10);
        if (setrlimit(RLIMIT_FSIZE, &bytes) != 0)
            return 3;
    }
    if (image.save(QString::fromLocal8Bit(argv[1]), QString(), -1, 1, true, true, false))
        return 0;
    std::printf("failure %d\n", static_cast<int>(zo::last_save_failure()));
    return 1;
}
