/*
 * Writes the process's flow log to a file named by the caller. The log is first collected in
 * memory and then written in one call; a failure travels as an exception to the end of the method,
 * which returns it as E_FAIL with a readable text.
 */
#include "api/QuorinCtrls/ccomquorinctrlsdiagnostics.h"

#include <unistd.h>

#include <sstream>

#include "framework/core/flowlog.h"
#include "api/QuorinCtrls/quorinctrlserrors.h"
#include "framework/core/tracing.h"
#include "platform/files/private_file.h"

FLOW_CLASS(CCoMQuorinCtrlsDiagnostics);

const platform::ClassRegistration kQuorinCtrlsDiagnosticsRegistration = {
    &CLSID_QuorinCtrlsDiagnostics,
    kQuorinCtrlsDiagnosticsProgId,
    u"QuorinCtrls.QuorinCtrlsDiagnostics",
    u"QuorinCtrlsDiagnostics Class",
    u"free",
    &kQuorinCtrlsAppId,
    &LIBID_QuorinCtrlsLib,
};

HRESULT CCoMQuorinCtrlsDiagnostics::DumpFlowLogs(BSTR logFileName, BSTR* errorMessage) {
  FLOW_METHOD(CCoMQuorinCtrlsDiagnostics, "DumpFlowLogs");
  // Cleared first, so the caller can free it whatever the result; the argument may also be null.
  if (errorMessage) *errorMessage = nullptr;
  try {
    const MString fileName = MString::FromBSTR(logFileName);
    // The flow log is process memory: the file is private to this user.
    const int file = platform::CreatePrivateFile(
        std::u16string_view(fileName, static_cast<std::size_t>(fileName.GetLength())),
        platform::PrivateFileMode::Truncate);
    if (file < 0) {
      FlowLogError(RootError, _T("FileOpen"), __LINE__, flowScope_);
      ThrowError(_T("CCoMQuorinCtrlsDiagnostics"), _T("DumpFlowLogs"), _T("FileOpen"));
    }
    std::ostringstream text;
    MFlowLogger::GetInstance()->DumpFlowLog(text);
    const std::string bytes = text.str();
    // A write that stores fewer bytes than the log holds counts as a failure too.
    const bool written =
        write(file, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    // Closed before the result is tested, so the throw below does not leak the descriptor.
    close(file);
    if (!written) ThrowError(_T("CCoMQuorinCtrlsDiagnostics"), _T("DumpFlowLogs"), _T("FileOpen"));
  } catch (const MException& chain) {
    if (errorMessage) *errorMessage = FormatControlsError(chain).AllocSysString();
    return E_FAIL;
  }
  return S_OK;
}
