#pragma once
// Where the next ZIP signature may start: the first "PK" in a run of bytes.
// Every record signature opens with those two bytes, and in compressed or
// random data a pair turns up about once in 64 KiB where a lone 'P' turns up
// every 256 bytes, so the searches stop far less often than on the first byte
// alone. The caller checks the two bytes that follow.

#include <cstddef>
#include <cstring>

// The 32-bit Windows build is compiled for processors without SSE2; it takes
// the same sixteen-at-a-time search where the processor has SSE2, as nearly
// every one running it does.
#if defined(__SSE2__)
#define QZR_PAIR_SEARCH_SSE2 1
#define QZR_PAIR_SEARCH_TARGET
#elif defined(__i386__) && defined(__GNUC__)
#define QZR_PAIR_SEARCH_SSE2 1
#define QZR_PAIR_SEARCH_TARGET __attribute__((target("sse2")))
#endif

#if defined(QZR_PAIR_SEARCH_SSE2)
#include <emmintrin.h>
#endif

#include "zip/ZipFormat.h"

#if defined(QZR_PAIR_SEARCH_SSE2)
// Sixteen positions at a time: the first bytes compared at once, and beside
// them the bytes one further on; a set bit in both masks is a pair. Returns
// the first pair's position, or where fewer than sixteen positions are left.
QZR_PAIR_SEARCH_TARGET inline std::size_t SkipToPairSixteenAtATime(const unsigned char* bytes,
                                                                   std::size_t windows) {
  constexpr std::size_t kLanes = 16;
  const __m128i first = _mm_set1_epi8(static_cast<char>(zipformat::kSignatureFirstByte));
  const __m128i second = _mm_set1_epi8(static_cast<char>(zipformat::kSignatureSecondByte));
  std::size_t at = 0;
  for (; at + kLanes <= windows; at += kLanes) {
    const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at));
    const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at + 1));
    const int pairs =
        _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(here, first), _mm_cmpeq_epi8(next, second)));
    if (pairs != 0)
      return at + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(pairs)));
  }
  return at;
}

inline bool PairSearchHasSse2() {
#if defined(__SSE2__)
  return true;
#else
  static const bool hasSse2 = __builtin_cpu_supports("sse2");
  return hasSse2;
#endif
}
#endif

// The first position below windows where kSignatureFirstByte is followed by
// kSignatureSecondByte, or windows when there is none. Reads bytes[0] to
// bytes[windows] inclusive.
inline std::size_t FindSignatureStart(const unsigned char* bytes, std::size_t windows) {
  std::size_t at = 0;
#if defined(QZR_PAIR_SEARCH_SSE2)
  // A pair found there is found again at once by the look below.
  if (PairSearchHasSse2()) at = SkipToPairSixteenAtATime(bytes, windows);
#endif
  while (at < windows) {
    const void* p = std::memchr(bytes + at, zipformat::kSignatureFirstByte, windows - at);
    if (p == nullptr) return windows;
    at = static_cast<std::size_t>(static_cast<const unsigned char*>(p) - bytes);
    if (bytes[at + 1] == zipformat::kSignatureSecondByte) return at;
    ++at;
  }
  return windows;
}
