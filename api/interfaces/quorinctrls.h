// What the API calls of the controls library (QuorinCtrls): the controls initialiser, one
// object per process, and the controls' diagnostics object. The GUI factory's interface is
// the API's (quorinapi.h).
#pragma once

#include "api/interfaces/quorinapi.h"

struct IQuorinCtrlsInitialiser : IUnknown {
  // Holds api until the matching Deinitialise; E_FAIL with the reason in errorMessage.
  virtual HRESULT Initialise(IQuorinApi* api, BSTR localeName, BSTR* errorMessage) = 0;
  virtual HRESULT Deinitialise() = 0;
  virtual HRESULT GetQuorinApi(IQuorinApi** api) = 0;

 protected:
  ~IQuorinCtrlsInitialiser() = default;
};
QUORIN_DEFINE_IID(IQuorinCtrlsInitialiser, 0xE915B89A, 0x5A5A, 0x4BE1, 0x92, 0x93, 0xE5, 0x64, 0x7D,
                  0x79, 0xDF, 0xBE);

struct IQuorinCtrlsDiagnostics : IUnknown {
  // Writes the controls' flow log into logFileName; E_FAIL with the reason in errorMessage.
  virtual HRESULT DumpFlowLogs(BSTR logFileName, BSTR* errorMessage) = 0;

 protected:
  ~IQuorinCtrlsDiagnostics() = default;
};
QUORIN_DEFINE_IID(IQuorinCtrlsDiagnostics, 0xE530048D, 0xCFDE, 0x47D4, 0x81, 0xF8, 0x07, 0xC5, 0x0A,
                  0x39, 0xBA, 0x80);

inline constexpr char16_t kQuorinCtrlsInitialiserProgId[] = u"QuorinCtrls.QuorinCtrlsInitialiser.1";
inline constexpr char16_t kQuorinCtrlsGuiFactoryProgId[] = u"QuorinCtrls.GuiFactory.1";
inline constexpr char16_t kQuorinCtrlsDiagnosticsProgId[] = u"QuorinCtrls.QuorinCtrlsDiagnostics.1";
