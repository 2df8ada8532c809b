#include "zo/core/simd_support.h"

#include "zo/core/cpu_features.h"

#include <immintrin.h>

#include <atomic>
#include <csignal>
#include <cstring>
#include <iostream>

namespace zo {

sigjmp_buf simd_probe_jump;

namespace {

volatile std::sig_atomic_t probe_signal = 0;
std::atomic<simd_level> level_cap{simd_level::avx512};

// Each operation executes its extension's instruction through inline asm, so the compiler can
// neither fold it away nor pick another encoding, and stores the result into `out`. They are
// compiled for their own instruction set, kept out of line, and run only under the guard.

__attribute__((noinline)) void op_sse(std::int32_t* out)
{
    __m128 v = _mm_set_ss(1.0f);
    __asm__ volatile("shufps $0, %0, %0" : "+x"(v));
    _mm_storeu_ps(reinterpret_cast<float*>(out), v);
}

__attribute__((noinline)) void op_sse2(std::int32_t* out)
{
    __m128i v = _mm_cvtsi32_si128(1);
    __asm__ volatile("pshufd $0, %0, %0" : "+x"(v));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), v);
}

__attribute__((noinline, target("sse3"))) void op_sse3(std::int32_t* out)
{
    __m128 v = _mm_set1_ps(1.0f);
    __m128 r;
    __asm__ volatile("movshdup %1, %0" : "=x"(r) : "x"(v));
    _mm_storeu_ps(reinterpret_cast<float*>(out), r);
}

__attribute__((noinline, target("ssse3"))) void op_ssse3(std::int32_t* out)
{
    __m128i a = _mm_cvtsi32_si128(1);                          // bytes 01 00 00 ...
    const __m128i pick = _mm_set1_epi16(0x0100);               // bytes 0, 1 into every 16-bit lane
    __asm__ volatile("pshufb %1, %0" : "+x"(a) : "x"(pick));   // eight 16-bit 1s
    __m128i b = a;
    __asm__ volatile("phsubw %1, %0" : "+x"(a) : "x"(b));      // 1 - 1 in every lane
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), a);
}

__attribute__((noinline, target("sse4.1"))) void op_sse41(std::int32_t* out)
{
    const __m128i v = _mm_set1_epi32(42);
    std::int32_t r = 0;
    __asm__ volatile("pextrd $2, %1, %0" : "=r"(r) : "x"(v));
    out[0] = r;
}

__attribute__((noinline, target("sse4.2"))) void op_sse42(std::int32_t* out)
{
    __m128i a = _mm_set1_epi64x(2);
    const __m128i b = _mm_set1_epi64x(1);
    __asm__ volatile("pcmpgtq %1, %0" : "+x"(a) : "x"(b));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), a);
}

__attribute__((noinline, target("avx"))) void op_avx(std::int32_t* out)
{
    const float one = 1.0f;
    __m256 r;
    __asm__ volatile("vbroadcastss %1, %0" : "=x"(r) : "m"(one));
    _mm256_storeu_ps(reinterpret_cast<float*>(out), r);
}

__attribute__((noinline, target("avx2"))) void op_avx2(std::int32_t* out)
{
    const __m128i minus_one = _mm_cvtsi32_si128(-1);
    __m256i r;
    __asm__ volatile("vpbroadcastd %1, %0\n\tvpabsd %0, %0" : "=x"(r) : "x"(minus_one));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), r);
}

// The upper half of the 512-bit result is stored: it exists only with AVX-512.
__attribute__((noinline, target("avx512f"))) void op_avx512f(std::int32_t* out)
{
    const __m128i minus_one = _mm_cvtsi32_si128(-1);
    __m512i r;
    __asm__ volatile("vpbroadcastd %1, %0\n\tvpabsd %0, %0" : "=v"(r) : "v"(minus_one));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm512_extracti64x4_epi64(r, 1));
}

float first_float(const std::int32_t* scratch)
{
    float f = 0;
    std::memcpy(&f, scratch, sizeof f);
    return f;
}

} // namespace

