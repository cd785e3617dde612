#include "scanserver/KeskDscanner/objects/ccokeskd.h"

#include <string>

#include "framework/core/exceptionchain.h"
#include "framework/core/merrorcom.h"
#include "framework/core/tracing.h"
#include "platform/chars/codepage.h"
#include "platform/com/atlerror.h"
#include "scanserver/KeskDscanner/link/kerrors.h"
#include "scanserver/KeskDscanner/link/kexceptionchain.h"
#include "scanserver/KeskDscanner/objects/comvaluehelpers.h"

const platform::ClassRegistration kKeskDRegistration = {
    &CLSID_CoKeskD,
    u"Quorin.KeskDscanner.KeskD.3",
    u"Quorin.KeskDscanner.KeskD",
    u"CoKeskD Class",
    u"Free",
    nullptr,
    &LIBID_KESKDSCANNERLib,
};

FLOW_CLASS(CCoKeskD);

namespace {

constexpr const TCHAR kClassName[] = _T("CCoKeskD");

// The chain document of chain as COM error information of CoKeskD.
HRESULT ReportChain(const MException& chain, const IID& iid, HRESULT hr) {
  MString document;
  if (!WriteExceptionChain(chain, document)) document.Empty();
  return AtlReportError(CLSID_CoKeskD, static_cast<const TCHAR*>(document), iid, hr);
}

// The text in the ANSI code page; empty for a null or empty text.
std::string NarrowText(BSTR text) {
  if (!text || !*text) return {};
  const int size = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return {};
  std::string narrow(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_ACP, 0, text, -1, narrow.data(), size, nullptr, nullptr);
  narrow.resize(static_cast<std::size_t>(size - 1));
  return narrow;
}

}  // namespace

CCoKeskD::CCoKeskD() = default;
CCoKeskD::~CCoKeskD() = default;

HRESULT CCoKeskD::FinalConstruct() {
  m_client = std::make_unique<cKeskDClient>(this);
  const int status = m_client->Start();
  if (status != 0) {
    m_client.reset();
    return SetErrorInfoFromErrorTree(_T("FinalConstruct"), _T("Init"), IID_IUnknown,
                                     ControllerResultToHresult(status));
  }
  return S_OK;
}

void CCoKeskD::FinalRelease() {
  if (m_client) m_client->Stop();
  m_client.reset();
}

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
  std::lock_guard lock(m_cacheLock);
  return m_deviceInfo;
}

HRESULT CCoKeskD::SetErrorInfoFromErrorName(const TCHAR* method, const TCHAR* name,
                                            const IID& iid, HRESULT hr) {
  MException chain;
  chain.Add(MError(kClassName, method, name));
  return ReportChain(chain, iid, hr);
}

MException CCoKeskD::LinkErrorChain(const TCHAR* method, const TCHAR* name,
                                    const TCHAR* className) {
  MException chain =
      ExceptionFromErrorTreeText(ErrorTreeText(*KErrorHandler::GetForCurrentThread()).c_str());
  chain.Add(MError(className, method, name));
  return chain;
}

HRESULT CCoKeskD::SetErrorInfoFromErrorTree(const TCHAR* method, const TCHAR* name,
                                            const IID& iid, HRESULT hr) {
  return ReportChain(LinkErrorChain(method, name), iid, hr);
}

HRESULT CCoKeskD::SetErrorInfoFromComError(const TCHAR* method, const TCHAR* name,
                                           const IID& iid, HRESULT hr) {
  MException chain{MErrorCom(hr)};
  chain.Add(MError(kClassName, method, name));
  ReportChain(chain, iid, E_FAIL);
  return hr;
}

HRESULT CCoKeskD::ArgumentNull(const TCHAR* method, const IID& iid) {
  return SetErrorInfoFromErrorName(method, _T("ArgumentNull"), iid, E_POINTER);
}

HRESULT CCoKeskD::InvalidArgument(const TCHAR* method, const IID& iid) {
  return SetErrorInfoFromErrorName(method, _T("InvalidArgument"), iid, E_INVALIDARG);
}

void CCoKeskD::FireEvent(const std::vector<CComPtr<IUnknown>>& sinks, int code, VARIANT* value) {
  VARIANT codeArgument;
  VariantInit(&codeArgument);
  codeArgument.vt = VT_I4;
  codeArgument.lVal = code;
  VARIANT valueArgument;
  VariantInit(&valueArgument);
  valueArgument.vt = VT_BYREF | VT_VARIANT;
  valueArgument.pvarVal = value;
  // Sinks that fail or are gone do not stop the others; their results are not looked at.
  for (const CComPtr<IUnknown>& sink : sinks) {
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
  const MException chain =
      ExceptionFromErrorTreeText(ErrorTreeText(*KErrorHandler::GetForCurrentThread()).c_str());
  MString document;
  if (!WriteExceptionChain(chain, document)) document.Empty();
  CComVariant text(static_cast<const char*>(static_cast<const TCHAR*>(document)));
  IConnectionPointImpl<CCoKeskD, &DIID__DCoKeskDErrorEvents>::FireDispatch(1, {text});
}

HRESULT CCoKeskD::SetServerIP(BSTR address) {
  const std::string narrow = NarrowText(address);
  m_client->SetServerAddress(narrow.c_str());
  UpdateCache([&](MDeviceInfoKeskD& cache) {
    cache.GetScannerSettings().SensorIP = MString(narrow.c_str());
  });
  return S_OK;
}

HRESULT CCoKeskD::EnableKeepAlive(VARIANT_BOOL enable) {
  const bool on = enable == VARIANT_TRUE;
  m_client->EnableKeepAlive(on);
  CComVariant flag(on);
  FireOnStatusChanged(M_KeskDSTC_KEEP_ALIVE, &flag);
  return S_OK;
}

HRESULT CCoKeskD::Disconnect() {
  FLOW_METHOD(CCoKeskD, "Disconnect");
  if (!m_client || !m_client->IsConnected()) return S_OK;
  const HRESULT hr = SendCommand(_T("Disconnect"), _T("SetSensorLaser"), IID_DICoKeskD,
                                 [](IKeskDClientCtrl& ctrl) { return ctrl.SetSensorLaser(0); });
  if (FAILED(hr)) return hr;
  m_client->Disconnect();
  CComVariant disconnected(true);
  FireOnStatusChanged(M_KeskDSTC_DISCONNECT, &disconnected);
  return S_OK;
}

HRESULT CCoKeskD::IsConnected(VARIANT_BOOL* connected) {
  if (!connected) return E_POINTER;
  *connected = m_client && m_client->IsConnected() ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT CCoKeskD::EnumInfoKeys(BSTR* keys) {
  if (!keys) return E_POINTER;
  if (!m_client || !m_client->IsConnected()) return E_FAIL;
  *keys = m_sensorInfo.GetKeyList();
  return *keys ? S_OK : E_OUTOFMEMORY;
}

HRESULT CCoKeskD::GetInfo(BSTR key, VARIANT* value) {
  return m_sensorInfo.GetKeyValue(key, value) ? S_OK : E_FAIL;
}

HRESULT CCoKeskD::ExecDebug(LONG, VARIANT, VARIANT*) { return E_NOTIMPL; }
