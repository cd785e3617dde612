#include "scanserver/KeskDscanner/acquisition/mimagecompressorrle.h"

#include <algorithm>
#include <cstring>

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

void MImageCompressorRLE::Compress() {
  if (m_source == nullptr) return;
  const int n = m_count;
  m_mapped.resize(n);
  for (int k = 0; k < n; ++k) m_mapped[k] = m_table[m_source[k]];
  const BYTE* m = m_mapped.data();
  // The worst case is one header per 128 literal bytes.
  m_packets.resize(static_cast<std::size_t>(n) + n / 128 + 1);
  BYTE* out = m_packets.data();
  int b = 0;
  while (b < n) {
    const int r = n - b;
    if (r > 2) {
      int i = 2;
      while (i <= 127 && i < r && m[b + i] == m[b + i - 1] && m[b + i - 1] == m[b + i - 2]) ++i;
      if (i > 2) {
        *out++ = static_cast<BYTE>(0x80 + (i - 1));
        *out++ = m[b];
        b += i;
        continue;
      }
    }
    const int left = n - b;
    int i = 0;
    while (i < 128 && i < left &&
           !(i + 2 < left && m[b + i] == m[b + i + 1] && m[b + i] == m[b + i + 2])) {
      ++i;
    }
    if (i > 0) {
      *out++ = static_cast<BYTE>(i - 1);
      std::memcpy(out, m + b, i);
      out += i;
      b += i;
    }
  }
  const int size = static_cast<int>(out - m_packets.data());
  m_output.SetSize(size);
  for (int start = 0; start < size; start += MArray<BYTE, BYTE>::kBlockSize) {
    const int length = std::min(size - start, MArray<BYTE, BYTE>::kBlockSize);
    std::memcpy(&m_output.ElementAt(start), m_packets.data() + start, length);
  }
  m_compressed = true;
}
