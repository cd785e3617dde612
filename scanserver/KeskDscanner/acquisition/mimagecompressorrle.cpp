/*
 * Maps the source bytes through a 256-entry table and packs the result into runs and literals.
 * Giving a range of values one table entry merges them into longer runs. GetCompressed does the
 * work once and keeps the result until SetSource drops it, so table ranges must be set before the
 * first call. The source is borrowed, not copied, and has to stay valid until then.
 */
#include "scanserver/KeskDscanner/acquisition/mimagecompressorrle.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

MImageCompressor::MImageCompressor(const BYTE* source, int count)
    : m_source(source), m_count(source ? std::max(count, 0) : 0), m_output(99000, 1024) {}

void MImageCompressor::SetSource(const BYTE* source, int count) {
  m_source = source;
  m_count = source ? std::max(count, 0) : 0;
  m_compressed = false;
  m_output.SetSize(0);
}

const MArray<BYTE, BYTE>& MImageCompressor::GetCompressed() {
  if (!m_compressed) Compress();
  return m_output;
}

MImageCompressorRLE::MImageCompressorRLE(const BYTE* source, int count)
    : MImageCompressor(source, count) {
  for (int i = 0; i < 256; ++i) m_table[i] = static_cast<BYTE>(i);
}

// The ends are clamped to the table, so -5 to 300 fills all 256 entries; a first above last
// changes nothing.
void MImageCompressorRLE::SetRange(BYTE value, int first, int last) {
  first = std::max(first, 0);
  last = std::min(last, 255);
  for (int i = first; i <= last; ++i) m_table[i] = value;
}

void MImageCompressorRLE::ResetRange(int first, int last) {
  first = std::max(first, 0);
  last = std::min(last, 255);
  for (int i = first; i <= last; ++i) m_table[i] = static_cast<BYTE>(i);
}

namespace {

constexpr int kPad = 32;  // bytes readable past the end of the mapped pixels

#if defined(__SSE2__)
// Bit k of the result is set where a[k] equals b[k], for 16 bytes at addresses of any alignment.
inline int Mask(const BYTE* a, const BYTE* b) {
  return _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a)),
                                          _mm_loadu_si128(reinterpret_cast<const __m128i*>(b))));
}
#endif

// The length of the run of m[0] at m, at most limit (at least 1).
int RunLength(const BYTE* m, int limit) {
  int i = 1;
#if defined(__SSE2__)
  const __m128i v = _mm_set1_epi8(static_cast<char>(m[0]));
  for (; i + 16 <= limit; i += 16) {
    const int same = _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(m + i)), v));
    // The lowest clear bit of same is the first differing byte: at i = 1, same = 0x0007 means m[1]
    // to m[3] match, and the length is 1 + 3 = 4.
    if (same != 0xFFFF) return i + __builtin_ctz(~same & 0xFFFF);
  }
#endif
  while (i < limit && m[i] == m[0]) ++i;
  return i;
}

// The first i below limit at which three equal bytes begin (i + 2 < left), or limit.
int TripleAt(const BYTE* m, int limit, int left) {
  int i = 0;
#if defined(__SSE2__)
  // The furthest load reads up to m[i + 17], hence the second condition.
  for (; i + 16 <= limit && i + 17 < left; i += 16) {
    const int triples = Mask(m + i, m + i + 1) & Mask(m + i + 1, m + i + 2);
    if (triples) return i + __builtin_ctz(triples);
  }
#endif
  for (; i < limit; ++i) {
    // A triple may begin below limit and end beyond it, but not beyond left.
    if (i + 2 < left && m[i] == m[i + 1] && m[i] == m[i + 2]) return i;
  }
  return limit;
}

static_assert(std::endian::native == std::endian::little, "pixels are taken eight at a time as a word");

// The pixels through the table: a copy for the identity, else eight at a time.
void MapPixels(const BYTE* source, int n, const BYTE* table, BYTE* out) {
  bool identity = true;
  for (int i = 0; i < 256 && identity; ++i) identity = table[i] == i;
  if (identity) {
    std::memcpy(out, source, static_cast<std::size_t>(n));
    return;
  }
  int k = 0;
  for (; k + 8 <= n; k += 8) {
    std::uint64_t in = 0, word = 0;
    std::memcpy(&in, source + k, sizeof in);
    // Byte j of the result comes from byte j of the input, so the pixels keep their order.
    for (int j = 0; j < 8; ++j) word |= std::uint64_t{table[(in >> (8 * j)) & 0xFF]} << (8 * j);
    std::memcpy(out + k, &word, sizeof word);
  }
  for (; k < n; ++k) out[k] = table[source[k]];
}

}  // namespace

void MImageCompressorRLE::Compress() {
  if (m_source == nullptr) return;
  const int n = m_count;
  m_mapped.resize(static_cast<std::size_t>(n) + kPad);
  MapPixels(m_source, n, m_table, m_mapped.data());
  const BYTE* m = m_mapped.data();
  // The worst case is one header per 128 literal bytes.
  m_packets.resize(static_cast<std::size_t>(n) + n / 128 + 1);
  BYTE* out = m_packets.data();
  int b = 0;
  while (b < n) {
    const int left = n - b;
    if (left > 2) {
      // The header's low seven bits hold the length less one, hence at most 128: 300 equal bytes
      // become runs of 128, 128 and 44, with headers FF, FF and AB.
      const int run = RunLength(m + b, std::min(left, 128));
      // A run of two would take two bytes as a packet, no fewer than inside a literal, and could
      // cost an extra literal header.
      if (run > 2) {
        *out++ = static_cast<BYTE>(0x80 + (run - 1));
        *out++ = m[b];
        b += run;
        continue;
      }
    }
    // No triple begins at b here, so literal is at least 1 and the loop advances. The bytes 5 5 7
    // 7 7 give a literal of two, then a run: 01 05 05 82 07.
    const int literal = TripleAt(m + b, std::min(128, left), left);
    if (literal > 0) {
      *out++ = static_cast<BYTE>(literal - 1);
      std::memcpy(out, m + b, literal);
      out += literal;
      b += literal;
    }
  }
  const int size = static_cast<int>(out - m_packets.data());
  m_output.SetSize(size);
  // Copies in pieces so that no memcpy crosses a multiple of kBlockSize in m_output.
  for (int start = 0; start < size; start += MArray<BYTE, BYTE>::kBlockSize) {
    const int length = std::min(size - start, MArray<BYTE, BYTE>::kBlockSize);
    std::memcpy(&m_output.ElementAt(start), m_packets.data() + start, length);
  }
  m_compressed = true;
}
