/*
 * Checks which instruction sets the program believes it may use, and how it finds out. The
 * detected flags are compared with what the processor and the OS report; then probes that really
 * fault are run under a guard that must survive SIGILL and put the earlier handler back. Last, a
 * process-wide limit is lowered and raised to see which code path gets chosen. The signal handler
 * and the limit are shared by the whole process, so the tests that change them leave them as later
 * tests expect.
 */
#include "zo/core/cpu_features.h"
#include "zo/core/simd_support.h"

#include "support/stream_capture.h"

#include <gtest/gtest.h>

#include <csignal>

namespace {

// A null new action makes sigaction only report the installed one, so asking changes nothing.
void (*current_sigill_handler())(int)
{
    struct sigaction now {};
    sigaction(SIGILL, nullptr, &now);
    return now.sa_handler;
}

void install_sigill_handler(void (*handler)(int))
{
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    sigaction(SIGILL, &action, nullptr);
}

// Only its address matters: it is the value to find again once the guarded run is over.
void marker_handler(int) {}

// A probe whose instruction no processor has: UD2 always raises SIGILL.
void faulting_probe(zo::simd_support& s)
{
    // The trap comes before the assignment, so avx2 could turn true only if execution went on past
    // the instruction.
    __asm__ volatile("ud2");
    s.avx2 = true;
}

TEST(simd_support, this_machine_matches_what_cpuid_and_the_os_report)
{
    const zo::cpu_features& cpu = zo::cpu_features::instance();
    const zo::simd_support& simd = zo::simd_support::instance();
    {
        // The reference above has already forced the construction, so whatever the probes print
        // came before this capture.
        zo_test::stdout_capture out;
        EXPECT_EQ(&simd, &zo::simd_support::instance());
        EXPECT_EQ(out.text(), "");   // a later call probes nothing
    }
    EXPECT_TRUE(simd.sse);
    EXPECT_TRUE(simd.sse2);
    EXPECT_EQ(simd.sse3, cpu.sse3);
    EXPECT_EQ(simd.ssse3, cpu.ssse3);
    EXPECT_EQ(simd.sse41, cpu.sse41);
    EXPECT_EQ(simd.sse42, cpu.sse42);
    // A processor flag alone is not enough: the OS must also save the wider registers, and AVX2
    // depends on the same OS flag.
    EXPECT_EQ(simd.avx, cpu.avx && cpu.os_avx);
    EXPECT_EQ(simd.avx2, cpu.avx2 && cpu.os_avx);
}

TEST(simd_support, without_os_avx_state_no_avx_instruction_runs)
{
    zo_test::stdout_capture out;
    const zo::simd_support s(false);
    EXPECT_TRUE(s.sse2);
    EXPECT_FALSE(s.avx);
    EXPECT_FALSE(s.avx2);
    EXPECT_EQ(out.text(), "");
}

TEST(simd_support, a_faulting_probe_keeps_its_flag_false_and_the_sequence_goes_on)
{
    struct row {
        const char* name;
        void (*before)(int);
    };
    for (const row& r : {row{"default handler before", SIG_DFL}, row{"own handler before", &marker_handler}}) {
        SCOPED_TRACE(r.name);
        install_sigill_handler(r.before);
        zo::simd_support s(false);
        // The constructor has set this flag. Clearing it means that a true value below can only
        // come from the probe between the two faults.
        s.sse2 = false;
        zo_test::stdout_capture out;
        const int faults = s.run_guarded({
            &faulting_probe,
            [](zo::simd_support& p) { p.probe_sse2(); },
            &faulting_probe,   // the handler fires again after a jump
        });
        EXPECT_EQ(faults, 2);
        EXPECT_FALSE(s.avx2);
        EXPECT_TRUE(s.sse2);
        // SIGILL is signal 4, and each fault prints one line.
        EXPECT_EQ(out.text(), "SIGNAL 4\nSIGNAL 4\n");
        EXPECT_EQ(current_sigill_handler(), r.before);
    }
    install_sigill_handler(SIG_DFL);
}

TEST(simd_support, the_switch_caps_the_chosen_path)
{
    // The rows below end with avx512, so the loop leaves the limit at the value required here.
    ASSERT_EQ(zo::simd_support::level_limit(), zo::simd_level::avx512);
    const bool has_avx2 = zo::simd_support::instance().avx2;
    // The AVX-512 path also needs AVX2, so avx512f alone does not select it.
    const bool has_avx512 = has_avx2 && zo::simd_support::instance().avx512f;
    struct row {
        zo::simd_level limit;
        bool avx512;
        bool avx2;
        bool sse2;
    };
    for (const row& r : {row{zo::simd_level::plain, false, false, false}, row{zo::simd_level::sse2, false, false, true},
                         row{zo::simd_level::avx2, false, has_avx2, true},
                         row{zo::simd_level::avx512, has_avx512, has_avx2, true}}) {
        zo::simd_support::set_level_limit(r.limit);
        EXPECT_EQ(zo::simd_support::use_avx512(), r.avx512);
        EXPECT_EQ(zo::simd_support::use_avx2(), r.avx2);
        EXPECT_EQ(zo::simd_support::use_sse2(), r.sse2);
    }
    EXPECT_TRUE(zo::simd_support::instance().avx2 == has_avx2);   // the record itself never changes
}

// AVX-512 is claimed only where the processor and the OS have it.
TEST(simd_support, avx512_follows_the_processor_and_the_os)
{
    const zo::cpu_features& cpu = zo::cpu_features::instance();
    EXPECT_EQ(zo::simd_support::instance().avx512f, cpu.avx512_f && cpu.os_avx512);
}

} // namespace
