/*
 * Implements the lifetime, error reporting, event firing and connection basics of the scanner COM
 * object. FinalConstruct creates and starts the client that the commands go through, and
 * FinalRelease stops and frees it. Failures become COM error information through the SetErrorInfo
 * helpers, which pass the HRESULT through so that a method can report and return in one statement.
 * State changes reach listeners through FireEvent, while settings are remembered in a cache
 * guarded by its own lock. Profile and sensor information calls are handed to the member objects
 * that hold that data.
 */
#include "scanserver/KeskDscanner/objects/ccokeskd.h"

#include <string>

#include "framework/core/exceptionchain.h"
#include "framework/core/tracing.h"
#include "framework/filers/mregistryfiler.h"
#include "framework/k/kexceptionchain.h"
#include "framework/scandata/mkeskdconnectionsettings.h"
#include "platform/chars/codepage.h"
#include "platform/oleaut/variantargs.h"
#include "scanserver/KeskDscanner/link/kerrors.h"
#include "scanserver/KeskDscanner/link/kframe.h"
#include "scanserver/KeskDscanner/objects/comvaluehelpers.h"
#include "scanserver/KeskDscanner/objects/keskderrorinfo.h"

const platform::ClassRegistration kKeskDRegistration = {
    &CLSID_CoKeskD,
    u"Quorin.KeskDscanner.KeskD.3",
    u"Quorin.KeskDscanner.KeskD",
    u"CoKeskD Class",
    u"Free",
    nullptr,
    &LIBID_KESKDSCANNERLib,
};

namespace {

constexpr const TCHAR kClassName[] = _T("CCoKeskD");

// The controller's ports: the values "ControllerControlPort" and "ControllerDataPort" under
// HKEY_LOCAL_MACHINE\Software\Quorin\KeskDscanner override the controller's own.
void ReadControllerPorts(cKeskDClient& client) {
  IInFilerTaggedRegistry registry(_T("KeskDscanner"));
  registry.SetRootKey(1);
  USHORT control = 0, data = 0;
  // The last argument is the port used when the registry holds no value, so the results of the
  // reads need no check.
  registry.ReadUShort(_T("ControllerControlPort"), &control, kframe::kControlPort);
  registry.ReadUShort(_T("ControllerDataPort"), &data, kframe::kDataPort);
  client.SetServerPorts(control, data);
}

}  // namespace

CCoKeskD::CCoKeskD() = default;
CCoKeskD::~CCoKeskD() = default;

HRESULT CCoKeskD::FinalConstruct() {
  m_client = std::make_unique<cKeskDClient>(this);
  // The ports are set before Start launches the transfer thread, so the thread never runs with
  // ports that are still changing.
  ReadControllerPorts(*m_client);
  const int status = m_client->Start();
  if (status != 0) {
    // Dropping the client leaves m_client null, which makes FinalRelease skip Stop. The error text
    // is still available afterwards because it comes from the calling thread's error tree.
    m_client.reset();
    return SetErrorInfoFromErrorTree(_T("FinalConstruct"), _T("Init"), IID_IUnknown,
                                     ControllerResultToHresult(status));
  }
  return S_OK;
}

void CCoKeskD::FinalRelease() {
  // The client holds a pointer to this object and calls OnSpontaneousError from its thread, so the
  // thread is stopped before the client is freed.
  if (m_client) m_client->Stop();
  m_client.reset();
}

// Interfaces absent from this list promise no error information. DICoInfoProvider is one of them,
// and its methods accordingly return a bare E_FAIL or E_POINTER.
HRESULT CCoKeskD::InterfaceSupportsErrorInfo(REFIID riid) {
  return platform::SupportsErrorInfoFor(
      riid, {&IID_DICoKeskD, &IID_DICoKeskDstsCapture, &IID_DICoKeskDstsImageIntensity,
             &IID_DICoKeskDstsTriggering, &IID_DICoKeskDstsSensor, &IID_DICoKeskDstsLaserPower,
             &IID_DICoKeskDstsHWImageCompression, &IID_DICoKeskDstsDynamicROI,
             &IID_DICoKeskDstsSpotLaser, &IID_DICoKeskDstsLEDControl, &IID_DICoKeskDstsDLPControl,
             &IID_DICoKeskDstsAdvanced, &IID_DICoKeskDstsBrioD, &IID_DICoKeskDImageGrabber,
             &IID_DICoKeskDControl, &IID_DICoKeskDFileAccess, &IID_DICoKeskDLaserProfiles});
}

