// Passing an interface to another thread through a stream: in process the stream carries the
// interface itself.
#include "platform/com/comobject.h"
#include "platform/com/comptr.h"
#include "platform/com/objbase.h"

namespace {

// Answered only by the streams made here, so that a foreign stream is refused.
constexpr IID kInterfaceStreamIid = {
    0x6F1D2A47, 0x0C3B, 0x4E8A, {0x9B, 0x52, 0x3D, 0x71, 0xE4, 0x08, 0xA6, 0x19}};

// Serves purely as a carrier: it holds one interface reference in carried, while Read and Write
// move no bytes and report a count of 0.
class InterfaceStream : public CComObjectRootEx<CComMultiThreadModel>, public IStream {
 public:
  BEGIN_COM_MAP(InterfaceStream)
    COM_INTERFACE_ENTRY(IStream)
    COM_INTERFACE_ENTRY_IID(kInterfaceStreamIid, IStream)
  END_COM_MAP()

  HRESULT Read(void*, ULONG, ULONG* pcbRead) override {
    if (pcbRead) *pcbRead = 0;
    return E_NOTIMPL;
  }
  HRESULT Write(const void*, ULONG, ULONG* pcbWritten) override {
    if (pcbWritten) *pcbWritten = 0;
    return E_NOTIMPL;
  }

  CComPtr<IUnknown> carried;
};

}  // namespace

HRESULT CoMarshalInterThreadInterfaceInStream(REFIID riid, LPUNKNOWN pUnk, LPSTREAM* ppStm) {
  if (!ppStm) return E_INVALIDARG;
  *ppStm = nullptr;
  if (!pUnk) return E_INVALIDARG;
  CComPtr<IUnknown> carried;
  // Querying for riid now makes an unsupported interface fail here, before a stream exists, and
  // not later on the receiving thread.
  HRESULT hr = pUnk->QueryInterface(riid, reinterpret_cast<void**>(&carried));
  if (FAILED(hr)) return hr;
  CComObjectNoLock<InterfaceStream>* stream = nullptr;
  hr = CComObjectNoLock<InterfaceStream>::CreateInstance(&stream);
  if (FAILED(hr)) return hr;
  stream->carried = std::move(carried);
  stream->AddRef();
  *ppStm = stream;
  return S_OK;
}

HRESULT CoGetInterfaceAndReleaseStream(LPSTREAM pStm, REFIID iid, LPVOID* ppv) {
  if (ppv) *ppv = nullptr;
  if (!pStm) return E_INVALIDARG;
  CComPtr<IStream> stream;
  // Attach takes over the caller's reference without adding one, so every return from here on
  // releases the stream, errors included. That is why ppv is tested only afterwards.
  stream.Attach(pStm);
  if (!ppv) return E_INVALIDARG;
  CComPtr<IStream> ours;
  if (FAILED(stream->QueryInterface(kInterfaceStreamIid, reinterpret_cast<void**>(&ours)))) {
    return E_INVALIDARG;
  }
  // The private IID maps to the IStream base of InterfaceStream, which makes this downcast valid.
  auto* carrier = static_cast<InterfaceStream*>(ours.p);
  if (!carrier->carried) return E_UNEXPECTED;
  // The caller gets its own reference, which outlasts the stream released on return.
  return carrier->carried->QueryInterface(iid, ppv);
}
