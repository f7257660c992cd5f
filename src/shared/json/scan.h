#pragma once

#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The bytes that end a plain run of string content, for the reader (which stops there) and the writer
// (which escapes them): the quote, the backslash and the control characters.
namespace vantoro::json::detail {

inline bool needs_attention(unsigned char c) { return c == '"' || c == '\\' || c < 0x20; }

#if defined(__SSE2__)
// Bit I set when byte I of V needs attention.
inline unsigned attention_mask(__m128i v) {
  const __m128i control_max = _mm_set1_epi8(0x1F);
  const __m128i hits = _mm_or_si128(
      _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('"')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\\'))),
      _mm_cmpeq_epi8(_mm_max_epu8(v, control_max), control_max));
  return static_cast<unsigned>(_mm_movemask_epi8(hits));
}

inline __m128i load16(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
#endif

}  // namespace vantoro::json::detail
