/*
 * Writes the flow logs of the GUI controls and of this module to files. One name pattern is
 * expanded once for each module; the controls are asked through COM to write their own log, and
 * this module's log is collected in memory and written here.
 */
#include "api/QuorinApi/root/ccomquorinapidiagnostics.h"

#include <unistd.h>

#include <sstream>

#include "api/QuorinApi/device/deviceflow.h"
#include "api/QuorinApi/root/ccomquorinapierror.h"
#include "api/QuorinApi/root/mflowdumpsettings.h"
#include "api/interfaces/quorinctrls.h"
#include "framework/core/flowlog.h"
#include "framework/core/merrorcom.h"
#include "platform/com/comptr.h"
#include "platform/com/objbase.h"
#include "platform/oleaut/ccombstr.h"
#include "platform/files/private_file.h"

FLOW_CLASS(CCoMQuorinApiDiagnostics);

const platform::ClassRegistration kQuorinApiDiagnosticsRegistration = {
    &CLSID_CCoMQuorinApiDiagnostics,
    u"QuorinApi.QuorinApiDiagnostics.1",
    u"QuorinApi.QuorinApiDiagnostics",
    u"CCoMQuorinApiDiagnostics Object",
    u"free",
    &kQuorinApiAppId,
    &LIBID_QuorinApi,
};

// The controls' log is written inside RunDropped and does not affect the result; the HRESULT and
// the error object describe this module's log alone.
HRESULT CCoMQuorinApiDiagnostics::DumpFlowLogs(BSTR logFilePattern, IQuorinApiError** error) {
  FLOW_METHOD(CCoMQuorinApiDiagnostics, "DumpFlowLogs");
  if (error) *error = nullptr;
  const MString pattern = MString::FromBSTR(logFilePattern);
  RunDropped(flowScope_, __LINE__, [&] {
    DumpGuiModuleFlowLogs(ExpandLogFileTemplate(pattern, MString(), _T("QuorinCtrls")));
  });
  try {
    const MString fileName = ExpandLogFileTemplate(pattern, MString(), _T("QuorinApi"));
    const int file = platform::CreatePrivateFile(
        std::u16string_view(fileName, static_cast<std::size_t>(fileName.GetLength())),
        platform::PrivateFileMode::Truncate);
    if (file < 0) RaiseError(flowScope_, __LINE__, _T("FileOpen"));
    std::ostringstream text;
    MFlowLogger::GetInstance()->DumpFlowLog(text);
    const std::string bytes = text.str();
    // A short write counts as a failure: 4096 of 5000 bytes written raises an error. The file is
    // closed before the result is tested, so that path does not leave it open.
    const bool written = write(file, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    close(file);
    if (!written) RaiseError(flowScope_, __LINE__, _T("FileOpen"));
  } catch (const MException& chain) {
    if (error) *error = CCoMQuorinApiError::CreateFromException(chain);
    return E_FAIL;
  }
  return S_OK;
}

void CCoMQuorinApiDiagnostics::DumpGuiModuleFlowLogs(const MString& fileName) {
  FLOW_STATIC_METHOD(CCoMQuorinApiDiagnostics, "DumpGuiModuleFlowLogs");
  CLSID clsid{};
  HRESULT hr = CLSIDFromProgID(kQuorinCtrlsDiagnosticsProgId, &clsid);
  CComPtr<IQuorinCtrlsDiagnostics> diagnostics;
  if (SUCCEEDED(hr)) {
    hr = CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IQuorinCtrlsDiagnostics,
                          reinterpret_cast<void**>(&diagnostics.p));
  }
  // Catches both a ProgID that is not registered and a failed creation, since the second step is
  // skipped when the first fails.
  if (FAILED(hr)) RaiseComError(flowScope_, __LINE__, _T("CreateCtrlsDiagnostics"), hr);
  CComBSTR name(static_cast<const TCHAR*>(fileName));
  BSTR message = nullptr;
  hr = diagnostics->DumpFlowLogs(name, &message);
  const MString text = MString::FromBSTR(message);
  SysFreeString(message);
  // With E_FAIL the controls explain themselves in the message, which was copied before being
  // freed. Other codes are raised as COM errors, with the diagnostics object passed along as their
  // source.
  if (hr == E_FAIL) {
    RaiseError(flowScope_, __LINE__, _T("DumpFlowLogs"), MException(), {{_T("errorMessage"), text}});
  }
  if (FAILED(hr)) RaiseComError(flowScope_, __LINE__, _T("DumpFlowLogsCom"), hr, diagnostics);
}
