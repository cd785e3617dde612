#include "scanserver/FrameEmulator/tests/support/framegrabbermodule.h"

#include <string>

#include "platform/com/classfactory.h"
#include "platform/com/module.h"
#include "platform/com/objbase.h"
#include "platform/com/registrar.h"
#include "platform/guid/guid.h"
#include "platform/registry/registry.h"
#include "scanserver/FrameEmulator/ccomemulatorlaser.h"
#include "scanserver/FrameEmulator/ccomemulatorswitch.h"
#include "scanserver/FrameEmulator/ccomframeemulator.h"

namespace emulatortest {

namespace {

const char16_t kLineScannerModuleProgId[] = u"Quorin.KeskDscanner.ScannerModuleKeskD.3";

// Registers a class object that creates a new T for each request. COM holds its own reference to
// the factory, so the local pointer may go; the returned cookie is what the destructor of
// Registration needs to revoke it.
template <class T>
DWORD RegisterClass(const CLSID& clsid) {
  CComPtr<IUnknown> factory;
  CComClassFactory::Create(&platform::ThisModule(), &CComCreator<CComObject<T>>::CreateInstance,
                           IID_IUnknown, reinterpret_cast<void**>(&factory));
  DWORD cookie = 0;
  CoRegisterClassObject(clsid, factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie);
  return cookie;
}

void SetProgId(const char16_t* progId, const CLSID& clsid) {
  HKEY key = nullptr;
  RegCreateKeyExW(HKEY_CLASSES_ROOT, (std::u16string(progId) + u"\\CLSID").c_str(), 0, nullptr, 0,
                  KEY_ALL_ACCESS, nullptr, &key, nullptr);
  const std::u16string text = platform::GuidToString<char16_t>(clsid);
  RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                 static_cast<DWORD>((text.size() + 1) * sizeof(char16_t)));
  RegCloseKey(key);
}

}  // namespace

CComPtr<IUnknown> CreateByProgId(const char16_t* progId) {
  CLSID clsid{};
  CComPtr<IUnknown> object;
  // An unknown ProgID and a failed creation both end in an empty pointer, so callers test the
  // result instead of an error code.
  if (SUCCEEDED(CLSIDFromProgID(progId, &clsid))) {
    CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                     reinterpret_cast<void**>(&object));
  }
  return object;
}

HRESULT FrameGrabberModule::Initialize(LONGLONG) {
  m_frameGrabber = CreateByProgId(kFrameEmulatorProgId);
  m_laser = CreateByProgId(kEmulatorLaserProgId);
  m_powerSwitch = CreateByProgId(kEmulatorPowerSwitchProgId);
  m_videoSwitch = CreateByProgId(kEmulatorVideoSwitchProgId);
  // Succeeds only with all four components; after a failure, those already created stay held until
  // Uninitialize or the module's end.
  return m_frameGrabber && m_laser && m_powerSwitch && m_videoSwitch ? S_OK : E_FAIL;
}

HRESULT FrameGrabberModule::Uninitialize() {
  // Release also empties the pointer, so a later StartAcquisition or GetLaser returns E_FAIL.
  m_frameGrabber.Release();
  m_laser.Release();
  m_powerSwitch.Release();
  m_videoSwitch.Release();
  return S_OK;
}

HRESULT FrameGrabberModule::StartAcquisition() {
  CComPtr<DIFrameGrabber> grabber;
  if (!m_frameGrabber) return E_FAIL;
  // The components are held as IUnknown, so the grabber interface is queried for each call and
  // released on return.
  m_frameGrabber->QueryInterface(IID_DIFrameGrabber, reinterpret_cast<void**>(&grabber));
  return grabber ? grabber->StartAcquisition() : E_NOINTERFACE;
}

HRESULT FrameGrabberModule::StopAcquisition() {
  CComPtr<DIFrameGrabber> grabber;
  if (!m_frameGrabber) return E_FAIL;
  m_frameGrabber->QueryInterface(IID_DIFrameGrabber, reinterpret_cast<void**>(&grabber));
  return grabber ? grabber->StopAcquisition() : E_NOINTERFACE;
}

HRESULT FrameGrabberModule::GetAcquisitionSink(IUnknown** sink) {
  *sink = nullptr;
  return E_NOTIMPL;
}

HRESULT FrameGrabberModule::GetFOVCalibration(IUnknown** calibration) {
  CComObject<StandInCalibration>* made = nullptr;
  const HRESULT hr = CComObject<StandInCalibration>::CreateInstance(&made);
  if (FAILED(hr)) return hr;
  *calibration = made->GetUnknown();
  (*calibration)->AddRef();
  return S_OK;
}

// The caller receives a reference of its own and must release it. Before Initialize the component
// is empty, and the caller gets null and E_FAIL.
HRESULT FrameGrabberModule::HandOut(IUnknown* component, IUnknown** out) {
  *out = component;
  if (component) component->AddRef();
  return component ? S_OK : E_FAIL;
}

Registration::Registration() {
  // COM must be initialised on this thread before class objects can be registered.
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  m_cookies.push_back(RegisterClass<CCoMFrameEmulator>(CLSID_CoMFrameEmulator));
  m_cookies.push_back(RegisterClass<CCoMEmulatorLaser>(CLSID_CoMEmulatorLaser));
  m_cookies.push_back(RegisterClass<CCoMEmulatorPowerSwitch>(CLSID_CoMEmulatorPowerSwitch));
  m_cookies.push_back(RegisterClass<CCoMEmulatorVideoSwitch>(CLSID_CoMEmulatorVideoSwitch));
  m_cookies.push_back(RegisterClass<FrameGrabberModule>(kStandInModuleClsid));
  SetProgId(kFrameEmulatorProgId, CLSID_CoMFrameEmulator);
  SetProgId(kEmulatorLaserProgId, CLSID_CoMEmulatorLaser);
  SetProgId(kEmulatorPowerSwitchProgId, CLSID_CoMEmulatorPowerSwitch);
  SetProgId(kEmulatorVideoSwitchProgId, CLSID_CoMEmulatorVideoSwitch);
  SetProgId(kLineScannerModuleProgId, kStandInModuleClsid);
}

Registration::~Registration() {
  // Revokes while COM is still initialised; the ProgID keys stay in the registry.
  for (DWORD cookie : m_cookies) CoRevokeClassObject(cookie);
  CoUninitialize();
}

}  // namespace emulatortest
