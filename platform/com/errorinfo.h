// OLE error information: the error object a failing method leaves for its caller.
// SetErrorInfo/GetErrorInfo keep one object per thread; GetErrorInfo hands it over and clears
// the slot (S_FALSE and null when there is none). ISupportErrorInfo tells a caller for which
// interfaces an object leaves error information.
#pragma once

#include <initializer_list>

#include "platform/com/objectroot.h"
#include "platform/oleaut/bstr.h"

struct IErrorInfo : IUnknown {
  virtual HRESULT GetGUID(GUID* pGUID) = 0;
  virtual HRESULT GetSource(BSTR* pBstrSource) = 0;
  virtual HRESULT GetDescription(BSTR* pBstrDescription) = 0;
  virtual HRESULT GetHelpFile(BSTR* pBstrHelpFile) = 0;
  virtual HRESULT GetHelpContext(DWORD* pdwHelpContext) = 0;

 protected:
  ~IErrorInfo() = default;
};
QUORIN_DEFINE_IID(IErrorInfo, 0x1CF2B120, 0x547D, 0x101B, 0x8E, 0x65, 0x08, 0x00, 0x2B, 0x2B, 0xD1,
                  0x19);

struct ICreateErrorInfo : IUnknown {
  virtual HRESULT SetGUID(REFGUID rguid) = 0;
  virtual HRESULT SetSource(LPOLESTR szSource) = 0;
  virtual HRESULT SetDescription(LPOLESTR szDescription) = 0;
  virtual HRESULT SetHelpFile(LPOLESTR szHelpFile) = 0;
  virtual HRESULT SetHelpContext(DWORD dwHelpContext) = 0;

 protected:
  ~ICreateErrorInfo() = default;
};
QUORIN_DEFINE_IID(ICreateErrorInfo, 0x22F03340, 0x547D, 0x101B, 0x8E, 0x65, 0x08, 0x00, 0x2B, 0x2B,
                  0xD1, 0x19);

struct ISupportErrorInfo : IUnknown {
  virtual HRESULT InterfaceSupportsErrorInfo(REFIID riid) = 0;

 protected:
  ~ISupportErrorInfo() = default;
};
QUORIN_DEFINE_IID(ISupportErrorInfo, 0xDF0B3D60, 0x548F, 0x101B, 0x8E, 0x65, 0x08, 0x00, 0x2B, 0x2B,
                  0xD1, 0x19);

using LPERRORINFO = IErrorInfo*;
using LPCREATEERRORINFO = ICreateErrorInfo*;

// A new, empty error object (help context 0, every text null).
HRESULT CreateErrorInfo(ICreateErrorInfo** pperrinfo);
// Makes perrinfo (or nothing, for null) the calling thread's error information. dwReserved: 0.
HRESULT SetErrorInfo(ULONG dwReserved, IErrorInfo* perrinfo);
// Hands the thread's error information to the caller and clears it: S_OK, or S_FALSE with
// *pperrinfo null when there is none.
HRESULT GetErrorInfo(ULONG dwReserved, IErrorInfo** pperrinfo);

namespace platform {

// S_OK when riid is one of `iids`, else S_FALSE.
HRESULT SupportsErrorInfoFor(REFIID riid, std::initializer_list<const IID*> iids);

}  // namespace platform

// ISupportErrorInfo answering S_OK for exactly the interfaces piids... (S_FALSE for others).
template <const IID*... piids>
class ISupportErrorInfoImpl : public ISupportErrorInfo {
 public:
  HRESULT InterfaceSupportsErrorInfo(REFIID riid) override {
    return platform::SupportsErrorInfoFor(riid, {piids...});
  }
};
