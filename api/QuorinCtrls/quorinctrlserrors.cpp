/*
 * Turns error chains into user texts through the process-wide formatter, to which the module's own
 * resource texts are added on the first formatting call.
 */
#include "api/QuorinCtrls/quorinctrlserrors.h"

#include "framework/controls/moduletext.h"
#include "framework/core/merrorformatter.h"

MString FormatControlsCause(const MException& chain, const TCHAR* className) {
  const MString prefix = MString(className) + _T(".");
  MException cause;
  for (int i = 0; i < chain.GetCount(); ++i) {
    const MError* error = chain.GetError(i);
    // Find gives 0 only for names that begin with the class and its dot, so with "CFoo" an error
    // of "CFooBar" is kept.
    if (error && error->GetName().Find(prefix) != 0) cause.Append(*error);
  }
  const MString below = FormatControlsError(cause);
  // A cause that yields just the default text, 10000, says nothing more and is dropped too.
  return below == FormatControlsError(chain) || below == LoadModuleText(10000).GetString() ? MString() : below;
}

MString FormatControlsError(const MException& chain, MString* codes) {
  // Installed on first use: the process-wide formatter is made by another file's static
  // initialisation.
  static const bool installed = [] {
    // Runs once, so the process-wide formatter must exist by the first call for these texts to be
    // found.
    if (GetErrorFormatter()) GetErrorFormatter()->AddFormatter(MErrorFormatterResource::GetInstance());
    return true;
  }();
  (void)installed;
  return GetErrorFormatter() ? GetErrorFormatter()->Format(chain, codes) : MString();
}

bool RegisterControlsErrorTexts() {
  MErrorFormatterResource* resource = MErrorFormatterResource::GetInstance();
  // FormatControlsCause compares with the same id; change both together.
  resource->SetDefaultMessage(10000);
  return resource->RegisterErrorMessages({
      {_T("MLocalisationHelper"), _T("LoadSatelliteResources"), _T("LoadLibrary"), 10001},
      {_T("CSettingsObjectEntry"), _T("LoadFromRegistry"), _T("UnknownDeviceType"), 10002},
      {_T("CProfileConfigDlg"), _T("InitFromProfile"), _T("LoadingSettingsObjects"), 10003,
       MErrorMessageRow::kFilter},
      {_T("CProfileConfigCtrl"), _T("CreateQualControl"), _T("ErrorCreatingControl"), 10004},
      {_T("CProfileConfigCtrl"), _T("CreateControl"), _T("MemoryError"), 10005},
      {_T("CProfileConfigCtrl"), _T("CreateControl"), _T("ErrorCreatingControl"), 10006},
      {_T("CSettingsObjectEntry"), _T("LoadFromRegistry"), _T("OpenSettingsObjectRegistryKey"), 10007,
       MErrorMessageRow::kFilter},
      {_T("CSettingsObjectEntry"), _T("CreateSettingsObject"), _T("CreateSettingsFactory"), 10008,
       MErrorMessageRow::kFilter},
  });
}
