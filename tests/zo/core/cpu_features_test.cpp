/*
 * Tests how processor features are derived from CPUID and XGETBV answers, mostly without depending
 * on the machine that runs them. A fake processor holds register values per leaf and hands out a
 * pair of callbacks, and cpu_features and cpu_vendor_string read through those in place of the
 * real instructions. A test first sets bits on the fake, then builds the features from it and
 * compares flags. One test uses the real processor, and the last compares the whole printed
 * report.
 */
#include "zo/core/cpu_features.h"

#include "support/stream_capture.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <map>

namespace {

// A made-up processor: CPUID answers per leaf (missing leaves answer zeros) and one XCR0.
struct fake_cpu {
    // Each array is in the order EAX, EBX, ECX, EDX. Looking up an absent leaf inserts four zeros,
    // which is how a missing leaf comes to answer zeros.
    std::map<std::uint32_t, std::array<std::uint32_t, 4>> leaves;
    std::uint64_t xcr0 = 0;
    int xgetbv_calls = 0;

    // The vendor text must have at least 12 characters, as three blocks of four are copied. CPUID
    // spreads it over EBX, EDX and ECX in that order, so "GenuineIntel" becomes "Genu", "ineI" and
    // "ntel", and the middle block lands in the last array slot.
    fake_cpu(const char* vendor, std::uint32_t highest_basic, std::uint32_t highest_extended)
    {
        std::array<std::uint32_t, 4> leaf0{highest_basic, 0, 0, 0};
        std::memcpy(&leaf0[1], vendor, 4);       // EBX
        std::memcpy(&leaf0[3], vendor + 4, 4);   // EDX
        std::memcpy(&leaf0[2], vendor + 8, 4);   // ECX
        leaves[0] = leaf0;
        leaves[0x80000000u] = {highest_extended, 0, 0, 0};
    }
    // Bits accumulate over calls, so a test can switch on several features of one leaf. It must
    // run before the features are built from the source for the bit to be seen.
    void set(std::uint32_t leaf, int reg, int bit) { leaves[leaf][reg] |= 1u << bit; }