void simd_probe_on_sigill(int signal)
{
    // Only async-signal-safe work here; the sequence writes the "SIGNAL" line once it is back.
    probe_signal = signal;
    siglongjmp(simd_probe_jump, 1);
}

simd_support::simd_support()
    : simd_support(cpu_features::instance().os_avx)
{
}

simd_support::simd_support(bool os_saves_avx)
{
    run_guarded({
        [](simd_support& s) { s.probe_sse(); },
        [](simd_support& s) { s.probe_sse2(); },
        [](simd_support& s) { s.probe_sse3(); },
        [](simd_support& s) { s.probe_ssse3(); },
        [](simd_support& s) { s.probe_sse41(); },
        [](simd_support& s) { s.probe_sse42(); },
    });
    // Without OS support the AVX registers are not saved across task switches: no AVX
    // instruction runs at all, whatever CPUID says.
    if (os_saves_avx) {
        run_guarded({
            [](simd_support& s) { s.probe_avx(); },
            [](simd_support& s) { s.probe_avx2(); },
        });
        if (cpu_features::instance().os_avx512)
            run_guarded({[](simd_support& s) { s.probe_avx512f(); }});
    }
}

const simd_support& simd_support::instance()
{
    static const simd_support record;
    return record;
}

int simd_support::run_guarded(std::initializer_list<probe_function> probes)
{
    struct sigaction guard {};
    guard.sa_handler = &simd_probe_on_sigill;
    sigemptyset(&guard.sa_mask);
    struct sigaction previous {};
    sigaction(SIGILL, &guard, &previous);

    int faults = 0;
    for (probe_function probe : probes) {
        // sigsetjmp(…, 1) saves the signal mask, and siglongjmp restores it, so SIGILL is
        // unblocked again and the handler can fire for a later probe.
        if (sigsetjmp(simd_probe_jump, 1) == 0) {
            probe(*this);
        } else {
            ++faults;
            std::cout << "SIGNAL " << static_cast<int>(probe_signal) << std::endl;
        }
    }

    sigaction(SIGILL, &previous, nullptr);
    return faults;
}

void simd_support::probe_sse()
{
    op_sse(scratch);
    if (first_float(scratch) == 1.0f)
        sse = true;
}

void simd_support::probe_sse2()
{
    op_sse2(scratch);
    if (scratch[0] == 1)
        sse2 = true;
}

void simd_support::probe_sse3()
{
    op_sse3(scratch);
    if (first_float(scratch) == 1.0f)
        sse3 = true;
}

void simd_support::probe_ssse3()
{
    scratch[0] = -1;
    op_ssse3(scratch);
    if (scratch[0] == 0)
        ssse3 = true;
}

void simd_support::probe_sse41()
{
    op_sse41(scratch);
    if (scratch[0] == 42)
        sse41 = true;
}

void simd_support::probe_sse42()
{
    op_sse42(scratch);
    if (scratch[0] == -1)
        sse42 = true;
}

void simd_support::probe_avx()
{
    op_avx(scratch);
    if (first_float(scratch) == 1.0f)
        avx = true;
}

void simd_support::probe_avx2()
{
    op_avx2(scratch);
    if (scratch[0] == 1)
        avx2 = true;
}

void simd_support::probe_avx512f()
{
    op_avx512f(scratch);
    if (scratch[0] == 1 && scratch[7] == 1)
        avx512f = true;
}

void simd_support::set_level_limit(simd_level limit)
{
    level_cap = limit;
}

simd_level simd_support::level_limit()
{
    return level_cap;
}

bool simd_support::use_avx2()
{
    return level_cap.load(std::memory_order_relaxed) >= simd_level::avx2 && instance().avx2;
}

bool simd_support::use_avx512()
{
    return level_cap.load(std::memory_order_relaxed) == simd_level::avx512 && instance().avx2
        && instance().avx512f;
}

bool simd_support::use_sse2()
{
    return level_cap.load(std::memory_order_relaxed) != simd_level::plain;
}

} // namespace zo
