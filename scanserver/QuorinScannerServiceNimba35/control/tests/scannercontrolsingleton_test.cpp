// Scanner control singleton: the first initialisation creates the scanner module and the
// store, the ready count and the numbered acquisition starts start and stop acquisition once,
// bad releases are refused, and a module that cannot be created fails the initialisation.
#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "framework/core/mexception.h"
#include "platform/com/classfactory.h"
#include "platform/com/coclass.h"
#include "platform/com/comobject.h"
#include "platform/com/dispatchimpl.h"
#include "platform/com/module.h"
#include "platform/com/objbase.h"
#include "platform/guid/guid.h"
#include "platform/registry/registry.h"
#include "scanserver/QuorinScannerServiceNimba35/control/mscannercontrolsingleton.h"

namespace {

constexpr CLSID kFakeModuleClsid = {
    0x5C1D7E20, 0x41AA, 0x4C3B, {0x9E, 0x11, 0x2A, 0x4F, 0x60, 0x7B, 0x13, 0x01}};

std::atomic<int> g_starts{0};
std::atomic<int> g_stops{0};
std::atomic<int> g_initialised{0};

class FakeScannerModule : public CComObjectRootEx<CComMultiThreadModel>,
                          public CComCoClass<FakeScannerModule, &kFakeModuleClsid>,
                          public IDispatchImpl<FakeScannerModule, DIScannerModule> {
 public:
  BEGIN_COM_MAP(FakeScannerModule)
    COM_INTERFACE_ENTRY(DIScannerModule)
    COM_INTERFACE_ENTRY2(IDispatch, DIScannerModule)
  END_COM_MAP()
  BEGIN_DISPATCH_MAP(FakeScannerModule, DIScannerModule)
  END_DISPATCH_MAP()

  HRESULT SetReflectionFilterEnabled(VARIANT_BOOL) override { return S_OK; }
  HRESULT SetImageClipping(enumImageClipping) override { return S_OK; }
  HRESULT SetProcessingSettings(BSTR) override { return S_OK; }
  HRESULT StartAcquisition() override {
    ++g_starts;
    return S_OK;
  }
  HRESULT StopAcquisition() override {
    ++g_stops;
    return S_OK;
  }
  HRESULT put_CaptureStore(IUnknown* store) override { return store ? S_OK : E_POINTER; }
  HRESULT put_CaptureImageStore(IUnknown*) override { return S_OK; }
  HRESULT Initialize(LONGLONG) override {
    ++g_initialised;
    return S_OK;
  }
  HRESULT GetTriggerSwitch(IUnknown**) override { return E_NOTIMPL; }
  HRESULT Uninitialize() override { return S_OK; }
};

class ScannerControlSingleton : public ::testing::Test {
 protected:
  static void RegisterModule() {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, u"Quorin.KeskDscanner.ScannerModuleKeskD.3\\CLSID",
                              0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const std::u16string text = platform::GuidToString<char16_t>(kFakeModuleClsid);
    RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                   static_cast<DWORD>((text.size() + 1) * sizeof(char16_t)));
    RegCloseKey(key);
  }
  void SetUp() override {
    g_starts = g_stops = g_initialised = 0;
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    singleton = MScannerControlSingleton::AcquireInstance();
    CComPtr<IUnknown> factory;
    ASSERT_EQ(CComClassFactory::Create(&platform::ThisModule(),
                                       &CComCreator<CComObject<FakeScannerModule>>::CreateInstance,
                                       IID_IUnknown, reinterpret_cast<void**>(&factory)),
              S_OK);
    ASSERT_EQ(CoRegisterClassObject(kFakeModuleClsid, factory, CLSCTX_INPROC_SERVER,
                                    REGCLS_MULTIPLEUSE, &registration),
              S_OK);
  }
  void TearDown() override {
    MScannerControlSingleton::ReleaseInstance();
    CoRevokeClassObject(registration);
    CoUninitialize();
  }

  DWORD registration = 0;
  MScannerControlSingleton* singleton = nullptr;
};

// Whether an entry of the chain carries the error name.
bool Names(const MException& chain, const TCHAR* name) {
  for (int i = 0; i < chain.GetCount(); ++i) {
    const MError* error = chain.GetError(i);
    if (error && error->GetName().Find(MString(name)) >= 0) return true;
  }
  return false;
}

TEST_F(ScannerControlSingleton, AModuleThatCannotBeCreatedFailsTheInitialisation) {
  try {
    singleton->Initialise(nullptr);
    FAIL() << "no module class is registered under the ProgID";
  } catch (const MException& chain) {
    EXPECT_TRUE(Names(chain, _T("CreateScannerModule")));
  }
  EXPECT_FALSE(singleton->IsInitialised());
  EXPECT_THROW(singleton->RefReady(), MException);  // NotInitialised
}

TEST_F(ScannerControlSingleton, TheReadyCountStartsAndStopsAcquisitionOnce) {
  RegisterModule();
  singleton->Initialise(nullptr);
  ASSERT_TRUE(singleton->IsInitialised());
  EXPECT_EQ(g_initialised, 1);
  ASSERT_NE(singleton->GetCaptureStore(), nullptr);
  for (int i = 0; i < 3; ++i) singleton->RefReady();
  EXPECT_EQ(g_starts, 1);
  singleton->ReleaseReady();
  singleton->ReleaseReady();
  EXPECT_EQ(g_stops, 0);
  singleton->ReleaseReady();
  EXPECT_EQ(g_stops, 1);
  singleton->ReleaseReady();  // a ready count of 0 stays 0
  EXPECT_EQ(g_stops, 1);
}

TEST_F(ScannerControlSingleton, NumberedStartsAreSharedUntilTheirLastHolderGoes) {
  RegisterModule();
  singleton->Initialise(nullptr);
  const LONG n = singleton->RefReady2();
  EXPECT_EQ(singleton->RefReady2(), n);
  EXPECT_EQ(g_starts, 1);
  singleton->ReleaseReady2(n);
  singleton->ReleaseReady2(n);
  EXPECT_EQ(g_stops, 1);
  EXPECT_EQ(singleton->RefReady2(), n + 1);
  EXPECT_EQ(g_starts, 2);
  try {
    singleton->ReleaseReady2(n);
    FAIL();
  } catch (const MException& chain) {
    EXPECT_TRUE(Names(chain, _T("MismatchedRelease")));
  }
  try {
    singleton->ReleaseReady2(-1);
    FAIL();
  } catch (const MException& chain) {
    EXPECT_TRUE(Names(chain, _T("NoSuchCaptureID")));
  }
  singleton->ReleaseReady2(n + 1);
  EXPECT_EQ(g_stops, 2);
}

}  // namespace
