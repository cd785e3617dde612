/*
 * Creates, indexes, copies, resizes and destroys safe arrays. One allocation holds a private
 * prefix followed by the descriptor, and a second holds the elements; the feature flags decide how
 * an element is copied and released. Element memory starts zeroed, which stands for an empty
 * element of each kind, so partly filled arrays can be destroyed like full ones. Bounds are stored
 * in reverse of the caller's order, which puts the dimension that Redim may change first. A lock
 * count in the descriptor makes resizing and destruction fail while it is above zero.
 */
#include "platform/oleaut/safearray.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "platform/oleaut/recordinfo.h"
#include "platform/oleaut/vartype_info.h"

using platform::oleaut::ArrayElementSize;

namespace {

// Stored in front of every descriptor we allocate: the element type, interface id and record
// description (a reference held).
struct Prefix {
  // Meaningful only while fFeatures has FADF_HAVEIID.
  IID iid;
  // Meaningful only while fFeatures has FADF_HAVEVARTYPE; record and interface arrays leave it 0.
  DWORD vt;
  DWORD reserved;
  // Null unless the array was created for VT_RECORD; SafeArrayDestroyDescriptor drops the
  // reference.
  IRecordInfo* recordInfo;
};
// The descriptor starts right after the prefix in the same block, so the prefix size must keep it
// aligned.
static_assert(sizeof(Prefix) % alignof(SAFEARRAY) == 0);

constexpr std::uint64_t kMaxDataBytes = 0x7FFFFFFFu;
constexpr ULONG kMaxLocks = 0xFFFF;
// With any of these flags the element memory is not ours to free or reallocate.
constexpr USHORT kForeignData = FADF_AUTO | FADF_STATIC | FADF_EMBEDDED;

enum class ElementKind { kPlain, kBstr, kVariant, kInterface, kRecord };

// Valid only for descriptors made by SafeArrayAllocDescriptor; for any other the bytes in front
// are not a Prefix.
Prefix* PrefixOf(SAFEARRAY* psa) {
  return reinterpret_cast<Prefix*>(reinterpret_cast<char*>(psa) - sizeof(Prefix));
}

// rgsabound as a pointer: the descriptor holds cDims entries, not one.
SAFEARRAYBOUND* Bounds(SAFEARRAY* psa) { return psa->rgsabound; }

// Relies on the element flags alone, not on the prefix's vt, so these flags must be set before
// elements are copied or released.
ElementKind KindOf(const SAFEARRAY* psa) {
  if (psa->fFeatures & FADF_BSTR) return ElementKind::kBstr;
  if (psa->fFeatures & FADF_VARIANT) return ElementKind::kVariant;
  if (psa->fFeatures & (FADF_UNKNOWN | FADF_DISPATCH)) return ElementKind::kInterface;
  if (psa->fFeatures & FADF_RECORD) return ElementKind::kRecord;
  return ElementKind::kPlain;
}

USHORT TypeFeatures(VARTYPE vt) {
  switch (vt) {
    case VT_BSTR:
      return FADF_BSTR;
    case VT_VARIANT:
      return FADF_VARIANT;
    case VT_UNKNOWN:
      return FADF_UNKNOWN;
    case VT_DISPATCH:
      return FADF_DISPATCH;
    default:
      return 0;
  }
}

// a * b when it stays within kMaxDataBytes (a zero factor always does).
bool Multiply(std::uint64_t a, std::uint64_t b, std::uint64_t* product) {
  // Dividing first avoids overflow in the test: for a = 0x10000 the quotient is 0x7FFF, so b =
  // 0x7FFF passes and b = 0x8000 is refused.
  if (a != 0 && b > kMaxDataBytes / a) return false;
  *product = a * b;
  return true;
}

// Product of the element counts of every dimension except the slowest one; false when a
// non-zero product exceeds the limit.
bool SliceCells(SAFEARRAY* psa, std::uint64_t* cells) {
  bool fits = true;
  std::uint64_t product = 1;
  for (USHORT i = 1; i < psa->cDims; ++i) {
    const ULONG count = Bounds(psa)[i].cElements;
    // A later zero count makes the whole product 0 even if earlier counts already exceeded the
    // limit, which is why the loop goes on after fits turns false.
    if (count == 0) {
      *cells = 0;
      return true;
    }
    fits = fits && Multiply(product, count, &product);
  }
  *cells = product;
  return fits;
}

// Number of elements of a slice count `slowest` long, and their size in bytes.
bool Extent(SAFEARRAY* psa, ULONG slowest, std::uint64_t* cells, std::uint64_t* bytes) {
  std::uint64_t slice = 0;
  // An empty slowest dimension settles the result, so the other counts are not multiplied and
  // cannot fail the call.
  if (slowest == 0) {
    *cells = 0;
  } else if (!SliceCells(psa, &slice) || !Multiply(slice, slowest, cells)) {
    return false;
  }
  return Multiply(*cells, psa->cbElements, bytes);
}

// Goes through Extent, so it also fails when the size in bytes exceeds the limit.
bool CellCount(SAFEARRAY* psa, std::uint64_t* cells) {
  std::uint64_t bytes = 0;
  return Extent(psa, Bounds(psa)[0].cElements, cells, &bytes);
}

char* Cell(SAFEARRAY* psa, std::uint64_t index) {
  return static_cast<char*>(psa->pvData) + index * psa->cbElements;
}

// Releases what the elements in [first, end) own, leaving BSTR and interface cells null and
// variants VT_EMPTY. The element memory itself stays allocated.
void ReleaseCells(SAFEARRAY* psa, std::uint64_t first, std::uint64_t end) {
  const ElementKind kind = KindOf(psa);
  if (kind == ElementKind::kPlain) return;
  for (std::uint64_t i = first; i < end; ++i) {
    char* cell = Cell(psa, i);
    if (kind == ElementKind::kBstr) {
      BSTR* p = reinterpret_cast<BSTR*>(cell);
      SysFreeString(*p);
      *p = nullptr;
    } else if (kind == ElementKind::kVariant) {
      VariantClear(reinterpret_cast<VARIANT*>(cell));
    } else if (kind == ElementKind::kRecord) {
      PrefixOf(psa)->recordInfo->RecordClear(cell);
    } else {
      IUnknown** p = reinterpret_cast<IUnknown**>(cell);
      if (*p) (*p)->Release();
      *p = nullptr;
    }
  }
}

HRESULT CopyBstr(BSTR src, BSTR* dest) {
  *dest = nullptr;
  if (!src) return S_OK;
  *dest = SysAllocStringByteLen(reinterpret_cast<const char*>(src), SysStringByteLen(src));
  return *dest ? S_OK : E_OUTOFMEMORY;
}

// Copies one element of psa into zeroed (or, for VARIANT, VT_EMPTY) storage.
HRESULT CopyCell(SAFEARRAY* psa, const char* src, char* dest) {
  switch (KindOf(psa)) {
    case ElementKind::kBstr:
      return CopyBstr(*reinterpret_cast<const BSTR*>(src), reinterpret_cast<BSTR*>(dest));
    case ElementKind::kVariant:
      return VariantCopy(reinterpret_cast<VARIANT*>(dest), reinterpret_cast<const VARIANT*>(src));
    // The copy shares the object and holds its own reference.
    case ElementKind::kInterface: {
      IUnknown* unk = *reinterpret_cast<IUnknown* const*>(src);
      if (unk) unk->AddRef();
      *reinterpret_cast<IUnknown**>(dest) = unk;
      return S_OK;
    }
    case ElementKind::kRecord:
      return PrefixOf(psa)->recordInfo->RecordCopy(const_cast<char*>(src), dest);
    case ElementKind::kPlain:
      std::memcpy(dest, src, psa->cbElements);
      return S_OK;
  }
  return E_UNEXPECTED;
}

// Offset of the element at rgIndices (leftmost dimension first), or DISP_E_BADINDEX.
HRESULT CellIndex(SAFEARRAY* psa, const LONG* rgIndices, std::uint64_t* index) {
  std::uint64_t offset = 0;
  std::uint64_t multiplier = 1;
  for (USHORT d = 0; d < psa->cDims; ++d) {
    // The caller's leftmost index belongs to the last stored bound, so the bounds are walked from
    // the end.
    const SAFEARRAYBOUND& bound = Bounds(psa)[psa->cDims - 1 - d];
    // Computed in 64 bits because the difference of two LONGs may not fit in one: index 2147483647
    // with lower bound -1 gives 2147483648.
    const std::int64_t rel = std::int64_t{rgIndices[d]} - bound.lLbound;
    if (rel < 0 || rel >= std::int64_t{bound.cElements}) return DISP_E_BADINDEX;
    // The leftmost index varies fastest. In a 2 by 3 array with lower bounds 0, indices {1, 2}
    // give 1 * 1 + 2 * 2 = 5, the last of six elements.
    offset += static_cast<std::uint64_t>(rel) * multiplier;
    multiplier *= bound.cElements;
  }
  *index = offset;
  return S_OK;
}

// nDim counts from 1 at the caller's leftmost dimension: with two dimensions, 1 selects stored
// bound 1 and 2 selects stored bound 0.
HRESULT BoundOf(SAFEARRAY* psa, UINT nDim, const SAFEARRAYBOUND** bound) {
  if (!psa) return E_INVALIDARG;
  if (nDim == 0 || nDim > psa->cDims) return DISP_E_BADINDEX;
  *bound = &Bounds(psa)[psa->cDims - nDim];
  return S_OK;
}

// A descriptor for records of the description's size, holding a reference to it.
HRESULT AllocRecordDescriptor(UINT cDims, IRecordInfo* recordInfo, SAFEARRAY** ppsaOut) {
  ULONG size = 0;
  if (!recordInfo || FAILED(recordInfo->GetSize(&size)) || size == 0) return E_INVALIDARG;
  const HRESULT hr = SafeArrayAllocDescriptor(cDims, ppsaOut);
  if (FAILED(hr)) return hr;
  (*ppsaOut)->fFeatures = FADF_RECORD;
  (*ppsaOut)->cbElements = size;
  // Taken only once the descriptor exists, so the failure returns above have no reference to give
  // back.
  recordInfo->AddRef();
  PrefixOf(*ppsaOut)->recordInfo = recordInfo;
  return S_OK;
}

// pvExtra: the IID* for interfaces, the IRecordInfo* for records.
SAFEARRAY* Create(VARTYPE vt, UINT cDims, const SAFEARRAYBOUND* rgsabound, void* pvExtra) {
  if (!rgsabound) return nullptr;
  SAFEARRAY* psa = nullptr;
  // Records take their element size from the description, not from the type code.
  if (vt == VT_RECORD) {
    if (FAILED(AllocRecordDescriptor(cDims, static_cast<IRecordInfo*>(pvExtra), &psa))) return nullptr;
  } else {
    const ULONG size = ArrayElementSize(vt);
    if (size == 0 || FAILED(SafeArrayAllocDescriptorEx(vt, cDims, &psa))) return nullptr;
    // Replaces the default IID that SafeArrayAllocDescriptorEx stored.
    if (pvExtra && (vt == VT_UNKNOWN || vt == VT_DISPATCH)) PrefixOf(psa)->iid = *static_cast<const IID*>(pvExtra);
    // Added to the FADF_HAVEVARTYPE or FADF_HAVEIID already set; KindOf needs these flags to see
    // that elements own something.
    psa->fFeatures |= TypeFeatures(vt);
    psa->cbElements = size;
  }
  // Reverses the caller's order: counts {2, 3} are stored as {3, 2}, so entry 0 is the rightmost,
  // slowest dimension.
  for (UINT i = 0; i < cDims; ++i) Bounds(psa)[i] = rgsabound[cDims - 1 - i];
  if (FAILED(SafeArrayAllocData(psa))) {
    // Also drops the record description's reference, if one was taken.
    SafeArrayDestroyDescriptor(psa);
    return nullptr;
  }
  return psa;
}

// Runs op on the element at rgIndices with the array locked.
template <class Op>
HRESULT WithCell(SAFEARRAY* psa, LONG* rgIndices, Op op) {
  if (!psa || !rgIndices || !psa->pvData) return E_INVALIDARG;
  std::uint64_t index = 0;
  HRESULT hr = CellIndex(psa, rgIndices, &index);
  if (FAILED(hr)) return hr;
  // op may run foreign code, such as an object's Release; while the lock is held, an attempt from
  // there to resize or destroy the array gets DISP_E_ARRAYISLOCKED. The lock is a count, not a
  // mutex, so it does not keep other threads away from the element.
  hr = SafeArrayLock(psa);
  if (FAILED(hr)) return hr;
  hr = op(Cell(psa, index));
  SafeArrayUnlock(psa);
  return hr;
}

// Replaces the element in cell. For BSTR and interface arrays pv is the string or interface
// pointer itself, and null stores null; for the other kinds pv points to the value and must not be
// null.
HRESULT PutCell(SAFEARRAY* psa, char* cell, void* pv) {
  switch (KindOf(psa)) {
    case ElementKind::kBstr: {
      BSTR copy = nullptr;
      // Copied before the old string is freed, so a failed allocation leaves the element as it was
      // and storing the element's own string works.
      const HRESULT hr = CopyBstr(static_cast<BSTR>(pv), &copy);
      if (FAILED(hr)) return hr;
      BSTR* p = reinterpret_cast<BSTR*>(cell);
      SysFreeString(*p);
      *p = copy;
      return S_OK;
    }
    case ElementKind::kVariant:
      if (!pv) return E_INVALIDARG;
      return VariantCopy(reinterpret_cast<VARIANT*>(cell), static_cast<VARIANT*>(pv));
    case ElementKind::kInterface: {
      auto* unk = static_cast<IUnknown*>(pv);
      // The new reference comes before the old one is released, so storing the same pointer again
      // cannot destroy the object in between.
      if (unk) unk->AddRef();
      IUnknown** p = reinterpret_cast<IUnknown**>(cell);
      if (*p) (*p)->Release();
      *p = unk;
      return S_OK;
    }
    case ElementKind::kRecord: {
      if (!pv) return E_INVALIDARG;
      IRecordInfo* info = PrefixOf(psa)->recordInfo;
      const HRESULT hr = info->RecordClear(cell);
      return FAILED(hr) ? hr : info->RecordCopy(pv, cell);
    }
    case ElementKind::kPlain:
      if (!pv) return E_INVALIDARG;
      std::memcpy(cell, pv, psa->cbElements);
      return S_OK;
  }
  return E_UNEXPECTED;
}

}  // namespace

