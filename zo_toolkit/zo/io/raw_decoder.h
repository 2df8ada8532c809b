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

#include <QString>

#include <cstdint>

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

// How many decoder processes this process has started. Any thread.
std::uint64_t raw_decoder_runs();

// For tests: the longest waits for the identification and for the decode (0 restores the
// defaults), and a fault the decoder plays instead of decoding ("abort", "segv", "loop",
// "allocate", "bad-reply", "no-rows", "bad-record", "vanish"; empty for none).
void set_raw_decoder_time_limits_for_tests(int identification_ms, int decode_ms);
void set_raw_decoder_fault_for_tests(const QString& fault);
// For fuzz targets: while set, no decoder is started and every raw decode ends as no_decoder,
// without a warning.
void set_raw_decoder_disabled_for_tests(bool disabled);

} // namespace zo
