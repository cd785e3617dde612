// Type library of the COM test module: a calculator with a dual interface, an event interface
// and error information.
#pragma once

#include "platform/com/typelib.h"

// Events of the calculator (dispatch interface):
//   DISPID 1 OnValue(LONG value, BSTR text)
struct _DQuorinTestEvents : IDispatch {
 protected:
  ~_DQuorinTestEvents() = default;
};
QUORIN_DEFINE_IID(_DQuorinTestEvents, 0x5C0A8F21, 0x7E44, 0x4B59, 0x9D, 0x13, 0x2A, 0x6E, 0x0B,
                  0x91, 0xC4, 0x77);
inline constexpr const IID& DIID__DQuorinTestEvents = IID__DQuorinTestEvents;

enum QuorinTestMode : LONG { QuorinTestMode_Plain = 0, QuorinTestMode_Loud = 1 };

// Dual interface. DISPIDs: 1 Add, 2 Name (get/put), 3 Fail, 4 Fire, 5 Mode (get).
struct IQuorinTestCalc : IDispatch {
  virtual HRESULT Add(LONG a, LONG b, LONG* sum) = 0;
  virtual HRESULT get_Name(BSTR* name) = 0;
  virtual HRESULT put_Name(BSTR name) = 0;
  // Fails with E_FAIL and error information whose description is `message`.
  virtual HRESULT Fail(BSTR message) = 0;
  // Fires OnValue(value, current name) to every sink; the result of the firing.
  virtual HRESULT Fire(LONG value) = 0;
  virtual HRESULT get_Mode(QuorinTestMode* mode) = 0;

 protected:
  ~IQuorinTestCalc() = default;
};
QUORIN_DEFINE_IID(IQuorinTestCalc, 0x2D7C4E10, 0x93B1, 0x4F2A, 0xA6, 0x58, 0x41, 0x0C, 0x7E, 0x3B,
                  0xD9, 0x02);

inline constexpr CLSID CLSID_QuorinTestCalc = {
    0x8E31B6A4, 0x52D0, 0x4C7E, {0xB1, 0x2F, 0x6A, 0x94, 0x03, 0xE7, 0x5C, 0x18}};
inline constexpr GUID LIBID_QuorinTestLib = {
    0x0F4B2C93, 0x1A6E, 0x47D5, {0x8C, 0x31, 0x9E, 0x20, 0x5B, 0x74, 0xA6, 0x0D}};

inline constexpr const char16_t* kQuorinTestCalcProgId = u"Quorin.ComTest.Calc.1";
inline constexpr const char16_t* kQuorinTestCalcIndependentProgId = u"Quorin.ComTest.Calc";