HRESULT SafeArrayAllocDescriptor(UINT cDims, SAFEARRAY** ppsaOut) {
  if (!ppsaOut) return E_INVALIDARG;
  *ppsaOut = nullptr;
  // cDims is stored in a USHORT, so larger counts cannot be represented.
  if (cDims == 0 || cDims > 0xFFFF) return E_INVALIDARG;
  const std::size_t bytes =
      sizeof(Prefix) + offsetof(SAFEARRAY, rgsabound) + cDims * sizeof(SAFEARRAYBOUND);
  // Zeroing gives the descriptor no data, no locks and no features, and a null recordInfo, which
  // SafeArrayDestroyDescriptor tests.
  auto* block = static_cast<char*>(std::calloc(1, bytes));
  if (!block) return E_OUTOFMEMORY;
  auto* psa = reinterpret_cast<SAFEARRAY*>(block + sizeof(Prefix));
  psa->cDims = static_cast<USHORT>(cDims);
  *ppsaOut = psa;
  return S_OK;
}

// Interface types record a default IID and other types their type code. Only the descriptor is
// made: the caller still fills in the bounds before SafeArrayAllocData can size the elements.
HRESULT SafeArrayAllocDescriptorEx(VARTYPE vt, UINT cDims, SAFEARRAY** ppsaOut) {
  const ULONG size = ArrayElementSize(vt);
  if (size == 0) return E_INVALIDARG;
  const HRESULT hr = SafeArrayAllocDescriptor(cDims, ppsaOut);
  if (FAILED(hr)) return hr;
  SAFEARRAY* psa = *ppsaOut;
  psa->cbElements = size;
  if (vt == VT_UNKNOWN || vt == VT_DISPATCH) {
    psa->fFeatures = FADF_HAVEIID;
    PrefixOf(psa)->iid = vt == VT_UNKNOWN ? IID_IUnknown : IID_IDispatch;
  } else {
    psa->fFeatures = FADF_HAVEVARTYPE;
    PrefixOf(psa)->vt = vt;
  }
  return S_OK;
}

