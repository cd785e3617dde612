// MSerializedStripe: one scan line as the scanner service hands it out, a VARIANT holding the
// binary form of the line's stripe as a one-dimensional byte array (VT_ARRAY | VT_UI1). The
// object owns the VARIANT: it unlocks the array and clears the VARIANT when it goes.
#pragma once

#include <cstddef>

#include "framework/scandata/mscanstripe2d.h"
#include "platform/oleaut/variant.h"

class MSerializedStripe {
 public:
  MSerializedStripe();
  ~MSerializedStripe();
  MSerializedStripe(const MSerializedStripe&) = delete;
  MSerializedStripe& operator=(const MSerializedStripe&) = delete;

  // The empty VARIANT that the service's read fills.
  VARIANT* Get() { return &m_variant; }
  // Locks the bytes: true when the VARIANT is a one-dimensional byte array whose bounds read.
  bool AccessBytes();
  // Reads the stripe from the locked bytes (class versions 1 to 19); false, with the stripe
  // unchanged, when they do not form one or none are locked.
  bool ReadInto(MScanStripe2D& stripe) const;

 private:
  VARIANT m_variant;
  SAFEARRAY* m_locked = nullptr;
  const void* m_bytes = nullptr;
  std::size_t m_size = 0;
};
