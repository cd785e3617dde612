// The binary form appended to and read from the framework's growable byte arrays:
// IOutFilerStream appends to an MArray, IOutFilerLightStream to an MLightArray, and
// IInFilerStream reads an MArrayEq from its first byte. None owns its array.
//
// Defined here in full: the arrays belong to the math module, which builds on this one.
#pragma once

#include <algorithm>
#include <cstring>

#include "framework/filers/mbinaryfilerbase.h"
#include "framework/math/marray.h"
#include "framework/math/mlightarray.h"

class IOutFilerStream : public MBinaryWriter {
 public:
  explicit IOutFilerStream(MArray<unsigned char>* array) : m_array(array) {}

 protected:
  bool Put(const void* bytes, std::size_t n) override {
    using Array = MArray<unsigned char>;
    const auto* p = static_cast<const unsigned char*>(bytes);
    m_array->EnsureCapacity(static_cast<int>(n));
    const int at = m_array->GetSize();
    m_array->SetSize(at + static_cast<int>(n));
    // Block by block: each block of the array is contiguous, the blocks are not.
    for (std::size_t done = 0; done < n;) {
      const int i = at + static_cast<int>(done);
      const std::size_t room = static_cast<std::size_t>(Array::kBlockSize - (i & Array::kBlockMask));
      const std::size_t piece = std::min(room, n - done);
      std::memcpy(&m_array->ElementAt(i), p + done, piece);
      done += piece;
    }
    return true;
  }

 private:
  MArray<unsigned char>* m_array;
};

class IOutFilerLightStream : public MBinaryWriter {
 public:
  explicit IOutFilerLightStream(MLightArray<unsigned char>* array) : m_array(array) {}

 protected:
  bool Put(const void* bytes, std::size_t n) override {
    const int at = m_array->GetSize();
    m_array->SetSize(at + static_cast<int>(n));
    std::memcpy(m_array->GetData() + at, bytes, n);
    return true;
  }

 private:
  MLightArray<unsigned char>* m_array;
};

class IInFilerStream : public MBinaryReader {
 public:
  explicit IInFilerStream(const MArrayEq<unsigned char>* array) : m_array(array) {}

 protected:
  bool Get(void* out, std::size_t n) override {
    if (out == nullptr || Remaining() < n) return false;
    auto* p = static_cast<unsigned char*>(out);
    using Array = MArray<unsigned char>;
    // Block by block, as IOutFilerStream writes.
    for (std::size_t done = 0; done < n;) {
      const std::size_t room = static_cast<std::size_t>(Array::kBlockSize - (m_index & Array::kBlockMask));
      const std::size_t piece = std::min(room, n - done);
      std::memcpy(p + done, &m_array->ElementAt(m_index), piece);
      done += piece;
      m_index += static_cast<int>(piece);
    }
    return true;
  }
  std::uint64_t Remaining() const override {
    return static_cast<std::uint64_t>(m_array->GetSize() - m_index);
  }

 private:
  const MArrayEq<unsigned char>* m_array;
  int m_index = 0;
};
