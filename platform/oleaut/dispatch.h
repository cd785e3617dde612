// IDispatch and the types of late-bound invocation: DISPID, DISPPARAMS (arguments in reverse
// order), EXCEPINFO, the DISPATCH_ flags and the locale identifiers passed to Invoke.
#pragma once

#include "platform/com/unknown.h"
#include "platform/oleaut/bstr.h"
#include "platform/types/lcid.h"

// Declared without a definition because this header only uses pointers to it.
struct tagVARIANT;
using VARIANT = tagVARIANT;
using VARIANTARG = VARIANT;
struct ITypeInfo;


using DISPID = LONG;
using MEMBERID = DISPID;
constexpr DISPID DISPID_UNKNOWN = -1;
constexpr DISPID DISPID_VALUE = 0;
// Goes in rgdispidNamedArgs to mark the argument that carries the new value in a property put.
constexpr DISPID DISPID_PROPERTYPUT = -3;
constexpr DISPID DISPID_NEWENUM = -4;
constexpr DISPID DISPID_EVALUATE = -5;
constexpr DISPID DISPID_CONSTRUCTOR = -6;
constexpr DISPID DISPID_DESTRUCTOR = -7;
constexpr DISPID DISPID_COLLECT = -8;

// The flags are separate bits, so a call can combine them: method or property get is 0x1 | 0x2 =
// 0x3.
constexpr WORD DISPATCH_METHOD = 0x1;
constexpr WORD DISPATCH_PROPERTYGET = 0x2;
constexpr WORD DISPATCH_PROPERTYPUT = 0x4;
constexpr WORD DISPATCH_PROPERTYPUTREF = 0x8;

// For a call f(a, b) without named arguments, rgvarg[0] is b, rgvarg[1] is a, cArgs is 2 and
// cNamedArgs is 0. Named arguments come first in rgvarg, in step with rgdispidNamedArgs.
struct DISPPARAMS {
  VARIANTARG* rgvarg;
  DISPID* rgdispidNamedArgs;
  UINT cArgs;
  UINT cNamedArgs;
};

struct EXCEPINFO {
  WORD wCode;
  WORD wReserved;
  BSTR bstrSource;
  BSTR bstrDescription;
  BSTR bstrHelpFile;
  DWORD dwHelpContext;
  void* pvReserved;
  HRESULT (*pfnDeferredFillIn)(EXCEPINFO*);
  SCODE scode;
};
using LPEXCEPINFO = EXCEPINFO*;

struct IDispatch : IUnknown {
  virtual HRESULT GetTypeInfoCount(UINT* pctinfo) = 0;
  virtual HRESULT GetTypeInfo(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) = 0;
  virtual HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid,
                                DISPID* rgDispId) = 0;
  virtual HRESULT Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags,
                         DISPPARAMS* pDispParams, VARIANT* pVarResult, EXCEPINFO* pExcepInfo,
                         UINT* puArgErr) = 0;

 protected:
  // Protected and not virtual: deleting through an IDispatch pointer does not compile, so callers
  // give objects up with Release.
  ~IDispatch() = default;
};
QUORIN_DEFINE_IID(IDispatch, 0x00020400, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);

using LPDISPATCH = IDispatch*;
