#pragma once

#include <immintrin.h>

#include <string>

// Vectors as text, for looking at kernel registers while debugging:
//   "0x01000000,0xFFFFFFFF,0xFF000000,0x00000000 1,4294967295,255,0"
// four bytes per hexadecimal group in memory order (so an element's least significant byte
// comes first), then every 32-bit element as an unsigned decimal number. The 256-bit forms are
// built for AVX and are called only from AVX2 code.

namespace zo {

std::string vector_text(__m128i v);
std::string vector_text(const char* label, __m128i v);   // "label: <text> "; label not null
void print_vector(__m128i v);                             // the text, newline, flush

__attribute__((target("avx"))) std::string vector_text(__m256i v);
__attribute__((target("avx"))) std::string vector_text(const char* label, __m256i v);
__attribute__((target("avx"))) void print_vector(__m256i v);

} // namespace zo
