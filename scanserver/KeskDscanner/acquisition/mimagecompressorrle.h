// Image compressors: MImageCompressor holds the source pixels and the compressed bytes;
// MImageCompressorRLE maps every pixel through a 256-entry table (identity at first; a caller
// may quantise ranges of values) and run-length encodes the mapped bytes as packets, with no
// header and no terminator:
//   run      0x80 + (n - 1), n = 3 .. 128, then one byte v: n copies of v;
//   literal  n - 1, n = 1 .. 128, then n bytes as they stand.
// Runs shorter than three stay in literals; a literal ends where a run of three begins.
#pragma once

#include <vector>

#include "framework/math/marray.h"
#include "platform/types/wintypes.h"

class MImageCompressor {
 public:
  MImageCompressor() : MImageCompressor(nullptr, 0) {}
  MImageCompressor(const BYTE* source, int count);
  MImageCompressor(const MImageCompressor&) = delete;
  MImageCompressor& operator=(const MImageCompressor&) = delete;
  virtual ~MImageCompressor() = default;

  // Only marks the source compressed.
  virtual void Compress() { m_compressed = true; }

  // The bytes to compress (not owned; may be null); the compressed bytes are emptied.
  void SetSource(const BYTE* source, int count);
  // Compresses on the first call after SetSource; the array stays the compressor's and is
  // valid until the next SetSource.
  const MArray<BYTE, BYTE>& GetCompressed();

 protected:
  const BYTE* m_source;
  int m_count;
  MArray<BYTE, BYTE> m_output;
  bool m_compressed = false;
};

class MImageCompressorRLE : public MImageCompressor {
 public:
  MImageCompressorRLE() : MImageCompressorRLE(nullptr, 0) {}
  MImageCompressorRLE(const BYTE* source, int count);

  void Compress() override;

  // Table entries first .. last (kept within 0 .. 255) map to value; nothing when last < first.
  void SetRange(BYTE value, int first, int last);
  // Entries first .. last map to themselves again.
  void ResetRange(int first, int last);
  BYTE Map(BYTE value) const { return m_table[value]; }

 private:
  BYTE m_table[256];
  std::vector<BYTE> m_mapped;
  std::vector<BYTE> m_packets;
};
