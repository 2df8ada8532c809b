#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace zo {

// CPUID leaf `leaf` with ECX = 0: EAX, EBX, ECX, EDX into info[0..3].
void cpuid(std::int32_t info[4], std::int32_t leaf);
// XGETBV of control register `index`: EDX in the high half, EAX in the low half. Faults unless
// the processor reports OSXSAVE; callers test that first.
std::uint64_t xgetbv(std::uint32_t index);

// What the processor reports (CPUID) and what the operating system has enabled (XCR0). Kernels
// do not read it: they choose through zo::simd_support, which takes only os_avx from here.
struct cpu_features {
    // Where detection reads the processor from: the real instructions, or a made-up processor.
    struct source {
        std::function<void(std::int32_t info[4], std::int32_t leaf)> cpuid;
        std::function<std::uint64_t(std::uint32_t index)> xgetbv;
        static source real();
    };

    bool vendor_amd = false;
    bool vendor_intel = false;
    bool os_64bit = false;
    bool os_avx = false;       // the OS saves AVX state (OSXSAVE, AVX and XCR0 bits 1 and 2)
    bool os_avx512 = false;    // the above and XCR0 bits 5, 6 and 7
    bool mmx = false;
    bool x64 = false;
    bool abm = false;
    bool rdrand = false;
    bool bmi1 = false;
    bool bmi2 = false;
    bool adx = false;
    bool prefetchwt1 = false;
    bool mpx = false;
    bool sse = false;
    bool sse2 = false;
    bool sse3 = false;
    bool ssse3 = false;
    bool sse41 = false;
    bool sse42 = false;
    bool sse4a = false;
    bool aes = false;
    bool sha = false;
    bool avx = false;
    bool xop = false;
    bool fma3 = false;
    bool fma4 = false;
    bool avx2 = false;
    bool avx512_f = false;
    bool avx512_pf = false;
    bool avx512_er = false;
    bool avx512_cd = false;
    bool avx512_vl = false;
    bool avx512_bw = false;
    bool avx512_dq = false;
    bool avx512_ifma = false;
    bool avx512_vbmi = false;

    // All flags false, then detect() on this processor.
    cpu_features();
    // All flags false, then detect() from `from`.
    explicit cpu_features(const source& from);

    // Sets the flags of every leaf the processor has; flags of leaves above its highest one keep
    // their value.
    void detect(const source& from);

    // The process-wide record, made on the first call (thread-safe).
    static const cpu_features& instance();

    // The report: seven sections of "label = Yes/No" lines to standard output.
    void print() const;
};

bool os_is_64bit();
bool os_saves_avx_state(const cpu_features::source& from = cpu_features::source::real());
bool os_saves_avx512_state(const cpu_features::source& from = cpu_features::source::real());
// The 12-character vendor text of leaf 0 (EBX, EDX, ECX), up to its first zero byte.
std::string cpu_vendor_string(const cpu_features::source& from = cpu_features::source::real());

void print_cpu_features();
// One report line: the label, "Yes" or "No", newline, flush.
void print_flag(const char* label, bool value);

} // namespace zo
