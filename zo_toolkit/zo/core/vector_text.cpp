/*
 * Formats vector registers as text by storing them into a local byte array, which one helper
 * shared by both widths then prints. The labelled and printing forms build on the plain one. The
 * stores are the unaligned kind, so the arrays need no special alignment.
 */
#include "zo/core/vector_text.h"

#include <cstdint>
#include <cstring>
#include <iostream>

namespace zo {

namespace {

// bytes must hold four bytes for each of the element_count elements.
std::string bytes_text(const unsigned char* bytes, int element_count)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (int e = 0; e < element_count; ++e) {
        text += e == 0 ? "0x" : ",0x";
        for (int i = 0; i < 4; ++i) {
            const unsigned char b = bytes[e * 4 + i];
            text += digits[b >> 4];
            text += digits[b & 0xF];
        }
    }
    text += ' ';
    for (int e = 0; e < element_count; ++e) {
        std::uint32_t value = 0;
        // Takes the four bytes in the machine's order: 01 00 00 00 prints as 0x01000000 above but
        // as 1 here. The copy avoids an unaligned read.
        std::memcpy(&value, bytes + e * 4, 4);
        if (e > 0)
            text += ',';
        text += std::to_string(value);
    }
    return text;
}

} // namespace

std::string vector_text(__m128i v)
{
    unsigned char bytes[16];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes), v);
    return bytes_text(bytes, 4);
}

std::string vector_text(const char* label, __m128i v)
{
    return std::string(label) + ": " + vector_text(v) + ' ';
}

void print_vector(__m128i v)
{
    std::cout << vector_text(v) << std::endl;
}

__attribute__((target("avx"))) std::string vector_text(__m256i v)
{
    unsigned char bytes[32];
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(bytes), v);
    return bytes_text(bytes, 8);
}

__attribute__((target("avx"))) std::string vector_text(const char* label, __m256i v)
{
    return std::string(label) + ": " + vector_text(v) + ' ';
}

__attribute__((target("avx"))) void print_vector(__m256i v)
{
    std::cout << vector_text(v) << std::endl;
}

} // namespace zo