MDeviceInfoKeskD CCoKeskD::GetDeviceInfo() const {
  // The return value is copied before the lock is released, so a caller never sees a half-written
  // cache.
  std::lock_guard lock(m_cacheLock);
  return m_deviceInfo;
}

void CCoKeskD::SetDeviceSettings(const MDeviceInfoKeskD& settings) {
  // Replaces the whole cache without sending a command or raising an event. The cache mutex is not
  // recursive, so a change passed to UpdateCache must not call GetDeviceInfo or it would deadlock.
  UpdateCache([&](MDeviceInfoKeskD& cache) { cache = settings; });
}

// Reports a single error with no link details. For example, method "SetServerIP" and name
// "InvalidArgument" give "CCoKeskD.SetServerIP:InvalidArgument".
HRESULT CCoKeskD::SetErrorInfoFromErrorName(const TCHAR* method, const TCHAR* name,
                                            const IID& iid, HRESULT hr) {
  ::SetErrorInfoFromErrorName(hr, MakeErrorName(kClassName, method, name), iid);
  return hr;
}

MException CCoKeskD::LinkErrorChain(const TCHAR* method, const TCHAR* name,
                                    const TCHAR* className) {
  // The chain is returned, not thrown, and it reads the error tree of the calling thread. Call it
  // on the thread that ran the failed command.
  return ErrorTreeChain(MakeErrorName(className, method, name));
}

HRESULT CCoKeskD::SetErrorInfoFromErrorTree(const TCHAR* method, const TCHAR* name,
                                            const IID& iid, HRESULT hr) {
  ::SetErrorInfoFromErrorTree(MakeErrorName(kClassName, method, name), iid);
  return hr;
}

HRESULT CCoKeskD::SetErrorInfoFromComError(const TCHAR* method, const TCHAR* name,
                                           const IID& iid, HRESULT hr) {
  ::SetErrorInfoFromComError(hr, MakeErrorName(kClassName, method, name), iid);
  return hr;
}

HRESULT CCoKeskD::ArgumentNull(const TCHAR* method, const IID& iid) {
  return SetErrorInfoFromErrorName(method, _T("ArgumentNull"), iid, E_POINTER);
}

HRESULT CCoKeskD::InvalidArgument(const TCHAR* method, const IID& iid) {
  return SetErrorInfoFromErrorName(method, _T("InvalidArgument"), iid, E_INVALIDARG);
}

void CCoKeskD::FireEvent(const std::vector<CComPtr<IUnknown>>& sinks, int code, VARIANT* value) {
  VARIANT codeArgument = variantarg::Long(code);
  VARIANT valueArgument;
  VariantInit(&valueArgument);
  // The caller's variant is lent by reference, not copied: it must outlive the loop, and
  // valueArgument needs no VariantClear. A sink that writes to it changes what later sinks
  // receive.
  valueArgument.vt = VT_BYREF | VT_VARIANT;
  valueArgument.pvarVal = value;
  // Sinks that fail or are gone do not stop the others; their results are not looked at.
  for (const CComPtr<IUnknown>& sink : sinks) {
    // The cast does no QueryInterface, so it relies on the connection point having stored
    // IDispatch pointers.
    platform::InvokeEventSink(reinterpret_cast<IDispatch*>(sink.p), 1,
                              {codeArgument, valueArgument});
  }
}

void CCoKeskD::FireOnSettingChanged(int settingCode, VARIANT* value) {
  FireEvent(IConnectionPointImpl<CCoKeskD, &DIID__DCoKeskDSettingsEvents>::Sinks(), settingCode,
            value);
}

void CCoKeskD::FireOnStatusChanged(int statusCode, VARIANT* value) {
  FireEvent(IConnectionPointImpl<CCoKeskD, &DIID__DCoKeskDStatusEvents>::Sinks(), statusCode,
            value);
}

