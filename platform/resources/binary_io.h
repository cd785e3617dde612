// Little-endian numbers and length-prefixed UTF-16 texts, the encoding of resource data files
// and dialog templates. The reader never reads past its end and moves on only on success.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/types/wintypes.h"

namespace platform::resources {

class BinaryWriter {
 public:
  void Number(DWORD v) {
    for (int k = 0; k < 4; ++k) out_.push_back(static_cast<char>((v >> (8 * k)) & 0xFF));
  }
  void Text(std::u16string_view s) {
    Number(static_cast<DWORD>(s.size()));
    for (char16_t c : s) {
      out_.push_back(static_cast<char>(c & 0xFF));
      out_.push_back(static_cast<char>(c >> 8));
    }
  }
  // A length and the bytes.
  void Bytes(std::string_view s) {
    Number(static_cast<DWORD>(s.size()));
    out_ += s;
  }
  void Raw(std::string_view s) { out_ += s; }
  std::string Take() { return std::move(out_); }

 private:
  std::string out_;
};

class BinaryReader {
 public:
  explicit BinaryReader(std::string_view bytes) : bytes_(bytes) {}

  bool Number(DWORD& v) {
    if (bytes_.size() - pos_ < 4) return false;
    v = 0;
    for (int k = 0; k < 4; ++k) {
      v |= static_cast<DWORD>(static_cast<unsigned char>(bytes_[pos_ + k])) << (8 * k);
    }
    pos_ += 4;
    return true;
  }
  bool Text(std::u16string& s) {
    DWORD n = 0;
    const std::size_t start = pos_;
    if (!Number(n) || (bytes_.size() - pos_) / 2 < n) return Rewind(start);
    s.resize(n);
    for (DWORD k = 0; k < n; ++k, pos_ += 2) {
      s[k] = static_cast<char16_t>(static_cast<unsigned char>(bytes_[pos_]) |
                                   static_cast<unsigned char>(bytes_[pos_ + 1]) << 8);
    }
    return true;
  }
  bool Bytes(std::string& s) {
    DWORD n = 0;
    const std::size_t start = pos_;
    if (!Number(n) || bytes_.size() - pos_ < n) return Rewind(start);
    s.assign(bytes_.substr(pos_, n));
    pos_ += n;
    return true;
  }
  // A count of items that each take at least `minSize` bytes, checked against what is left.
  bool Count(DWORD& n, std::size_t minSize) {
    const std::size_t start = pos_;
    if (!Number(n) || n > (bytes_.size() - pos_) / minSize) return Rewind(start);
    return true;
  }
  bool AtEnd() const { return pos_ == bytes_.size(); }

 private:
  bool Rewind(std::size_t to) {
    pos_ = to;
    return false;
  }

  std::string_view bytes_;
  std::size_t pos_ = 0;
};

}  // namespace platform::resources
