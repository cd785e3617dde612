// A stand-in scanner service for the calibration object's reload: the scanner control class
// under its ProgID, which hands out a scanner module that records the dispids invoked on its
// DIScannerModule and whose GetScanner gives the sensor object the test sets; and a current
// scanner module that counts ConfigureScanner.
#pragma once

#include <atomic>
#include <vector>

#include "platform/com/coclass.h"
#include "platform/com/objbase.h"
#include "platform/com/registrar.h"
#include "scanserver/interfaces/keskdscanner.h"
#include "scanserver/interfaces/keskdscannerinprocess.h"
#include "scanserver/interfaces/scannerservice.h"

namespace objtest {

class FakeModule : public CComObjectRootEx<CComMultiThreadModel>, public DICoMScannerModuleKeskD {
 public:
  // Its DIScannerModule is the same dispatch pointer: only invocations by dispid reach it.
  BEGIN_COM_MAP(FakeModule)
    COM_INTERFACE_ENTRY(DICoMScannerModuleKeskD)
    COM_INTERFACE_ENTRY_IID(IID_DIScannerModule, DICoMScannerModuleKeskD)
  END_COM_MAP()

  HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID dispid, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                 UINT*) override {
    invoked.push_back(dispid);
    return S_OK;
  }
  HRESULT GetScanner(IUnknown** scanner) override {
    *scanner = sensor;
    if (sensor) sensor->AddRef();
    return sensor ? S_OK : E_FAIL;
  }
  HRESULT GetFOVCalibration(IUnknown**) override { return E_NOTIMPL; }

  std::vector<DISPID> invoked;
  IUnknown* sensor = nullptr;
};

class FakeControl : public CComObjectRootEx<CComMultiThreadModel>, public DIScannerControlD {
 public:
  BEGIN_COM_MAP(FakeControl)
    COM_INTERFACE_ENTRY(DIScannerControlD)
  END_COM_MAP()
  HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return E_NOTIMPL;
  }
  HRESULT GetScannerModule(IUnknown** module) override {
    return Module()->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(module));
  }
  HRESULT GetTriggerSwitch(IUnknown**) override { return E_NOTIMPL; }

  static FakeModule* Module() {
    static CComObjectNoLock<FakeModule>* module = [] {
      CComObjectNoLock<FakeModule>* made = nullptr;
      CComObjectNoLock<FakeModule>::CreateInstance(&made);
      made->AddRef();
      return made;
    }();
    return module;
  }
};

class ControlFactory : public CComObjectRootEx<CComMultiThreadModel>, public IClassFactory {
 public:
  BEGIN_COM_MAP(ControlFactory)
    COM_INTERFACE_ENTRY(IClassFactory)
  END_COM_MAP()
  HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** object) override {
    if (outer) return CLASS_E_NOAGGREGATION;
    return CComCreator<CComObject<FakeControl>>::CreateInstance(nullptr, riid, object);
  }
  HRESULT LockServer(BOOL) override { return S_OK; }
};

// Serves the scanner control ProgID while it lives.
class ScannerService {
 public:
  ScannerService() {
    CComObjectNoLock<ControlFactory>* factory = nullptr;
    CComObjectNoLock<ControlFactory>::CreateInstance(&factory);
    CComPtr<IUnknown> held(factory->GetUnknown());
    CoRegisterClassObject(kClsid, held, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER,
                          REGCLS_MULTIPLEUSE, &m_cookie);
    platform::ClassRegistration entry{&kClsid, kScannerControlProgId, nullptr, u"Test class",
                                      u"free"};
    platform::RegisterClassEntries(entry, platform::ThisModule(),
                                   platform::ServerKind::InprocServer);
  }
  ~ScannerService() { CoRevokeClassObject(m_cookie); }
  ScannerService(const ScannerService&) = delete;
  ScannerService& operator=(const ScannerService&) = delete;

 private:
  static constexpr CLSID kClsid = {
      0x3C1D51E2, 0x6B0A, 0x4F7D, {0x9E, 0x21, 0x5A, 0x70, 0x13, 0x8C, 0x44, 0x9B}};
  DWORD m_cookie = 0;
};

// Installed as the process's current scanner module while it lives.
class CurrentModule : public IScannerModuleKeskD {
 public:
  CurrentModule() { CurrentScannerModule().store(this); }
  ~CurrentModule() { CurrentScannerModule().store(nullptr); }
  void ConfigureScanner() override { ++configured; }
  std::atomic<int> configured{0};
};

}  // namespace objtest
