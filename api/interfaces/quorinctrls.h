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

inline constexpr GUID LIBID_QuorinCtrlsLib = {
    0x98D5D880, 0x2D6F, 0x4CD3, {0x92, 0x9C, 0xE8, 0xDC, 0xF7, 0xEE, 0x44, 0x7D}};
inline constexpr GUID kQuorinCtrlsAppId = {
    0x10A38D66, 0xE139, 0x48CA, {0xBE, 0xBE, 0x11, 0x0A, 0xE6, 0xD1, 0x2F, 0xEE}};
inline constexpr CLSID CLSID_guiFactory = {
    0x2F572A14, 0x5090, 0x46B7, {0x96, 0x0A, 0x44, 0xF0, 0xF9, 0x59, 0x45, 0x00}};
inline constexpr CLSID CLSID_QuorinCtrlsInitialiser = {
    0xFDC0771C, 0x1D8D, 0x4071, {0xAD, 0x65, 0x6E, 0x24, 0x6F, 0x44, 0x26, 0xAE}};
inline constexpr CLSID CLSID_QuorinCtrlsDiagnostics = {
    0x119A95C0, 0x2797, 0x40AB, {0xAB, 0x94, 0xC4, 0x30, 0xCD, 0xFC, 0x42, 0x13}};
