/*
 * Adds the library's error texts to the shared formatter on the first start, then runs the base
 * class's start every time.
 */
#include <mutex>

#include "framework/core/merrorformatter.h"
#include "localisers/QuorinArvoServerCtrls/caxquorinarvoserverctrls.h"

BOOL CQuorinArvoServerCtrlsApp::InitInstance() {
  static std::once_flag installed;
  std::call_once(installed, [] {
    if (GetErrorFormatter()) GetErrorFormatter()->AddFormatter(MErrorFormatterResource::GetInstance());
  });
  return CWinApp::InitInstance();
}
