// The Global Interface Table: an interface registered by one thread can be fetched by any
// other through its cookie until it is revoked. Obtained with
//   CoCreateInstance(CLSID_StdGlobalInterfaceTable, nullptr, CLSCTX_INPROC_SERVER,
//                    IID_IGlobalInterfaceTable, ...)
// The table holds a reference to each registered interface; cookies are never 0 and never
// reused. Unknown cookies and null arguments give E_INVALIDARG.
#pragma once

#include "platform/com/unknown.h"

struct IGlobalInterfaceTable : IUnknown {
  virtual HRESULT RegisterInterfaceInGlobal(IUnknown* pUnk, REFIID riid, DWORD* pdwCookie) = 0;
  virtual HRESULT RevokeInterfaceFromGlobal(DWORD dwCookie) = 0;
  virtual HRESULT GetInterfaceFromGlobal(DWORD dwCookie, REFIID riid, void** ppv) = 0;

 protected:
  ~IGlobalInterfaceTable() = default;
};
QUORIN_DEFINE_IID(IGlobalInterfaceTable, 0x00000146, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00,
                  0x00, 0x00, 0x46);

inline constexpr CLSID CLSID_StdGlobalInterfaceTable = {
    0x00000323, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