void CCoKeskD::OnSpontaneousError() {
  // Must run on the thread where the link failed, since the report is taken from that thread's
  // error handler.
  const MException chain =
      ExceptionFromErrorTreeText(ErrorTreeText(*KErrorHandler::GetForCurrentThread()).c_str());
  MString document;
  // If the chain cannot be written, the event is still fired, with an empty text.
  if (!WriteExceptionChain(chain, document)) document.Empty();
  CComVariant text(static_cast<const char*>(static_cast<const TCHAR*>(document)));
  IConnectionPointImpl<CCoKeskD, &DIID__DCoKeskDErrorEvents>::FireDispatch(1, {text});
}

HRESULT CCoKeskD::SetServerIP(BSTR address) {
  const std::string narrow = NarrowText(address);
  // The client names the host the sensor connects to and sends commands and files to: only a
  // dotted IPv4 address (or none) is taken.
  if (!narrow.empty() && !MKeskDConnectionSettings::IsDottedIPv4(MString(narrow.c_str()))) {
    // A host name such as "scanner1" is refused here, before either the client or the cache has
    // changed.
    return InvalidArgument(_T("SetServerIP"), IID_DICoKeskD);
  }
  m_client->SetServerAddress(narrow.c_str());
  UpdateCache([&](MDeviceInfoKeskD& cache) {
    cache.GetScannerSettings().SensorIP = MString(narrow.c_str());
  });
  return S_OK;
}

HRESULT CCoKeskD::EnableKeepAlive(VARIANT_BOOL enable) {
  // VARIANT_TRUE is -1, so a caller passing 1 switches keep-alive off.
  const bool on = enable == VARIANT_TRUE;
  m_client->EnableKeepAlive(on);
  CComVariant flag(on);
  FireOnStatusChanged(M_KeskDSTC_KEEP_ALIVE, &flag);
  return S_OK;
}

HRESULT CCoKeskD::Disconnect() {
  FLOW_METHOD(CCoKeskD, "Disconnect");
  if (!m_client || !m_client->IsConnected()) return S_OK;
  // The laser command needs the link, so it goes out before the disconnect. If it fails, the
  // method returns with the connection up and no event fired.
  const HRESULT hr = SendCommand(_T("Disconnect"), _T("SetSensorLaser"), IID_DICoKeskD,
                                 [](IKeskDClientCtrl& ctrl) { return ctrl.SetSensorLaser(0); });
  if (FAILED(hr)) return hr;
  m_client->Disconnect();
  CComVariant disconnected(true);
  FireOnStatusChanged(M_KeskDSTC_DISCONNECT, &disconnected);
  return S_OK;
}

HRESULT CCoKeskD::IsConnected(VARIANT_BOOL* connected) {
  // A null output gets a plain E_POINTER without error information; a missing client simply reads
  // as disconnected.
  if (!connected) return E_POINTER;
  *connected = m_client && m_client->IsConnected() ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT CCoKeskD::EnumInfoKeys(BSTR* keys) {
  if (!keys) return E_POINTER;
  if (!m_client || !m_client->IsConnected()) return E_FAIL;
  *keys = m_sensorInfo.GetKeyList();
  // A null key list counts as a failed allocation, so an empty list has to arrive as an allocated
  // zero-length string.
  return *keys ? S_OK : E_OUTOFMEMORY;
}

HRESULT CCoKeskD::GetInfo(BSTR key, VARIANT* value) {
  return m_sensorInfo.GetKeyValue(key, value) ? S_OK : E_FAIL;
}

HRESULT CCoKeskD::GetNumProfiles(BSTR measurementSettings, USHORT* count) {
  // The profiles object was built with a reference to this object and reads and replaces the
  // settings cache through it.
  return m_laserProfiles.GetNumProfiles(measurementSettings, count);
}

HRESULT CCoKeskD::GetProfile(BSTR measurementSettings, USHORT index, IUnknown** profile) {
  return m_laserProfiles.GetProfile(measurementSettings, index, profile);
}

HRESULT CCoKeskD::CreateLaserProfile(IUnknown** profile) {
  return m_laserProfiles.CreateLaserProfile(profile);
}

HRESULT CCoKeskD::ApplyLaserProfile(IUnknown* profile) {
  return m_laserProfiles.ApplyLaserProfile(profile);
}

// No debug function is available here, and the result variant is left untouched.
HRESULT CCoKeskD::ExecDebug(LONG, VARIANT, VARIANT*) { return E_NOTIMPL; }