// Needs cDims, cbElements and the bounds already set. It overwrites pvData without freeing it, so
// the descriptor should have no data yet.
HRESULT SafeArrayAllocData(SAFEARRAY* psa) {
  if (!psa) return E_INVALIDARG;
  std::uint64_t cells = 0;
  std::uint64_t bytes = 0;
  if (!Extent(psa, Bounds(psa)[0].cElements, &cells, &bytes)) return E_OUTOFMEMORY;
  // An empty array still gets one byte, so pvData is non-null once allocation has succeeded.
  void* data = std::calloc(1, bytes ? static_cast<std::size_t>(bytes) : 1);
  if (!data) return E_OUTOFMEMORY;
  psa->pvData = data;
  return S_OK;
}

// Passes no extra data, so VT_RECORD yields null here and interface arrays keep their default IID.
SAFEARRAY* SafeArrayCreate(VARTYPE vt, UINT cDims, SAFEARRAYBOUND* rgsabound) {
  return Create(vt, cDims, rgsabound, nullptr);
}

SAFEARRAY* SafeArrayCreateEx(VARTYPE vt, UINT cDims, SAFEARRAYBOUND* rgsabound, void* pvExtra) {
  return Create(vt, cDims, rgsabound, pvExtra);
}

SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lLbound, ULONG cElements) {
  // SAFEARRAYBOUND holds the count first and the lower bound second, the reverse of the
  // parameters.
  SAFEARRAYBOUND bound{cElements, lLbound};
  return Create(vt, 1, &bound, nullptr);
}

