// The controls library's classes as far as InitialiseApi uses them, served in this process under
// their ProgIDs while a ControlsStandIn lives: the initialiser accepts the API and keeps nothing,
// the window factory shows nothing.
#pragma once

#include "api/interfaces/quorinapi.h"
#include "api/interfaces/quorinctrls.h"
#include "platform/com/classfactory.h"
#include "platform/com/comobject.h"
#include "platform/com/module.h"
#include "platform/com/objbase.h"
#include "platform/com/registrar.h"

namespace controlsstandin {

// The base keeps the reference count, while IUnknown itself comes from the CComObject wrapper that
// Serve instantiates, so the class is not created directly.
class Initialiser : public CComObjectRootEx<CComMultiThreadModel>, public IQuorinCtrlsInitialiser {
 public:
  BEGIN_COM_MAP(Initialiser)
    COM_INTERFACE_ENTRY(IQuorinCtrlsInitialiser)
  END_COM_MAP()
  HRESULT Initialise(IQuorinApi*, BSTR, BSTR*) override { return S_OK; }
  // Initialise took no reference to the API, so there is nothing to release here.
  HRESULT Deinitialise() override { return S_OK; }
  // As no API was kept, the call fails; the out pointer is cleared first so that a caller never
  // releases an indeterminate value.
  HRESULT GetQuorinApi(IQuorinApi** api) override {
    *api = nullptr;
    return E_FAIL;
  }
};

class GuiFactory : public CComObjectRootEx<CComMultiThreadModel>, public IGuiFactory {
 public:
  BEGIN_COM_MAP(GuiFactory)
    COM_INTERFACE_ENTRY(IGuiFactory)
  END_COM_MAP()
  HRESULT ShowProfileConfigurationDialog(IProfile*, ULONG, ProfileConfigurationFolder) override {
    // Reports success at once, so no test waits on a modal dialog.
    return S_OK;
  }
};

// The two class identifiers differ in their first field and must stay distinct, because class
// objects are registered and found by CLSID.
inline constexpr CLSID kInitialiserClsid = {0x5CE0E001, 0, 0, {1, 2, 3, 4, 5, 6, 7, 8}};
inline constexpr CLSID kGuiFactoryClsid = {0x5CE0E002, 0, 0, {1, 2, 3, 4, 5, 6, 7, 8}};

class ControlsStandIn {
 public:
  // The && stops at the first failure: if the initialiser cannot be served, the factory is not
  // tried and its cookie stays 0.
  ControlsStandIn() {
    m_served = Serve<Initialiser>(kInitialiserClsid, kQuorinCtrlsInitialiserProgId, m_cookies[0]) &&
               Serve<GuiFactory>(kGuiFactoryClsid, kQuorinCtrlsGuiFactoryProgId, m_cookies[1]);
  }
  ~ControlsStandIn() {
    // A cookie of 0 marks a class that was never registered, so a partly successful constructor is
    // undone correctly.
    for (DWORD cookie : m_cookies) {
      if (cookie) CoRevokeClassObject(cookie);
    }
  }
  // A copy would hold the same cookies and revoke them a second time.
  ControlsStandIn(const ControlsStandIn&) = delete;
  ControlsStandIn& operator=(const ControlsStandIn&) = delete;

  // Both classes are served and registered.
  bool Served() const { return m_served; }

 private:
  template <class T>
  static bool Serve(const CLSID& clsid, const char16_t* progId, DWORD& cookie) {
    CComPtr<IUnknown> factory;
    CComClassFactory::Create(&platform::ThisModule(), &CComCreator<CComObject<T>>::CreateInstance,
                             IID_IUnknown, reinterpret_cast<void**>(&factory));
    // The cookie goes straight into the member array, so the destructor still revokes the class
    // object if the ProgID registration below fails.
    if (!factory || CoRegisterClassObject(clsid, factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                                          &cookie) != S_OK) {
      return false;
    }
    // Ties the ProgID to the CLSID, so that a client that knows only the ProgID reaches the class
    // object registered above.
    const platform::ClassRegistration entry{&clsid, progId, nullptr, u"Controls stand-in",
                                            u"free"};
    return platform::RegisterClassEntries(entry, platform::ThisModule(),
                                          platform::ServerKind::InprocServer) == S_OK;
  }

  DWORD m_cookies[2] = {};
  bool m_served = false;
};

}  // namespace controlsstandin
