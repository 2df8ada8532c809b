#pragma once

#include <setjmp.h>
#include <cstdint>
#include <initializer_list>

namespace zo {

// The highest instruction set a kernel may use, for the process-wide switch below. plain is
// the reference path; sse2 is baseline x86-64; avx512 is AVX-512 Foundation.
enum class simd_level { plain, sse2, avx2, avx512 };

// What the processor really executes. Once per process one small vector operation per level,
// SSE up to AVX2, runs under a SIGILL guard; a level's flag is set only when its operation ran
// and gave the expected result. AVX and AVX2 run only when the OS saves AVX state, AVX-512 only
// when it saves the AVX-512 state as well.
//
// Kernels choose with use_avx2() and use_avx512() (the flags and the switch), or read
// instance().avx2.
struct simd_support {
    bool sse = false;
    bool sse2 = false;
    bool sse3 = false;
    bool ssse3 = false;
    bool sse41 = false;
    bool sse42 = false;
    bool avx = false;
    bool avx2 = false;
    bool avx512f = false;
    alignas(32) std::int32_t scratch[8] = {};   // room for one 256-bit store of a probe's result

    // Probes with the OS's AVX and AVX-512 state taken from zo::cpu_features::instance().
    simd_support();
    // Probes as if the OS did (not) save AVX state; false runs no AVX instruction. AVX-512 is
    // probed only when the OS saves its state too (zo::cpu_features::instance().os_avx512).
    explicit simd_support(bool os_saves_avx);

    // The process-wide record, probed on the first call (thread-safe); later calls only read.
    static const simd_support& instance();

    void probe_sse();
    void probe_sse2();
    void probe_sse3();
    void probe_ssse3();
    void probe_sse41();
    void probe_sse42();
    void probe_avx();
    void probe_avx2();
    void probe_avx512f();

    // Runs `probes` in order with zo::simd_probe_on_sigill as the SIGILL handler, then puts the
    // previous handler back. A probe that faults writes "SIGNAL 4" to standard output and is
    // left at once, so it never sets its flag; the next probe runs. Returns the number of
    // faults. Probes must hold no objects with destructors: a fault jumps out of them.
    using probe_function = void (*)(simd_support&);
    int run_guarded(std::initializer_list<probe_function> probes);

    // The process-wide switch that caps the path kernels choose, so tests can run the plain,
    // SSE2, AVX2 and AVX-512 forms of a kernel and compare them bit for bit. Default: avx512
    // (no cap).
    static void set_level_limit(simd_level limit);
    static simd_level level_limit();
    // The AVX2 form may run: the probe passed and the switch allows it.
    static bool use_avx2();
    // The AVX-512 form may run: its probe and AVX2's passed and the switch allows it.
    static bool use_avx512();
    // The SSE2 form may run (always on x86-64, unless the switch asks for the plain path).
    static bool use_sse2();
};

// The jump point of the probe sequence, set before each probe (signal mask saved with it).
extern sigjmp_buf simd_probe_jump;
// The SIGILL handler of the probe: jumps back to simd_probe_jump with the value 1.
void simd_probe_on_sigill(int signal);

} // namespace zo