SAFEARRAY* SafeArrayCreateVectorEx(VARTYPE vt, LONG lLbound, ULONG cElements, PVOID pvExtra) {
  SAFEARRAYBOUND bound{cElements, lLbound};
  return Create(vt, 1, &bound, pvExtra);
}

HRESULT SafeArrayGetRecordInfo(SAFEARRAY* psa, IRecordInfo** prinfo) {
  if (!prinfo) return E_INVALIDARG;
  *prinfo = nullptr;
  if (!psa || !(psa->fFeatures & FADF_RECORD) || !PrefixOf(psa)->recordInfo) return E_INVALIDARG;
  *prinfo = PrefixOf(psa)->recordInfo;
  (*prinfo)->AddRef();
  return S_OK;
}

// Releases the elements, then frees their memory unless a flag marks it as foreign, in which case
// pvData stays set. Calling it again after the memory was freed succeeds and does nothing.
HRESULT SafeArrayDestroyData(SAFEARRAY* psa) {
  if (!psa) return E_INVALIDARG;
  if (std::atomic_ref<ULONG>(psa->cLocks).load() > 0) return DISP_E_ARRAYISLOCKED;
  if (!psa->pvData) return S_OK;
  std::uint64_t cells = 0;
  if (CellCount(psa, &cells)) ReleaseCells(psa, 0, cells);
  if (!(psa->fFeatures & kForeignData)) {
    std::free(psa->pvData);
    psa->pvData = nullptr;
  }
  return S_OK;
}

