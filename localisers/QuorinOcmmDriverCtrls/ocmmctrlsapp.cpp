/*
 * Supplies the library's error messages: they are registered while its statics are initialised,
 * and InitInstance then adds their resource to the error formatter, if there is one.
 */
#include <mutex>

#include "framework/core/merrorformatter.h"
#include "localisers/QuorinOcmmDriverCtrls/caxocmmdiagnosticsctrl.h"

namespace {

const bool g_messages = MErrorFormatterResource::GetInstance()->RegisterErrorMessages({
    {_T("MLocalisationHelper"), _T("LoadSatelliteResources"), _T("LoadLibrary"), 10001},
    {_T("CDiagnosticsDialog"), _T("UpdateDiagnostics"), _T("NoConnection"), 10002},
});

}  // namespace

BOOL CQuorinOcmmDriverCtrlsApp::InitInstance() {
  static std::once_flag installed;
  // Keeps a repeated InitInstance from adding the same formatter twice.
  std::call_once(installed, [] {
    if (MErrorFormatter* formatter = GetErrorFormatter()) {
      formatter->AddFormatter(MErrorFormatterResource::GetInstance());
    }
  });
  return CWinApp::InitInstance();
}
