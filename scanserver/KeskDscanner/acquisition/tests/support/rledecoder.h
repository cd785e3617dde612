// Expands the run-length packets of MImageCompressorRLE, for the tests and the fuzz target.
// Refuses (false) a stream that ends inside a packet or a run packet shorter than 3.
#pragma once

#include <cstdint>
#include <vector>

namespace rle {

inline bool Decode(const std::vector<std::uint8_t>& in, std::vector<std::uint8_t>& out) {
  out.clear();
  std::size_t at = 0;
  while (at < in.size()) {
    const std::uint8_t header = in[at++];
    if (header & 0x80) {
      const int n = (header & 0x7F) + 1;
      if (n < 3 || at >= in.size()) return false;
      out.insert(out.end(), n, in[at++]);
    } else {
      const std::size_t n = header + 1u;
      if (in.size() - at < n) return false;
      out.insert(out.end(), in.begin() + at, in.begin() + at + n);
      at += n;
    }
  }
  return true;
}

}  // namespace rle