// Does not touch pvData, so the data has to be destroyed first.
HRESULT SafeArrayDestroyDescriptor(SAFEARRAY* psa) {
  if (!psa) return E_INVALIDARG;
  if (std::atomic_ref<ULONG>(psa->cLocks).load() > 0) return DISP_E_ARRAYISLOCKED;
  if (IRecordInfo* info = PrefixOf(psa)->recordInfo) info->Release();
  // The allocated block begins at the prefix, not at psa.
  std::free(PrefixOf(psa));
  return S_OK;
}

// The data goes first because releasing records needs the description held in the prefix. A locked
// array is left whole, and null counts as success.
HRESULT SafeArrayDestroy(SAFEARRAY* psa) {
  if (!psa) return S_OK;
  const HRESULT hr = SafeArrayDestroyData(psa);
  if (FAILED(hr)) return hr;
  return SafeArrayDestroyDescriptor(psa);
}

UINT SafeArrayGetDim(SAFEARRAY* psa) { return psa ? psa->cDims : 0; }

UINT SafeArrayGetElemsize(SAFEARRAY* psa) { return psa ? psa->cbElements : 0; }

HRESULT SafeArrayGetLBound(SAFEARRAY* psa, UINT nDim, LONG* plLbound) {
  if (!plLbound) return E_INVALIDARG;
  const SAFEARRAYBOUND* bound = nullptr;
  const HRESULT hr = BoundOf(psa, nDim, &bound);
  if (SUCCEEDED(hr)) *plLbound = bound->lLbound;
  return hr;
}