    zo::cpu_features::source source()
    {
        // Both callbacks hold a pointer to this object, so the fake must outlive the source and
        // must not be moved while the source is in use.
        return {[this](std::int32_t info[4], std::int32_t leaf) {
                    // Extended leaves such as 0x80000001 are negative as a signed 32-bit number;
                    // the cast turns them back into the unsigned key that the map uses.
                    const auto& r = leaves[static_cast<std::uint32_t>(leaf)];
                    for (int i = 0; i < 4; ++i)
                        info[i] = static_cast<std::int32_t>(r[i]);
                },
                [this](std::uint32_t index) {
                    // The count lets a test tell whether XGETBV was run at all, which the
                    // resulting flags alone would not reveal.
                    ++xgetbv_calls;
                    return index == 0 ? xcr0 : 0;
                }};
    }
};

// The values 0 to 3 serve as indexes into a leaf's array, so their order must stay that of the
// CPUID results.
enum { eax, ebx, ecx, edx };

// Ties a flag, through a member pointer, to the leaf, register and bit that report it, so that one
// loop can check them all.
struct flag_row {
    const char* name;
    bool zo::cpu_features::*flag;
    std::uint32_t leaf;
    int reg;
    int bit;
};

// A new feature flag needs a row here; otherwise nothing checks its bit, nor that other bits leave
// it off. No two rows may share a position, or the test below would find two flags set at once.
const flag_row flag_rows[] = {
    {"mmx", &zo::cpu_features::mmx, 1, edx, 23},
    {"x64", &zo::cpu_features::x64, 0x80000001u, edx, 29},
    {"abm", &zo::cpu_features::abm, 0x80000001u, ecx, 5},
    {"rdrand", &zo::cpu_features::rdrand, 1, ecx, 30},
    {"bmi1", &zo::cpu_features::bmi1, 7, ebx, 3},
    {"bmi2", &zo::cpu_features::bmi2, 7, ebx, 8},
    {"adx", &zo::cpu_features::adx, 7, ebx, 19},
    {"prefetchwt1", &zo::cpu_features::prefetchwt1, 7, ecx, 0},
    {"mpx", &zo::cpu_features::mpx, 7, ebx, 14},
    {"sse", &zo::cpu_features::sse, 1, edx, 25},
    {"sse2", &zo::cpu_features::sse2, 1, edx, 26},
    {"sse3", &zo::cpu_features::sse3, 1, ecx, 0},
    {"ssse3", &zo::cpu_features::ssse3, 1, ecx, 9},
    {"sse41", &zo::cpu_features::sse41, 1, ecx, 19},
    {"sse42", &zo::cpu_features::sse42, 1, ecx, 20},
    {"sse4a", &zo::cpu_features::sse4a, 0x80000001u, ecx, 6},
    {"aes", &zo::cpu_features::aes, 1, ecx, 25},
    {"sha", &zo::cpu_features::sha, 7, ebx, 29},
    {"avx", &zo::cpu_features::avx, 1, ecx, 28},
    {"xop", &zo::cpu_features::xop, 0x80000001u, ecx, 11},
    {"fma3", &zo::cpu_features::fma3, 1, ecx, 12},
    {"fma4", &zo::cpu_features::fma4, 0x80000001u, ecx, 16},
    {"avx2", &zo::cpu_features::avx2, 7, ebx, 5},
    {"avx512_f", &zo::cpu_features::avx512_f, 7, ebx, 16},
    {"avx512_pf", &zo::cpu_features::avx512_pf, 7, ebx, 26},
    {"avx512_er", &zo::cpu_features::avx512_er, 7, ebx, 27},
    {"avx512_cd", &zo::cpu_features::avx512_cd, 7, ebx, 28},
    {"avx512_vl", &zo::cpu_features::avx512_vl, 7, ebx, 31},
    {"avx512_bw", &zo::cpu_features::avx512_bw, 7, ebx, 30},
    {"avx512_dq", &zo::cpu_features::avx512_dq, 7, ebx, 17},
    {"avx512_ifma", &zo::cpu_features::avx512_ifma, 7, ebx, 21},
    {"avx512_vbmi", &zo::cpu_features::avx512_vbmi, 7, ecx, 1},
};

TEST(cpu_features, each_cpuid_bit_sets_its_own_flag_only)
{
    for (const flag_row& r : flag_rows) {
        SCOPED_TRACE(r.name);
        // The limits 7 and 0x80000001 cover every leaf in the rows, so no bit is lost for being
        // out of range.
        fake_cpu cpu("Unknown CPU!", 7, 0x80000001u);
        cpu.set(r.leaf, r.reg, r.bit);
        const zo::cpu_features f(cpu.source());
        // The comparison is by address: only the row whose bit was set may have its flag on. Both
        // loops must therefore go by reference, as a copy would never match.
        for (const flag_row& other : flag_rows)
            EXPECT_EQ(f.*other.flag, &other == &r) << other.name;
    }
}

TEST(cpu_features, vendor)
{
    struct row { const char* vendor; bool intel; bool amd; };
    // The third vendor sets neither flag, though its text is still returned unchanged.
    for (const row& r : {row{"GenuineIntel", true, false}, {"AuthenticAMD", false, true}, {"HygonGenuine", false, false}}) {
        SCOPED_TRACE(r.vendor);
        fake_cpu cpu(r.vendor, 1, 0x80000000u);
        EXPECT_EQ(zo::cpu_vendor_string(cpu.source()), r.vendor);
        const zo::cpu_features f(cpu.source());
        EXPECT_EQ(f.vendor_intel, r.intel);
        EXPECT_EQ(f.vendor_amd, r.amd);
        EXPECT_TRUE(f.os_64bit);
    }
}

TEST(cpu_features, leaves_above_the_highest_are_not_read)
{
    // SSE2 sits in leaf 1, within the limit of 6, and must be found; this shows that the missing
    // flags come from the limits and not from a reader that found nothing.
    fake_cpu cpu("GenuineIntel", 6, 0x80000000u);
    cpu.set(1, edx, 26);
    cpu.set(7, ebx, 5);              // AVX2, but leaf 7 is above the highest basic leaf
    cpu.set(0x80000001u, edx, 29);   // x64, above the highest extended leaf
    cpu.set(0x80000001u, ecx, 16);
    const zo::cpu_features f(cpu.source());
    EXPECT_TRUE(f.sse2);
    EXPECT_FALSE(f.avx2);
    EXPECT_FALSE(f.x64);
    EXPECT_FALSE(f.fma4);
}

// AVX needs the SSE and YMM state bits of XCR0, together 0x06, and AVX-512 needs 0xE0 on top. So
// 0xE7 passes both and 0x07 only the first. 0x03 and 0xE3 lack the YMM bit, 0x04, and fail both,
// even where the upper bits are set.
TEST(cpu_features, os_state_needs_osxsave_avx_and_xcr0)
{
    struct row {
        const char* name;
        bool osxsave;
        bool avx;
        std::uint64_t xcr0;
        bool want_avx;
        bool want_avx512;
        bool xgetbv_read;
    };
    const row rows[] = {
        {"all there, AVX-512 too", true, true, 0xE7, true, true, true},
        {"AVX state only", true, true, 0x07, true, false, true},
        {"YMM state not enabled", true, true, 0x03, false, false, true},
        {"AVX-512 bits without YMM", true, true, 0xE3, false, false, true},
        {"no OSXSAVE: XGETBV would fault and is not run", false, true, 0xE7, false, false, false},
        {"no AVX", true, false, 0xE7, false, false, false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        fake_cpu cpu("GenuineIntel", 7, 0x80000001u);
        // Bit 27 says that the operating system has enabled XGETBV and bit 28 that the processor
        // has AVX. Both must be set before XCR0 is read.
        if (r.osxsave)
            cpu.set(1, ecx, 27);
        if (r.avx)
            cpu.set(1, ecx, 28);
        cpu.xcr0 = r.xcr0;
        const zo::cpu_features f(cpu.source());
        EXPECT_EQ(f.os_avx, r.want_avx);
        EXPECT_EQ(f.os_avx512, r.want_avx512);
        // Only whether it was called matters here, so reading XCR0 twice would also pass.
        EXPECT_EQ(cpu.xgetbv_calls > 0, r.xgetbv_read);
    }
}

// Runs on whatever processor is present, so it expects only what holds for any x86-64 machine, and
// checks that the vendor flags agree with the vendor text.
TEST(cpu_features, this_machine)
{
    const zo::cpu_features& f = zo::cpu_features::instance();
    EXPECT_EQ(&f, &zo::cpu_features::instance());
    EXPECT_TRUE(f.os_64bit);
    EXPECT_TRUE(f.x64);
    EXPECT_TRUE(f.sse2);   // baseline x86-64
    EXPECT_EQ(zo::cpu_vendor_string().size(), 12u);
    EXPECT_EQ(f.vendor_intel || f.vendor_amd, zo::cpu_vendor_string() == "GenuineIntel" || zo::cpu_vendor_string() == "AuthenticAMD");
}

TEST(cpu_features, report_of_an_avx2_processor_whose_os_does_not_save_avx_state)
{
    // The hardware section repeats the CPUID bits, so AVX and AVX2 read Yes there. The summary
    // follows the operating system state, and without OSXSAVE it reads No.
    fake_cpu cpu("GenuineIntel", 7, 0x80000001u);
    cpu.set(1, edx, 25);
    cpu.set(1, edx, 26);
    cpu.set(1, ecx, 28);   // AVX, but no OSXSAVE
    cpu.set(7, ebx, 5);    // AVX2
    cpu.set(0x80000001u, edx, 29);
    const zo::cpu_features f(cpu.source());

    // The capture must exist before print runs. The whole text is compared, so a new line, a
    // reordering or a change in padding needs the same change in the expected string.
    zo_test::stdout_capture out;
    f.print();
    EXPECT_EQ(out.text(),
              "CPU Vendor:\n"
              "    AMD         = No\n"
              "    Intel       = Yes\n"
              "\n"
              "OS Features:\n"
              "    64-bit      = Yes\n"
              "    OS AVX      = No\n"
              "    OS AVX512   = No\n"
              "\n"
              "Hardware Features:\n"
              "    MMX         = No\n"
              "    x64         = Yes\n"
              "    ABM         = No\n"
              "    RDRAND      = No\n"
              "    BMI1        = No\n"
              "    BMI2        = No\n"
              "    ADX         = No\n"
              "    MPX         = No\n"
              "    PREFETCHWT1 = No\n"
              "\n"
              "SIMD: 128-bit\n"
              "    SSE         = Yes\n"
              "    SSE2        = Yes\n"
              "    SSE3        = No\n"
              "    SSSE3       = No\n"
              "    SSE4a       = No\n"
              "    SSE4.1      = No\n"
              "    SSE4.2      = No\n"
              "    AES-NI      = No\n"
              "    SHA         = No\n"
              "\n"
              "SIMD: 256-bit\n"
              "    AVX         = Yes\n"
              "    XOP         = No\n"
              "    FMA3        = No\n"
              "    FMA4        = No\n"
              "    AVX2        = Yes\n"
              "\n"
              "SIMD: 512-bit\n"
              "    AVX512-F    = No\n"
              "    AVX512-CD   = No\n"
              "    AVX512-PF   = No\n"
              "    AVX512-ER   = No\n"
              "    AVX512-VL   = No\n"
              "    AVX512-BW   = No\n"
              "    AVX512-DQ   = No\n"
              "    AVX512-IFMA = No\n"
              "    AVX512-VBMI = No\n"
              "\n"
              "Summary:\n"
              "    Safe to use AVX:     No\n"
              "    Safe to use AVX512:  No\n"
              "\n");
}

} // namespace
