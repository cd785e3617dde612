/*
 * Loads a string resource of any length by doubling the buffer.
 */
#include "framework/controls/moduletext.h"

#include "framework/core/mlocalisation.h"
#include "framework/core/mresourcelocale.h"
#include "platform/resources/resources.h"

CString LoadModuleText(UINT id) {
  HMODULE module = MResourceLocale::GetResourceModule();
  if (!module) module = MLocalisationHelper::GetCurrentModule();
  CString text;
  for (int size = 256;; size *= 2) {
    TCHAR* buffer = text.GetBuffer(size);
    const int length = LoadString(module, id, buffer, size);
    text.ReleaseBuffer(length);
    // LoadString cuts silently, so a full buffer (255 of 256) may hold a cut text and is retried.
    if (length < size - 1) return text;
  }
}