// The bound is inclusive: lower bound 1 with 5 elements gives 5, and with none gives 0, one below
// the lower bound.
HRESULT SafeArrayGetUBound(SAFEARRAY* psa, UINT nDim, LONG* plUbound) {
  if (!plUbound) return E_INVALIDARG;
  const SAFEARRAYBOUND* bound = nullptr;
  const HRESULT hr = BoundOf(psa, nDim, &bound);
  if (SUCCEEDED(hr)) {
    *plUbound = static_cast<LONG>(std::int64_t{bound->lLbound} + bound->cElements - 1);
  }
  return hr;
}

HRESULT SafeArrayGetVartype(SAFEARRAY* psa, VARTYPE* pvt) {
  if (!psa || !pvt) return E_INVALIDARG;
  const USHORT f = psa->fFeatures;
  // Interface arrays carry FADF_HAVEIID in place of this flag, so their type comes from the
  // element flags below.
  if (f & FADF_HAVEVARTYPE) {
    *pvt = static_cast<VARTYPE>(PrefixOf(psa)->vt);
  } else if (f & FADF_RECORD) {
    *pvt = VT_RECORD;
  } else if (f & FADF_BSTR) {
    *pvt = VT_BSTR;
  } else if (f & FADF_UNKNOWN) {
    *pvt = VT_UNKNOWN;
  } else if (f & FADF_DISPATCH) {
    *pvt = VT_DISPATCH;
  } else if (f & FADF_VARIANT) {
    *pvt = VT_VARIANT;
  } else {
    return E_INVALIDARG;
  }
  return S_OK;
}

HRESULT SafeArrayGetIID(SAFEARRAY* psa, GUID* pguid) {
  if (!psa || !pguid || !(psa->fFeatures & FADF_HAVEIID)) return E_INVALIDARG;
  *pguid = PrefixOf(psa)->iid;
  return S_OK;
}

HRESULT SafeArraySetIID(SAFEARRAY* psa, REFGUID guid) {
  if (!psa || !(psa->fFeatures & FADF_HAVEIID)) return E_INVALIDARG;
  PrefixOf(psa)->iid = guid;
  return S_OK;
}

// Every successful call needs a matching SafeArrayUnlock before the array can be resized or
// destroyed.
HRESULT SafeArrayLock(SAFEARRAY* psa) {
  if (!psa) return E_INVALIDARG;
  std::atomic_ref<ULONG> locks(psa->cLocks);
  ULONG n = locks.load();
  do {
    if (n >= kMaxLocks) return E_UNEXPECTED;
  } while (!locks.compare_exchange_weak(n, n + 1));
  return S_OK;
}

HRESULT SafeArrayUnlock(SAFEARRAY* psa) {
  if (!psa) return E_INVALIDARG;
  std::atomic_ref<ULONG> locks(psa->cLocks);
  ULONG n = locks.load();
  do {
    // An unlock without a lock is refused, so the count never wraps below zero.
    if (n == 0) return E_UNEXPECTED;
  } while (!locks.compare_exchange_weak(n, n - 1));
  return S_OK;
}

// On success the array stays locked until SafeArrayUnaccessData; on a failed lock the pointer is
// set to null.
HRESULT SafeArrayAccessData(SAFEARRAY* psa, void** ppvData) {
  if (!psa || !ppvData) return E_INVALIDARG;
  const HRESULT hr = SafeArrayLock(psa);
  *ppvData = SUCCEEDED(hr) ? psa->pvData : nullptr;
  return hr;
}

HRESULT SafeArrayUnaccessData(SAFEARRAY* psa) { return SafeArrayUnlock(psa); }

// Takes no lock of its own. The pointer leads into the element memory, which SafeArrayRedim may
// move, so callers should hold a lock while using it.
HRESULT SafeArrayPtrOfIndex(SAFEARRAY* psa, LONG* rgIndices, void** ppvData) {
  if (!psa || !rgIndices || !ppvData || !psa->pvData) return E_INVALIDARG;
  std::uint64_t index = 0;
  const HRESULT hr = CellIndex(psa, rgIndices, &index);
  if (SUCCEEDED(hr)) *ppvData = Cell(psa, index);
  return hr;
}

