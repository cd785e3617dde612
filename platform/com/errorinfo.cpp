// The error object and the per-thread error information slot.
#include "platform/com/errorinfo.h"

#include <mutex>
#include <string>

#include "platform/com/comobject.h"
#include "platform/com/comptr.h"

namespace {

// A text that may be unset (null BSTR) or set, possibly empty.
struct OptionalText {
  bool set = false;
  std::u16string text;

  // Null and empty stay distinct: null clears set, while an empty string sets it and leaves text
  // empty.
  void Assign(LPCOLESTR value) {
    set = value != nullptr;
    text = value ? value : u"";
  }
  HRESULT CopyTo(BSTR* out) const {
    if (!out) return E_INVALIDARG;
    *out = nullptr;
    // An unset text succeeds with a null BSTR. A set but empty one still allocates, so a null
    // result below can only mean that memory ran out.
    if (!set) return S_OK;
    *out = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    return *out ? S_OK : E_OUTOFMEMORY;
  }
};

// Holds the error's fields behind two interfaces: they are filled in through ICreateErrorInfo and
// read through IErrorInfo. Setters can still be called once the object has been handed out, so
// every getter and setter takes mutex_.
class ErrorObject : public CComObjectRootEx<CComMultiThreadModel>,
                    public IErrorInfo,
                    public ICreateErrorInfo {
 public:
  BEGIN_COM_MAP(ErrorObject)
    COM_INTERFACE_ENTRY(IErrorInfo)
    COM_INTERFACE_ENTRY(ICreateErrorInfo)
  END_COM_MAP()

  HRESULT GetGUID(GUID* pGUID) override {
    if (!pGUID) return E_INVALIDARG;
    std::lock_guard<std::mutex> lock(mutex_);
    *pGUID = guid_;
    return S_OK;
  }
  HRESULT GetSource(BSTR* out) override { return Read(source_, out); }
  HRESULT GetDescription(BSTR* out) override { return Read(description_, out); }
  HRESULT GetHelpFile(BSTR* out) override { return Read(helpFile_, out); }
  HRESULT GetHelpContext(DWORD* out) override {
    if (!out) return E_INVALIDARG;
    std::lock_guard<std::mutex> lock(mutex_);
    *out = helpContext_;
    return S_OK;
  }

  HRESULT SetGUID(REFGUID rguid) override {
    std::lock_guard<std::mutex> lock(mutex_);
    guid_ = rguid;
    return S_OK;
  }
  HRESULT SetSource(LPOLESTR value) override { return Write(source_, value); }
  HRESULT SetDescription(LPOLESTR value) override { return Write(description_, value); }
  HRESULT SetHelpFile(LPOLESTR value) override { return Write(helpFile_, value); }
  HRESULT SetHelpContext(DWORD value) override {
    std::lock_guard<std::mutex> lock(mutex_);
    helpContext_ = value;
    return S_OK;
  }

 private:
  // The BSTR is allocated under the lock, so the caller gets a complete copy that later setters
  // can't alter. CopyTo does the null check on out for the three text getters.
  HRESULT Read(const OptionalText& field, BSTR* out) {
    std::lock_guard<std::mutex> lock(mutex_);
    return field.CopyTo(out);
  }
  HRESULT Write(OptionalText& field, LPCOLESTR value) {
    std::lock_guard<std::mutex> lock(mutex_);
    field.Assign(value);
    return S_OK;
  }

  std::mutex mutex_;
  GUID guid_ = GUID_NULL;
  OptionalText source_;
  OptionalText description_;
  OptionalText helpFile_;
  DWORD helpContext_ = 0;
};

// Owns one reference to the thread's current error. Being thread_local, it needs no lock, and an
// error nobody fetched is released when the thread ends.
thread_local CComPtr<IErrorInfo> t_errorInfo;

}  // namespace

HRESULT CreateErrorInfo(ICreateErrorInfo** pperrinfo) {
  if (!pperrinfo) return E_INVALIDARG;
  *pperrinfo = nullptr;
  CComObjectNoLock<ErrorObject>* object = nullptr;
  HRESULT hr = CComObjectNoLock<ErrorObject>::CreateInstance(&object);
  if (FAILED(hr)) return hr;
  // CreateInstance gives an object without a reference, so this one becomes the caller's.
  object->AddRef();
  *pperrinfo = object;
  return S_OK;
}

HRESULT SetErrorInfo(ULONG dwReserved, IErrorInfo* perrinfo) {
  if (dwReserved != 0) return E_INVALIDARG;
  // The old error is released only on return, when the slot already holds the new one. If that
  // release runs a destructor that itself uses the error slot, it finds the slot in a settled
  // state.
  CComPtr<IErrorInfo> previous = std::move(t_errorInfo);
  t_errorInfo = perrinfo;
  return S_OK;
}

HRESULT GetErrorInfo(ULONG dwReserved, IErrorInfo** pperrinfo) {
  if (dwReserved != 0 || !pperrinfo) return E_INVALIDARG;
  *pperrinfo = t_errorInfo.Detach();
  // Detach passed on the slot's own reference, so no AddRef is needed here and the caller must
  // release the object.
  return *pperrinfo ? S_OK : S_FALSE;
}

namespace platform {

// IIDs are compared by value, so riid need not be the listed constant itself. An empty list gives
// S_FALSE.
HRESULT SupportsErrorInfoFor(REFIID riid, std::initializer_list<const IID*> iids) {
  for (const IID* iid : iids) {
    if (*iid == riid) return S_OK;
  }
  return S_FALSE;
}

}  // namespace platform
