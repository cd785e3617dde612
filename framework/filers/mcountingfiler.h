// IOutFilerCounterBinary writes nothing and counts the bytes of the binary form, so that a
// buffer can be sized before the object is written into it with IOutFilerStreamBinary.
#pragma once

#include "framework/filers/mbinaryfilerbase.h"

class IOutFilerCounterBinary : public MBinaryWriter {
 public:
  explicit IOutFilerCounterBinary(ULONG start = 0) : m_count(start) {}

  ULONG GetCount() const { return m_count; }
  void SetCount(ULONG count) { m_count = count; }

 protected:
  bool Put(const void*, std::size_t n) override {
    m_count += static_cast<ULONG>(n);
    return true;
  }

 private:
  ULONG m_count;
};