HRESULT SafeArrayGetElement(SAFEARRAY* psa, LONG* rgIndices, void* pv) {
  if (!pv) return E_INVALIDARG;
  return WithCell(psa, rgIndices, [psa, pv](char* cell) {
    const ElementKind kind = KindOf(psa);
    // pv is treated as uninitialised storage: VariantCopy clears its destination first and would
    // otherwise act on stray contents. Whatever pv owned before is not released.
    if (kind == ElementKind::kVariant) VariantInit(static_cast<VARIANT*>(pv));
    if (kind == ElementKind::kRecord) PrefixOf(psa)->recordInfo->RecordInit(pv);
    return CopyCell(psa, cell, static_cast<char*>(pv));
  });
}

HRESULT SafeArrayPutElement(SAFEARRAY* psa, LONG* rgIndices, void* pv) {
  return WithCell(psa, rgIndices, [psa, pv](char* cell) { return PutCell(psa, cell, pv); });
}

HRESULT SafeArrayCopy(SAFEARRAY* psa, SAFEARRAY** ppsaOut) {
  if (!ppsaOut) return E_INVALIDARG;
  *ppsaOut = nullptr;
  if (!psa) return S_OK;
  SAFEARRAY* copy = nullptr;
  HRESULT hr = SafeArrayAllocDescriptor(psa->cDims, &copy);
  if (FAILED(hr)) return hr;
  *PrefixOf(copy) = *PrefixOf(psa);
  // The prefix assignment copied the pointer only; the copy needs its own reference because
  // destroying it releases one.
  if (IRecordInfo* info = PrefixOf(copy)->recordInfo) info->AddRef();
  // The copy's elements are in memory allocated here, so the foreign-data flags must not carry
  // over, or that memory would never be freed.
  copy->fFeatures = psa->fFeatures & ~kForeignData;
  copy->cbElements = psa->cbElements;
  std::memcpy(Bounds(copy), Bounds(psa), psa->cDims * sizeof(SAFEARRAYBOUND));
  if (psa->pvData) {
    hr = SafeArrayAllocData(copy);
    std::uint64_t cells = 0;
    CellCount(psa, &cells);
    for (std::uint64_t i = 0; SUCCEEDED(hr) && i < cells; ++i) {
      hr = CopyCell(psa, Cell(psa, i), Cell(copy, i));
    }
  }
  if (FAILED(hr)) {
    // Cells not reached are still zeroed, so a partial copy can be destroyed in the normal way.
    SafeArrayDestroy(copy);
    return hr;
  }
  *ppsaOut = copy;
  return S_OK;
}

// Changes only the rightmost dimension, both its count and its lower bound. As that dimension
// varies slowest, the remaining elements keep their offsets: going from 2 by 3 to 2 by 2 drops
// just cells 4 and 5.
HRESULT SafeArrayRedim(SAFEARRAY* psa, SAFEARRAYBOUND* psaboundNew) {
  if (!psa || !psaboundNew || (psa->fFeatures & (FADF_FIXEDSIZE | kForeignData))) {
    return E_INVALIDARG;
  }
  if (std::atomic_ref<ULONG>(psa->cLocks).load() > 0) return DISP_E_ARRAYISLOCKED;
  std::uint64_t oldCells = 0;
  std::uint64_t newCells = 0;
  std::uint64_t newBytes = 0;
  if (!CellCount(psa, &oldCells)) return E_INVALIDARG;
  if (!Extent(psa, psaboundNew->cElements, &newCells, &newBytes)) return E_OUTOFMEMORY;
  if (psa->pvData) {
    const std::uint64_t oldBytes = oldCells * psa->cbElements;
    // Must precede realloc, after which the dropped cells can no longer be reached.
    if (newCells < oldCells) ReleaseCells(psa, newCells, oldCells);
    void* data = std::realloc(psa->pvData, newBytes ? static_cast<std::size_t>(newBytes) : 1);
    // Failing to grow leaves the array unchanged. If shrinking fails, the old block is still large
    // enough and is kept.
    if (!data && newBytes > oldBytes) return E_OUTOFMEMORY;
    if (data) psa->pvData = data;
    if (newBytes > oldBytes) {
      // realloc leaves the added bytes undefined; zeroing makes them empty elements, as in a new
      // array.
      std::memset(static_cast<char*>(psa->pvData) + oldBytes, 0, newBytes - oldBytes);
    }
  }
  // Stored last, so the failure returns above leave the old bounds matching the data.
  Bounds(psa)[0] = *psaboundNew;
  return S_OK;
}
