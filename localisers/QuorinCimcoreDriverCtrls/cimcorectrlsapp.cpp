/*
 * Gives the library's failures their message numbers and makes them known to the error formatter.
 * The table is filled while the statics are initialised, before InitInstance runs, and
 * InitInstance then adds that same shared resource object to the formatter.
 */
#include <mutex>

#include "framework/core/merrorformatter.h"
#include "localisers/QuorinCimcoreDriverCtrls/caxquorincimcoredriverdiagnosticsctrl.h"

namespace {

constexpr TCHAR kPage[] = _T("CDiagnosticsDlg");

const bool g_messages = [] {
  MErrorFormatterResource* resource = MErrorFormatterResource::GetInstance();
  // Registered before the table, 2000 is the number for failures that have no row of their own.
  resource->SetDefaultMessage(2000);
  return resource->RegisterErrorMessages({
      {_T("MLocalisationHelper"), _T("LoadSatelliteResources"), _T("LoadLibrary"), 2001},
      {kPage, _T("OnCheckAutoDetect"), _T("NoConnection"), 2002},
      {kPage, _T("OnBtnActivate"), _T("NoConnection"), 2002},
      {kPage, _T("OnBtnCalibrate"), _T("NoConnection"), 2002},
      {kPage, _T("OnBtnProfileSettings"), _T("NoConnection"), 2002},
      {kPage, _T("OnBtnRefresh"), _T("NoConnection"), 2002},
      {kPage, _T("OnBtnSpecialFunctions"), _T("NoConnection"), 2002},
      {kPage, _T("UpdateDiagnostics"), _T("NoConnection"), 2002},
      {kPage, _T("UpdateDiagnostics"), _T("GetProperties"), 2003},
      {kPage, _T("UpdateDiagnostics"), _T("GetProbeInfo"), 2004},
      {kPage, _T("UpdateDiagnostics"), _T("GetProbeAutodetection"), 2004},
  });
}();

}  // namespace

BOOL CQuorinCimcoreDriverCtrlsApp::InitInstance() {
  static std::once_flag installed;
  // A repeated InitInstance does not add the formatter twice. Without an error formatter the step
  // is skipped and start-up continues.
  std::call_once(installed, [] {
    if (GetErrorFormatter()) GetErrorFormatter()->AddFormatter(MErrorFormatterResource::GetInstance());
  });
  return CWinApp::InitInstance();
}
