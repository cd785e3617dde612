/*
 * Keeps global memory blocks in one process-wide table and runs COM streams over them. A handle is
 * the address of its block record, and it is looked up in the table before the record is touched,
 * so a handle the table does not hold gives a failure. A stream keeps just the handle and its own
 * position and looks the block up again for every read and write, so it sees a size changed
 * through another stream.
 */
#include "platform/ui/gdiplus/hglobal.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_map>
#include <vector>

#include "platform/com/comobject.h"
#include "platform/time/last_error.h"
#include "platform/types/winerror.h"

namespace {

// The handle is this record's address, so it stays the same when a write resizes the bytes.
struct Block {
  std::vector<BYTE> bytes;
  int locks = 0;
};

struct Blocks {
  std::mutex lock;
  std::unordered_map<const void*, Block*> live;
};

// Made on first use and never deleted, so calls made while the process exits still find the table.
Blocks& Table() {
  static Blocks* table = new Blocks;
  return *table;
}

Block* Find(HGLOBAL handle) {
  Blocks& table = Table();
  std::lock_guard guard(table.lock);
  auto it = table.live.find(handle);
  return it == table.live.end() ? nullptr : it->second;
}

class GlobalStream : public CComObjectRootEx<CComMultiThreadModel>, public IStream {
 public:
  BEGIN_COM_MAP(GlobalStream)
    COM_INTERFACE_ENTRY(IStream)
  END_COM_MAP()

  void FinalRelease() {
    // Runs when the last reference goes; a block already taken out of the table is left alone by
    // GlobalFree.
    if (owns) GlobalFree(block);
  }

  HRESULT Read(void* pv, ULONG cb, ULONG* pcbRead) override {
    if (pcbRead) *pcbRead = 0;
    Block* b = Find(block);
    if (!b || (!pv && cb)) return E_POINTER;
    // The comparison comes first because the unsigned difference would wrap for a position past
    // the end. With 6 bytes, position 4 and cb 10, n is 2 and the answer is S_FALSE.
    const std::size_t n = position < b->bytes.size() ? std::min<std::size_t>(cb, b->bytes.size() - position) : 0;
    if (n) std::memcpy(pv, b->bytes.data() + position, n);
    position += n;
    if (pcbRead) *pcbRead = static_cast<ULONG>(n);
    return n < cb ? S_FALSE : S_OK;
  }

  HRESULT Write(const void* pv, ULONG cb, ULONG* pcbWritten) override {
    if (pcbWritten) *pcbWritten = 0;
    Block* b = Find(block);
    if (!b || (!pv && cb)) return E_POINTER;
    // Writing inside the block keeps its size: it grows to the end of the write and never shrinks
    // here.
    if (position + cb > b->bytes.size()) b->bytes.resize(position + cb);
    if (cb) std::memcpy(b->bytes.data() + position, pv, cb);
    position += cb;
    if (pcbWritten) *pcbWritten = cb;
    return S_OK;
  }

  HGLOBAL block = nullptr;
  bool owns = false;
  std::size_t position = 0;
};

}  // namespace

HGLOBAL GlobalAlloc(UINT, SIZE_T bytes) {
  if (bytes == 0) return nullptr;
  auto* block = new (std::nothrow) Block;
  if (!block) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  try {
    // The bytes are zeroed whatever the flags say, so GMEM_ZEROINIT needs no case of its own.
    block->bytes.assign(bytes, 0);
  } catch (const std::bad_alloc&) {
    delete block;
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  Blocks& table = Table();
  std::lock_guard guard(table.lock);
  table.live.emplace(block, block);
  return reinterpret_cast<HGLOBAL>(block);
}

LPVOID GlobalLock(HGLOBAL handle) {
  Block* b = Find(handle);
  if (!b) return nullptr;
  ++b->locks;
  return b->bytes.data();
}

BOOL GlobalUnlock(HGLOBAL handle) {
  Block* b = Find(handle);
  if (!b || b->locks == 0) {
    SetLastError(ERROR_SUCCESS);
    return FALSE;
  }
  --b->locks;
  if (b->locks == 0) SetLastError(ERROR_SUCCESS);
  // Two locks need two unlocks: the first answers TRUE with one left, the second FALSE.
  return b->locks > 0;
}

SIZE_T GlobalSize(HGLOBAL handle) {
  Block* b = Find(handle);
  return b ? b->bytes.size() : 0;
}

HGLOBAL GlobalFree(HGLOBAL handle) {
  Block* b = nullptr;
  {
    // Finding and erasing under one lock lets just one of two racing frees reach the delete.
    Blocks& table = Table();
    std::lock_guard guard(table.lock);
    auto it = table.live.find(handle);
    if (it == table.live.end()) return handle;
    b = it->second;
    table.live.erase(it);
  }
  delete b;
  return nullptr;
}

HRESULT CreateStreamOnHGlobal(HGLOBAL block, BOOL deleteOnRelease, LPSTREAM* stream) {
  if (!stream) return E_INVALIDARG;
  *stream = nullptr;
  bool owns = deleteOnRelease != FALSE;
  if (!block) {
    // GlobalAlloc refuses size 0, so one byte is asked for and then cleared, giving an empty
    // stream.
    block = GlobalAlloc(GMEM_MOVEABLE, 1);
    if (!block) return E_OUTOFMEMORY;
    Find(block)->bytes.clear();
    owns = true;
  } else if (!Find(block)) {
    return E_INVALIDARG;
  }
  CComObjectNoLock<GlobalStream>* object = nullptr;
  HRESULT hr = CComObjectNoLock<GlobalStream>::CreateInstance(&object);
  if (FAILED(hr)) return hr;
  object->block = block;
  object->owns = owns;
  // The caller's reference, which its Release gives back.
  object->AddRef();
  *stream = object;
  return S_OK;
}
