/*
 * Loads a string resource through a temporary CString; a failed load yields an empty MString.
 */
#include "localisers/QuorinArvoProbeSettings/probesettingstexts.h"

#include "platform/ui/mfc/afxstr.h"

MString ProbeSettingsText(UINT id) {
  CString text;
  if (!text.LoadString(id)) return MString();
  return MString(static_cast<const TCHAR*>(text));
}
