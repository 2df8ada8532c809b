#pragma once

// Camera raw files are decoded in a process of the program's own, zo-raw-decoder, one per file:
// LibRaw runs on outside bytes and a fault of it (a crash, an abort, an allocation without end,
// an endless loop) must end that work only, never the program. The process takes the file's
// bytes, reports LibRaw's identified size before it unpacks anything (the size rule of
// zo/admission/decode_limit.h is applied to it here, and the process is killed when it is refused),
// decodes with zo::raw_plugin_load in an address space limited from that size, and hands back
// the bitmap and its colour profile. It is found from the running executable's own folder: at
// the installed libexec place relative to it (<bin>/../libexec/sarnel-zoze-dazaruvor/ for the
// default layout, wherever the prefix or DESTDIR put them), else next to it (the build tree),
// else (only for executables inside the build tree: tests, benchmarks, fuzz targets) at its
// place in the build tree.
//
// A fault, a time-out or a reply that is not what was asked for is a refused file: a warning
// naming the file and null, and the program goes on. LibRaw's and FreeImage's own messages of
// the decode reach this process's standard error.

#include <QByteArray>
#include <QImage>
#include <QString>

#include <cstdint>
#include <memory>

class QIODevice;
struct FIBITMAP;

namespace zo {

enum class raw_decode_outcome {
    decoded,  // the bitmap is there
    not_raw,  // LibRaw could not identify the bytes: another reader may try them
    refused,  // identified but not decoded (too large, damaged, a fault of the decoder, a time-out)
    no_decoder, // the decoder could not be started (missing, not executable, a folder); a warning says why
};

struct raw_decode_result {
    FIBITMAP* bitmap = nullptr; // the caller unloads it; FreeImage's bottom-up rows
    raw_decode_outcome outcome = raw_decode_outcome::refused;
};

// Decodes all bytes of `source` (an open file or buffer; read from its start) as a camera raw
// file with the load flags of zo/io/raw_plugin.h. Only the processed image (FIT_RGB16 or 24-bit
// FIT_BITMAP) and the unprocessed sensor data (FIT_UINT16) come back; FIF_LOAD_NOPIXELS is not
// taken. Warnings begin with `function` and name the file as `name`. Blocks the calling thread
// until the decoder has ended; any thread.
raw_decode_result decode_raw_contained(QIODevice& source, int flags, const QString& name, const char* function);

// The decoder executable that decode_raw_contained starts; empty when none is found. Looked up
// on every call.
QString raw_decoder_path();

// What an image reader found in a file's header before it decoded anything.
struct contained_image_claim {
    bool has_size = false;       // false: the reader gives no size without decoding
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    unsigned bits_per_pixel = 0; // 0 where Qt's reader does not name its pixel format
    int type = 0;                // FREE_IMAGE_TYPE for FreeImage's readers, QImage::Format for Qt's
};

// Every other image file is decoded in the same process, with FreeImage's or Qt's reader, in two
// steps: the header, read within a fixed allowance of address space, then, once the caller has
// checked the claim with the size rule, the pixels, within the budget it grants on top of a fixed
// allowance and in a time that grows with the claimed pixels. The stack is limited too. Whatever
// ends the decoder other than its reply (a crash, an abort, a stack overflow, a limit, a
// time-out, a reply that is not one) refuses the file with one warning that begins with
// `function` and names the file; the program goes on. A decoder still waiting is killed when the
// object goes. One object per file; used by one thread at a time.
class contained_image_decode {
public:
    contained_image_decode(const QString& name, const char* function);
    ~contained_image_decode();
    contained_image_decode(const contained_image_decode&) = delete;
    contained_image_decode& operator=(const contained_image_decode&) = delete;

    // Starts the decoder on all bytes of `source` (read from its start) with FreeImage's reader of
    // `format` and its load `flags`, or Qt's reader of `format` (Qt's lower-case name), and waits
    // for the header. False, with the warning, when the decoder can't be started or ended before
    // it named the header.
    // header_budget: what FreeImage's reader may take beyond the allowance to read the header
    // (libjpeg's coefficients of a progressive file of the size its frame claims), and
    // header_pixels the pixels the program read that the file claims: the time of the whole
    // decode is then counted from them, the header's read included.
    bool start_freeimage(QIODevice& source, int format, int flags, std::uint64_t header_budget = 0,
                         std::uint64_t header_pixels = 0);
    bool start_qt(QIODevice& source, const QByteArray& format);
    const contained_image_claim& claim() const;

    // Lets the decoder decode: budget_bytes for its pixels' buffers, within the time of `pixels`
    // (the claimed ones) from the decoder's start. The bitmap (FreeImage's bottom-up rows, with its profile, palette,
    // transparency and resolution; the caller unloads it), or null with the warning.
    // read_errors: the decoder reported pixels it could not read (the file is cut short or
    // damaged); the bitmap is given nonetheless.
    FIBITMAP* finish_freeimage(std::uint64_t budget_bytes, std::uint64_t pixels, bool& read_errors);
    // The image in ARGB32, its pixels in memory shared with the decoder (no copy); null with the
    // warning.
    QImage finish_qt(std::uint64_t budget_bytes, std::uint64_t pixels);

private:
    struct state;
    std::unique_ptr<state> d;
};

// zo::read_image_file (zo/image/image_file_reader.h) with Qt's reader in the decoder process:
// the same checks, warnings and result, in ARGB32. While the decoder is disabled for tests it is
// read_image_file itself.
QImage read_image_file_contained(const QString& path, std::uint64_t working_bytes_per_pixel, const char* function);

// Ends the image decodes under way on any thread (their decoders are killed, and their loads
// end as refused without a warning); later decodes run as usual. For a program that is ending:
// a thread that waits for a decoder needs not wait for its time to run out. Any thread.
void abandon_image_decodes();

// The longest a decode of `pixels` pixels may take in the decoder: a floor of a few seconds, so
// that a valid small file loads on a busy machine, and more per megapixel. For the tests.
int contained_decode_ms(std::uint64_t pixels);

// How many decoder processes this process has started for camera raw files, and how many
// decodes of the image readers (contained_image_decode) it has started. Any thread.
std::uint64_t raw_decoder_runs();
std::uint64_t image_decoder_runs();

// For tests: the longest waits for the identification (and an image reader's header) and for
// the decode (0 restores the defaults), and a fault the decoder plays instead of decoding
// ("abort", "segv", "loop", "allocate", "recursion", "bad-reply", "no-rows", "bad-record",
// "vanish"; empty for none; the image readers play the first six).
void set_raw_decoder_time_limits_for_tests(int identification_ms, int decode_ms);
void set_raw_decoder_fault_for_tests(const QString& fault);
// For fuzz targets: while set, no decoder is started and every raw decode ends as no_decoder,
// without a warning; the callers of contained_image_decode then decode in this process, so that
// the fuzzer reaches the readers.
void set_raw_decoder_disabled_for_tests(bool disabled);
bool raw_decoder_disabled_for_tests();

} // namespace zo
