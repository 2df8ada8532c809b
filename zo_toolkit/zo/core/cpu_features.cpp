/*
 * Reads which instruction sets the processor reports and which register state the operating system
 * saves, and keeps both as flags in one record. Detection asks its questions through a source
 * object, so the same code runs on the real instructions or on made-up answers. detect() fills the
 * operating system and vendor flags first, then finds the highest leaves and walks the flag table
 * once for each of the leaves 1, 7 and 0x80000001 that exists. The shared record from instance()
 * feeds the printed report.
 */
#include "zo/core/cpu_features.h"

#include <cpuid.h>

#include <cstring>
#include <iostream>

namespace zo {

void cpuid(std::int32_t info[4], std::int32_t leaf)
{
    unsigned a = 0, b = 0, c = 0, d = 0;
    __cpuid_count(static_cast<unsigned>(leaf), 0u, a, b, c, d);
    info[0] = static_cast<std::int32_t>(a);
    info[1] = static_cast<std::int32_t>(b);
    info[2] = static_cast<std::int32_t>(c);
    info[3] = static_cast<std::int32_t>(d);
}

std::uint64_t xgetbv(std::uint32_t index)
{
    std::uint32_t eax = 0, edx = 0;
    __asm__ volatile("xgetbv" : "=a"(eax), "=d"(edx) : "c"(index));
    return (static_cast<std::uint64_t>(edx) << 32) | eax;
}

cpu_features::source cpu_features::source::real()
{
    return source{&zo::cpuid, &zo::xgetbv};
}

namespace {

bool bit(std::int32_t reg, int n)
{
    // Shifted as unsigned, so bit 31, the sign bit of the stored register, reads like the others.
    return (static_cast<std::uint32_t>(reg) >> n) & 1u;
}

// The values index info[] as cpuid() fills it, so the order must stay EAX, EBX, ECX, EDX.
enum reg { eax, ebx, ecx, edx };

// Which CPUID bit sets which flag.
struct flag_bit {
    bool cpu_features::*flag;
    std::uint32_t leaf;
    reg r;
    int n;
};

// The row {avx2, 7, ebx, 5} sets avx2 from bit 5 of EBX in leaf 7. A row for a leaf other than 1,
// 7 or 0x80000001 has no effect until detect() queries that leaf too.
const flag_bit flag_bits[] = {
    {&cpu_features::mmx, 1, edx, 23},
    {&cpu_features::sse, 1, edx, 25},
    {&cpu_features::sse2, 1, edx, 26},
    {&cpu_features::sse3, 1, ecx, 0},
    {&cpu_features::ssse3, 1, ecx, 9},
    {&cpu_features::fma3, 1, ecx, 12},
    {&cpu_features::sse41, 1, ecx, 19},
    {&cpu_features::sse42, 1, ecx, 20},
    {&cpu_features::aes, 1, ecx, 25},
    {&cpu_features::avx, 1, ecx, 28},
    {&cpu_features::rdrand, 1, ecx, 30},
    {&cpu_features::bmi1, 7, ebx, 3},
    {&cpu_features::avx2, 7, ebx, 5},
    {&cpu_features::bmi2, 7, ebx, 8},
    {&cpu_features::mpx, 7, ebx, 14},
    {&cpu_features::avx512_f, 7, ebx, 16},
    {&cpu_features::avx512_dq, 7, ebx, 17},
    {&cpu_features::adx, 7, ebx, 19},
    {&cpu_features::avx512_ifma, 7, ebx, 21},
    {&cpu_features::avx512_pf, 7, ebx, 26},
    {&cpu_features::avx512_er, 7, ebx, 27},
    {&cpu_features::avx512_cd, 7, ebx, 28},
    {&cpu_features::sha, 7, ebx, 29},
    {&cpu_features::avx512_bw, 7, ebx, 30},
    {&cpu_features::avx512_vl, 7, ebx, 31},
    {&cpu_features::prefetchwt1, 7, ecx, 0},
    {&cpu_features::avx512_vbmi, 7, ecx, 1},
    {&cpu_features::abm, 0x80000001u, ecx, 5},
    {&cpu_features::sse4a, 0x80000001u, ecx, 6},
    {&cpu_features::xop, 0x80000001u, ecx, 11},
    {&cpu_features::fma4, 0x80000001u, ecx, 16},
    {&cpu_features::x64, 0x80000001u, edx, 29},
};

// Writes false as well as true to the flags of this leaf. The caller checks first that the leaf
// exists, since CPUID may answer an unsupported one with unrelated data.
void set_flags_of_leaf(cpu_features& f, const cpu_features::source& from, std::uint32_t leaf)
{
    std::int32_t info[4] = {};
    from.cpuid(info, static_cast<std::int32_t>(leaf));
    for (const flag_bit& b : flag_bits) {
        if (b.leaf == leaf)
            f.*b.flag = bit(info[b.r], b.n);
    }
}

} // namespace

bool os_is_64bit()
{
    return true;   // the toolkit is built for x86-64 only
}

bool os_saves_avx_state(const cpu_features::source& from)
{
    std::int32_t info[4] = {};
    from.cpuid(info, 1);
    const bool osxsave = bit(info[ecx], 27);
    const bool avx = bit(info[ecx], 28);
    // XGETBV itself faults without OSXSAVE, so it is read only after that test.
    return osxsave && avx && (from.xgetbv(0) & 0x6) == 0x6;
}

bool os_saves_avx512_state(const cpu_features::source& from)
{
    // The AVX test comes first, so XGETBV is not reached without OSXSAVE. XCR0 of 0xE7 passes; 0x7
    // leaves 0x6 and fails.
    return os_saves_avx_state(from) && (from.xgetbv(0) & 0xE6) == 0xE6;
}

std::string cpu_vendor_string(const cpu_features::source& from)
{
    std::int32_t info[4] = {};
    from.cpuid(info, 0);
    // One byte more than three registers fill, so the zeroed last byte ends the text. An Intel
    // processor gives "Genu", "ineI" and "ntel" in the order copied.
    char text[13] = {};
    std::memcpy(text, &info[ebx], 4);
    std::memcpy(text + 4, &info[edx], 4);
    std::memcpy(text + 8, &info[ecx], 4);
    return std::string(text);   // ends at the first zero byte
}

cpu_features::cpu_features()
    : cpu_features(source::real())
{
}

cpu_features::cpu_features(const source& from)
{
    detect(from);
}

void cpu_features::detect(const source& from)
{
    os_64bit = os_is_64bit();
    os_avx = os_saves_avx_state(from);
    os_avx512 = os_saves_avx512_state(from);

    const std::string vendor = cpu_vendor_string(from);
    // Neither flag is set to false here; another vendor's text leaves both as they were.
    if (vendor == "GenuineIntel")
        vendor_intel = true;
    else if (vendor == "AuthenticAMD")
        vendor_amd = true;

    std::int32_t info[4] = {};
    from.cpuid(info, 0);
    const std::int32_t highest_basic = info[eax];
    from.cpuid(info, static_cast<std::int32_t>(0x80000000u));
    // Kept unsigned because extended leaf numbers have the top bit set: 0x80000008 would be
    // negative as a signed value and fail the comparison below.
    const std::uint32_t highest_extended = static_cast<std::uint32_t>(info[eax]);

    if (highest_basic >= 1)
        set_flags_of_leaf(*this, from, 1);
    // Tested apart from leaf 1: a highest leaf of 5 still fills the leaf 1 flags and leaves those
    // of leaf 7 alone.
    if (highest_basic >= 7)
        set_flags_of_leaf(*this, from, 7);
    if (highest_extended >= 0x80000001u)
        set_flags_of_leaf(*this, from, 0x80000001u);
}

const cpu_features& cpu_features::instance()
{
    // Default construction reads the real processor, and const keeps the shared record from being
    // detected again.
    static const cpu_features record;
    return record;
}

void print_flag(const char* label, bool value)
{
    std::cout << label << (value ? "Yes" : "No") << std::endl;
}

void cpu_features::print() const
{
    const auto header = [](const char* text) { std::cout << text << std::endl; };
    const auto end_section = [] { std::cout << std::endl; };

    header("CPU Vendor:");
    print_flag("    AMD         = ", vendor_amd);
    print_flag("    Intel       = ", vendor_intel);
    end_section();

    header("OS Features:");
    print_flag("    64-bit      = ", os_64bit);
    print_flag("    OS AVX      = ", os_avx);
    print_flag("    OS AVX512   = ", os_avx512);
    end_section();

    header("Hardware Features:");
    print_flag("    MMX         = ", mmx);
    print_flag("    x64         = ", x64);
    print_flag("    ABM         = ", abm);
    print_flag("    RDRAND      = ", rdrand);
    print_flag("    BMI1        = ", bmi1);
    print_flag("    BMI2        = ", bmi2);
    print_flag("    ADX         = ", adx);
    print_flag("    MPX         = ", mpx);
    print_flag("    PREFETCHWT1 = ", prefetchwt1);
    end_section();

    header("SIMD: 128-bit");
    print_flag("    SSE         = ", sse);
    print_flag("    SSE2        = ", sse2);
    print_flag("    SSE3        = ", sse3);
    print_flag("    SSSE3       = ", ssse3);
    print_flag("    SSE4a       = ", sse4a);
    print_flag("    SSE4.1      = ", sse41);
    print_flag("    SSE4.2      = ", sse42);
    print_flag("    AES-NI      = ", aes);
    print_flag("    SHA         = ", sha);
    end_section();

    header("SIMD: 256-bit");
    print_flag("    AVX         = ", avx);
    print_flag("    XOP         = ", xop);
    print_flag("    FMA3        = ", fma3);
    print_flag("    FMA4        = ", fma4);
    print_flag("    AVX2        = ", avx2);
    end_section();

    header("SIMD: 512-bit");
    print_flag("    AVX512-F    = ", avx512_f);
    print_flag("    AVX512-CD   = ", avx512_cd);
    print_flag("    AVX512-PF   = ", avx512_pf);
    print_flag("    AVX512-ER   = ", avx512_er);
    print_flag("    AVX512-VL   = ", avx512_vl);
    print_flag("    AVX512-BW   = ", avx512_bw);
    print_flag("    AVX512-DQ   = ", avx512_dq);
    print_flag("    AVX512-IFMA = ", avx512_ifma);
    print_flag("    AVX512-VBMI = ", avx512_vbmi);
    end_section();

    header("Summary:");
    print_flag("    Safe to use AVX:     ", avx && os_avx);
    // os_avx512 looks at no AVX-512 bit of CPUID, so avx512_f is needed beside it. The other
    // AVX-512 subsets are not part of this answer.
    print_flag("    Safe to use AVX512:  ", avx512_f && os_avx512);
    end_section();
}

void print_cpu_features()
{
    cpu_features::instance().print();
}

} // namespace zo
