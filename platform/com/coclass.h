// CComCoClass<T, &CLSID_T>: what a creatable class adds to its object root: its CLSID, its
// class object (CComClassFactory unless DECLARE_CLASSFACTORY_SINGLETON), creation through
// CComCreator (aggregation refused) and Error() helpers that raise error information with the
// class's ProgID as source.
//
// A creatable class also says how it is registered, with one of
//   DECLARE_REGISTRY_CLASS(registration)   the standard script of a platform::ClassRegistration
//   DECLARE_NO_REGISTRY()                  no registry entries
// or its own `static HRESULT UpdateRegistry(BOOL bRegister)` (platform/com/registrar.h).
#pragma once

#include "platform/com/atlerror.h"
#include "platform/com/classfactory.h"
#include "platform/com/comobject.h"

template <class T, const CLSID* pclsid>
class CComCoClass {
 public:
  using _ClassFactoryClass = CComClassFactory;
  using _CreatorClass = CComCreator<CComObject<T>>;

  static const CLSID& GetObjectCLSID() { return *pclsid; }

  // Creates an object of the class in process (no class factory) and queries it for Q.
  template <class Q>
  static HRESULT CreateInstance(Q** pp) {
    return T::_CreatorClass::CreateInstance(nullptr, __uuidof(Q), reinterpret_cast<void**>(pp));
  }

  static HRESULT Error(LPCOLESTR lpszDesc, const IID& iid = GUID_NULL, HRESULT hRes = 0) {
    return AtlReportError(GetObjectCLSID(), lpszDesc, iid, hRes);
  }
  static HRESULT Error(LPCSTR lpszDesc, const IID& iid = GUID_NULL, HRESULT hRes = 0) {
    return AtlReportError(GetObjectCLSID(), lpszDesc, iid, hRes);
  }
  static HRESULT Error(LPCOLESTR lpszDesc, DWORD dwHelpID, LPCOLESTR lpszHelpFile,
                       const IID& iid = GUID_NULL, HRESULT hRes = 0) {
    return AtlReportError(GetObjectCLSID(), lpszDesc, dwHelpID, lpszHelpFile, iid, hRes);
  }
};

// Every creation through the class object gives the same object.
#define DECLARE_CLASSFACTORY_SINGLETON(obj) using _ClassFactoryClass = CComClassFactorySingleton<obj>;

#define DECLARE_REGISTRY_CLASS(registration)                                              \
  static HRESULT UpdateRegistry(BOOL bRegister) {                                         \
    return ::platform::UpdateClassRegistration(::platform::ThisModule(), (registration),  \
                                               bRegister);                                \
  }

#define DECLARE_NO_REGISTRY() \
  static HRESULT UpdateRegistry(BOOL) { return S_OK; }
