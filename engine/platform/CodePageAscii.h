// ASCII runs for the codecs: copying a run of ASCII between 8-bit and wide
// text 16 characters at a time, the path that plain markup and script text
// take. SSE2 where the compiler targets it, a portable word-at-a-time loop
// elsewhere (32-bit x86 without SSE2, other machines). On x86-64 processors
// with AVX2 (checked once, while the program loads) the UTF-8 codec takes them
// 32 at a time; the table codecs keep the inline 16-wide copy, which costs
// less on the short runs between double-byte characters.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define KOVRA_CODEPAGE_AVX2 1
#endif

namespace kovra::detail {

// The codecs convert a block of this many units at a time through a buffer
// on the stack, and append it from there: the target's storage is written
// once, never zero-filled first.
inline constexpr size_t kBlockUnits = 4096;

// Copies the ASCII run at the start of in[0, n) to out, widened; returns its
// length. out must have room for n units: a block holding the end of the run
// is written whole, the units after the run being garbage for the caller to
// overwrite.
inline size_t WidenAscii(const char* in, size_t n, char16_t* out) {
  size_t i = 0;
#ifdef __SSE2__
  const __m128i zero = _mm_setzero_si128();
  for (; i + 16 <= n; i += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_unpacklo_epi8(bytes, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 8), _mm_unpackhi_epi8(bytes, zero));
    const unsigned high_bits = static_cast<unsigned>(_mm_movemask_epi8(bytes));
    if (high_bits != 0) return i + std::countr_zero(high_bits);
  }
#else
  for (; i + 8 <= n; i += 8) {
    uint64_t word;
    std::memcpy(&word, in + i, 8);
    if (word & 0x8080808080808080u) break;
    for (size_t j = 0; j < 8; ++j) out[i + j] = static_cast<unsigned char>(in[i + j]);
  }
#endif
  for (; i < n && static_cast<unsigned char>(in[i]) < 0x80; ++i) {
    out[i] = static_cast<unsigned char>(in[i]);
  }
  return i;
}

// Copies the run of units below 0x80 at the start of in[0, n) to out as
// bytes; returns its length. out must have room for n bytes, as above.
inline size_t NarrowAscii(const char16_t* in, size_t n, char* out) {
  size_t i = 0;
#ifdef __SSE2__
  const __m128i zero = _mm_setzero_si128();
  const __m128i non_ascii = _mm_set1_epi16(static_cast<short>(0xFF80));
  for (; i + 16 <= n; i += 16) {
    const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
    const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i + 8));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(lo, hi));
    const __m128i lo_ascii = _mm_cmpeq_epi16(_mm_and_si128(lo, non_ascii), zero);
    const __m128i hi_ascii = _mm_cmpeq_epi16(_mm_and_si128(hi, non_ascii), zero);
    // One bit per unit, set where the unit is ASCII.
    const unsigned ascii_bits =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(lo_ascii, hi_ascii)));
    if (ascii_bits != 0xFFFF) return i + std::countr_one(ascii_bits);
  }
#else
  for (; i + 4 <= n; i += 4) {
    uint64_t word;
    std::memcpy(&word, in + i, 8);
    if (word & 0xFF80FF80FF80FF80u) break;
    for (size_t j = 0; j < 4; ++j) out[i + j] = static_cast<char>(in[i + j]);
  }
#endif
  for (; i < n && in[i] < 0x80; ++i) out[i] = static_cast<char>(in[i]);
  return i;
}

// Length of the ASCII run at the start of in[0, n).
inline size_t AsciiPrefix(const char* in, size_t n) {
  size_t i = 0;
#ifdef __SSE2__
  for (; i + 16 <= n; i += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
    const unsigned high_bits = static_cast<unsigned>(_mm_movemask_epi8(bytes));
    if (high_bits != 0) return i + std::countr_zero(high_bits);
  }
#else
  for (; i + 8 <= n; i += 8) {
    uint64_t word;
    std::memcpy(&word, in + i, 8);
    if (word & 0x8080808080808080u) break;
  }
#endif
  while (i < n && static_cast<unsigned char>(in[i]) < 0x80) ++i;
  return i;
}

#if defined(KOVRA_CODEPAGE_AVX2)

// Whether the processor has AVX2. Worked out while the program loads; a
// conversion that runs before that (from another static initializer) sees
// false and takes the SSE2 paths, which give the same results.
inline const bool kHasAvx2 = [] {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") != 0;
}();

// WidenAscii, 32 bytes at a time; same contract.
__attribute__((target("avx2"))) inline size_t WidenAsciiAvx2(const char* in, size_t n,
                                                             char16_t* out) {
  size_t i = 0;
  for (; i + 32 <= n; i += 32) {
    const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i),
                        _mm256_cvtepu8_epi16(_mm256_castsi256_si128(bytes)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i + 16),
                        _mm256_cvtepu8_epi16(_mm256_extracti128_si256(bytes, 1)));
    const unsigned high_bits = static_cast<unsigned>(_mm256_movemask_epi8(bytes));
    if (high_bits != 0) return i + std::countr_zero(high_bits);
  }
  return i + WidenAscii(in + i, n - i, out + i);
}

// NarrowAscii, 32 units at a time; same contract.
__attribute__((target("avx2"))) inline size_t NarrowAsciiAvx2(const char16_t* in, size_t n,
                                                              char* out) {
  const __m256i non_ascii = _mm256_set1_epi16(static_cast<short>(0xFF80));
  const __m256i zero = _mm256_setzero_si256();
  size_t i = 0;
  for (; i + 32 <= n; i += 32) {
    const __m256i lo = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i));
    const __m256i hi = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i + 16));
    // packus interleaves the two 128-bit halves; the permute puts them back in
    // order.
    const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi16(lo, hi), 0xD8);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), packed);
    if (_mm256_testz_si256(_mm256_or_si256(lo, hi), non_ascii)) continue;
    // One bit per unit, set where the unit is ASCII.
    const __m256i lo_ascii = _mm256_cmpeq_epi16(_mm256_and_si256(lo, non_ascii), zero);
    const __m256i hi_ascii = _mm256_cmpeq_epi16(_mm256_and_si256(hi, non_ascii), zero);
    const unsigned ascii_bits = static_cast<unsigned>(_mm256_movemask_epi8(
        _mm256_permute4x64_epi64(_mm256_packs_epi16(lo_ascii, hi_ascii), 0xD8)));
    return i + std::countr_one(ascii_bits);
  }
  return i + NarrowAscii(in + i, n - i, out + i);
}

#endif

}  // namespace kovra::detail
