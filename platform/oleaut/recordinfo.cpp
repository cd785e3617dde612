/*
 * Answers a request for a record's description from the registry and hands back a
 * reference-counted object that holds the record's GUID and byte size. The lookup first settles
 * the library's version key by probing for a language subkey, then checks the record's key beneath
 * that version and reads its size. Both the key probes and the value read ask for the 64-bit
 * registry view, so they must change together. The object's record methods treat a record as a
 * block of bytes of that size.
 */
#include "platform/oleaut/recordinfo.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "platform/guid/guid.h"
#include "platform/registry/registry.h"

namespace {

class PlainRecordInfo final : public IRecordInfo {
 public:
  PlainRecordInfo(const GUID& guid, ULONG size) : m_guid(guid), m_size(size) {}

  HRESULT QueryInterface(REFIID riid, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IRecordInfo) {
      *object = static_cast<IRecordInfo*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++m_references; }
  ULONG Release() override {
    // The decremented value is kept in a local because the member is gone once the object deletes
    // itself.
    const ULONG left = --m_references;
    if (left == 0) delete this;
    return left;
  }

  HRESULT RecordInit(PVOID pvNew) override {
    if (pvNew == nullptr) return E_INVALIDARG;
    std::memset(pvNew, 0, m_size);
    return S_OK;
  }
  HRESULT RecordClear(PVOID pvExisting) override { return pvExisting ? S_OK : E_INVALIDARG; }
  HRESULT RecordCopy(PVOID pvExisting, PVOID pvNew) override {
    if (pvExisting == nullptr || pvNew == nullptr) return E_INVALIDARG;
    // memmove allows source and destination to overlap or be the same record.
    std::memmove(pvNew, pvExisting, m_size);
    return S_OK;
  }
  HRESULT GetGuid(GUID* pguid) override {
    if (pguid == nullptr) return E_INVALIDARG;
    *pguid = m_guid;
    return S_OK;
  }
  HRESULT GetSize(ULONG* pcbSize) override {
    if (pcbSize == nullptr) return E_INVALIDARG;
    *pcbSize = m_size;
    return S_OK;
  }

 private:
  // Starts at 1 for the creator, so GetRecordInfoFromGuids hands the new object out without a
  // further AddRef.
  std::atomic<ULONG> m_references{1};
  GUID m_guid;
  ULONG m_size;
};

// Lowercase digits without prefix or padding, as the key names need: 1033 gives "409".
std::u16string Hex(ULONG value) {
  char text[16];
  std::snprintf(text, sizeof text, "%x", static_cast<unsigned>(value));
  return std::u16string(text, text + std::strlen(text));
}

bool KeyExists(const std::u16string& path) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ | KEY_WOW64_64KEY, &key) != ERROR_SUCCESS) {
    return false;
  }
  RegCloseKey(key);
  return true;
}

// The version key of a library registered for lcid, its primary language or any language.
bool LibraryKey(REFGUID libid, ULONG major, ULONG minor, LCID lcid, std::u16string* key) {
  *key = u"TypeLib\\" + platform::GuidToString<char16_t>(libid) + u"\\" + Hex(major) + u"." + Hex(minor);
  // Tried from exact to general: lcid 0x409 probes "409", then "9" (0x409 & 0x3FF), then "0". The
  // language only decides whether the library counts as registered; key stays at the version
  // level, where the records are.
  for (ULONG language : {ULONG{lcid}, ULONG{lcid & 0x3FFu}, ULONG{0}}) {
    if (KeyExists(*key + u"\\" + Hex(language))) return true;
  }
  return false;
}

}  // namespace

HRESULT GetRecordInfoFromGuids(REFGUID rGuidTypeLib, ULONG uVerMajor, ULONG uVerMinor, LCID lcid,
                               REFGUID rGuidTypeInfo, IRecordInfo** ppRecInfo) {
  if (ppRecInfo == nullptr) return E_INVALIDARG;
  *ppRecInfo = nullptr;
  std::u16string library;
  if (!LibraryKey(rGuidTypeLib, uVerMajor, uVerMinor, lcid, &library)) return TYPE_E_LIBNOTREGISTERED;
  const std::u16string record = library + u"\\Record\\" + platform::GuidToString<char16_t>(rGuidTypeInfo);
  if (!KeyExists(record)) return TYPE_E_ELEMENTNOTFOUND;
  DWORD size = 0;
  DWORD bytes = sizeof size;
  // The type filter makes a value that is not a REG_DWORD fail like a missing one.
  if (RegGetValueW(HKEY_CLASSES_ROOT, record.c_str(), u"Size", RRF_RT_REG_DWORD | RRF_SUBKEY_WOW6464KEY,
                   nullptr, &size, &bytes) != ERROR_SUCCESS ||
      size == 0) {
    return REGDB_E_READREGDB;
  }
  *ppRecInfo = new (std::nothrow) PlainRecordInfo(rGuidTypeInfo, size);
  return *ppRecInfo ? S_OK : E_OUTOFMEMORY;
}
