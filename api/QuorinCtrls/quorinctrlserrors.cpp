#include "api/QuorinCtrls/quorinctrlserrors.h"

#include "framework/core/merrorformatter.h"

MString FormatControlsError(const MException& chain) {
  // Installed on first use: the process-wide formatter is made by another file's static
  // initialisation.
  static const bool installed = [] {
    if (GetErrorFormatter()) GetErrorFormatter()->AddFormatter(MErrorFormatterResource::GetInstance());
    return true;
  }();
  (void)installed;
  return GetErrorFormatter() ? GetErrorFormatter()->Format(chain, nullptr) : MString();
}
