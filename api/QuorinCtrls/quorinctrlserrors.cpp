#include "api/QuorinCtrls/quorinctrlserrors.h"

#include "framework/core/merrorformatter.h"

MString FormatControlsError(const MException& chain, MString* codes) {
  // Installed on first use: the process-wide formatter is made by another file's static
  // initialisation.
  static const bool installed = [] {
    if (GetErrorFormatter()) GetErrorFormatter()->AddFormatter(MErrorFormatterResource::GetInstance());
    return true;
  }();
  (void)installed;
  return GetErrorFormatter() ? GetErrorFormatter()->Format(chain, codes) : MString();
}

bool RegisterControlsErrorTexts() {
  MErrorFormatterResource* resource = MErrorFormatterResource::GetInstance();
  resource->SetDefaultMessage(10000);
  return resource->RegisterErrorMessages({
      {_T("MLocalisationHelper"), _T("LoadSatelliteResources"), _T("LoadLibrary"), 10001},
      {_T("CSettingsObjectEntry"), _T("LoadFromRegistry"), _T("UnknownDeviceType"), 10002},
      {_T("CProfileConfigDlg"), _T("InitFromProfile"), _T("LoadingSettingsObjects"), 10003,
       MErrorMessageRow::kFilter},
      {_T("CProfileConfigCtrl"), _T("CreateQualControl"), _T("ErrorCreatingControl"), 10004},
      {_T("CProfileConfigCtrl"), _T("CreateControl"), _T("MemoryError"), 10005},
      {_T("CProfileConfigCtrl"), _T("CreateControl"), _T("ErrorCreatingControl"), 10006},
  });
}
