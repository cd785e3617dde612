/*
 * Turns string-table entries and API error objects into MString values for the controls. Both
 * Formatted overloads load their text by id and use it as the format string, so its placeholder
 * has to match the argument passed.
 */
#include "api/QuorinCtrls/quorinctrlstexts.h"

#include "framework/controls/moduletext.h"
#include "platform/oleaut/ccombstr.h"

MString ModuleText(UINT id) { return MString(LoadModuleText(id).GetString()); }

MString Formatted(UINT id, HRESULT hr) {
  MString text;
  text.Format(LoadModuleText(id).GetString(), static_cast<unsigned>(hr));
  return text;
}

MString Formatted(UINT id, const MString& detail) {
  MString text;
  text.Format(LoadModuleText(id).GetString(), static_cast<const TCHAR*>(detail));
  return text;
}

MString ErrorMessage(IQuorinApiError* error) {
  CComBSTR message;
  if (!error || FAILED(error->GetErrorMessage(&message))) return MString();
  return MString::FromBSTR(message);
}
