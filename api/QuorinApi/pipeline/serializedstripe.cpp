/*
 * Unpacks a VARIANT's byte array into a stripe in two steps: AccessBytes checks and locks the
 * array, then ReadInto parses the locked bytes. The lock lasts until destruction, so the VARIANT
 * must be filled before AccessBytes and left alone once it succeeds.
 */
#include "api/QuorinApi/pipeline/serializedstripe.h"

#include "framework/filers/mfiler.h"
#include "framework/filers/mmemoryfiler.h"
#include "platform/oleaut/safearray.h"

MSerializedStripe::MSerializedStripe() { VariantInit(&m_variant); }

MSerializedStripe::~MSerializedStripe() {
  // Unlock first: VariantClear refuses to free an array that is still locked.
  if (m_locked != nullptr) SafeArrayUnaccessData(m_locked);
  VariantClear(&m_variant);
}

bool MSerializedStripe::AccessBytes() {
  // A repeated call keeps the first lock, so the single unlock in the destructor matches.
  if (m_locked != nullptr) return true;
  if (m_variant.vt != (VT_ARRAY | VT_UI1) || m_variant.parray == nullptr) return false;
  SAFEARRAY* array = m_variant.parray;
  LONG lower = 0, upper = 0;
  if (SafeArrayGetDim(array) != 1 || FAILED(SafeArrayGetLBound(array, 1, &lower)) ||
      FAILED(SafeArrayGetUBound(array, 1, &upper))) {
    return false;
  }
  void* data = nullptr;
  if (FAILED(SafeArrayAccessData(array, &data))) return false;
  m_locked = array;
  m_bytes = data;
  // An empty array has upper bound lower - 1.
  const LONGLONG count = LONGLONG{upper} - lower + 1;
  m_size = count > 0 ? static_cast<std::size_t>(count) : 0;
  return true;
}

bool MSerializedStripe::ReadInto(MScanStripe2D& stripe) const {
  if (m_locked == nullptr) return false;
  IInFilerStreamBinary reader(m_bytes, m_size);
  MFiler filer(&reader, nullptr);
  return stripe.ReadBinary(filer);
}
