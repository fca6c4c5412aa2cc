// Finding the end of a run of text bytes: the first byte that is not a text byte (white
// space, a double quote, "&", "<" or ">"). Words are short, and a byte loop pays a
// mispredicted branch where each one ends; with SSE2 (every x86-64) sixteen bytes are
// classed at once and the end is found from a bit mask. Other targets use the byte loop.
// No load reads outside [floor, end).
#pragma once
#include <cstddef>

#include "common/char_class.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#define TAGFOLD_TEXT_SCAN_SSE2 1
#else
#define TAGFOLD_TEXT_SCAN_SSE2 0
#endif

namespace tagfold {

/// The first byte in [p, end) that is not a text byte, or end; a byte at a time.
inline const char* find_text_end_scalar(const char* p, const char* end) {
  while (p < end && char_class::is(*p, char_class::TEXT)) ++p;
  return p;
}

#if TAGFOLD_TEXT_SCAN_SSE2

/// Bit i set where p[i] is not a text byte, for the sixteen bytes at p.
inline unsigned non_text_mask(const char* p) {
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  // Tab, line feed, vertical tab, form feed and carriage return are 9 to 13.
  const __m128i above_tab = _mm_sub_epi8(bytes, _mm_set1_epi8(9));
  const __m128i control_space = _mm_cmpeq_epi8(_mm_min_epu8(above_tab, _mm_set1_epi8(4)), above_tab);
  // "<" and ">" differ only in the bit of value 2, '"' and "&" only in the bit of value 4.
  const __m128i angle = _mm_cmpeq_epi8(_mm_or_si128(bytes, _mm_set1_epi8(2)), _mm_set1_epi8('>'));
  const __m128i quote_or_ampersand = _mm_cmpeq_epi8(_mm_or_si128(bytes, _mm_set1_epi8(4)), _mm_set1_epi8('&'));
  const __m128i space = _mm_cmpeq_epi8(bytes, _mm_set1_epi8(' '));
  const __m128i stop = _mm_or_si128(_mm_or_si128(control_space, angle), _mm_or_si128(quote_or_ampersand, space));
  return static_cast<unsigned>(_mm_movemask_epi8(stop));
}

/// find_text_end_scalar, sixteen bytes at a time. floor <= p is where readable memory
/// starts: fewer than sixteen bytes before end are classed by a load that ends at end,
/// where it does not start before floor.
[[gnu::always_inline]] inline const char* find_text_end_sse2(const char* floor, const char* p, const char* end) {
  for (; end - p >= 16; p += 16) {
    const unsigned stops = non_text_mask(p);
    if (stops != 0) return p + __builtin_ctz(stops);
  }
  if (p == end) return end;
  if (end - floor < 16) return find_text_end_scalar(p, end);
  const int already_seen = 16 - static_cast<int>(end - p);
  const unsigned stops = non_text_mask(end - 16) >> already_seen;
  return stops != 0 ? p + __builtin_ctz(stops) : end;
}

[[gnu::always_inline]] inline const char* find_text_end(const char* floor, const char* p, const char* end) {
  return find_text_end_sse2(floor, p, end);
}

#else

inline const char* find_text_end(const char*, const char* p, const char* end) { return find_text_end_scalar(p, end); }

#endif

}  // namespace tagfold
