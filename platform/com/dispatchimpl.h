// IDispatch for dual interfaces, from a static table that maps DISPIDs (and names, for
// GetIDsOfNames) to member functions with typed parameters.
//
//   class CThing : public CComObjectRootEx<CComMultiThreadModel>,
//                  public IDispatchImpl<CThing, IThing> {   // IThing derives from IDispatch
//    public:
//     BEGIN_DISPATCH_MAP(CThing, IThing)
//       DISP_METHOD(1, u"Reset", Reset)                // HRESULT Reset()
//       DISP_METHOD_RETVAL(2, u"Add", Add)             // HRESULT Add(LONG a, LONG b, LONG* sum)
//       DISP_PROPGET(3, u"Name", get_Name)             // HRESULT get_Name(BSTR* value)
//       DISP_PROPPUT(3, u"Name", put_Name)             // HRESULT put_Name(BSTR value)
//     END_DISPATCH_MAP()
//   };
//
// Invoke takes the arguments from DISPPARAMS in reverse order (rgvarg[cArgs - 1] is the first
// parameter); a property put's value is the named argument DISPID_PROPERTYPUT. Each argument
// is converted to its parameter's type with VariantChangeType; VT_BYREF|VT_VARIANT arguments
// are followed first. Parameter types: LONG, ULONG, CHAR, BYTE, USHORT, LONGLONG, ULONGLONG,
// FLOAT, DOUBLE, SHORT (taken as VARIANT_BOOL, VT_BOOL), BSTR and LPCOLESTR (VT_BSTR),
// enumerations (VT_I4), IUnknown*, IDispatch* and other interface pointers (queried for their
// IID), VARIANT and VARIANT* (passed as given), and pointers to those value types for
// VT_BYREF out arguments. The last parameter of a _RETVAL method or a property get is the
// result, written to pVarResult.
//
// Results: DISP_E_MEMBERNOTFOUND (no member for the DISPID and kind), DISP_E_BADPARAMCOUNT,
// DISP_E_TYPEMISMATCH (with *puArgErr the index in rgvarg), DISP_E_NONAMEDARGS,
// DISP_E_PARAMNOTFOUND (a put without the DISPID_PROPERTYPUT argument), DISP_E_UNKNOWNINTERFACE
// (riid not IID_NULL). A member that fails gives DISP_E_EXCEPTION with EXCEPINFO filled from
// the thread's error information (scode = its HRESULT) when pExcepInfo is given, else its
// HRESULT.
#pragma once

#include <cstddef>
#include <tuple>
#include <type_traits>
#include <utility>

#include "platform/com/errorinfo.h"
#include "platform/oleaut/dispatch.h"
#include "platform/oleaut/variant.h"

namespace platform {

struct DispatchCall {
  DISPPARAMS* params;
  VARIANT* result;  // never null: Invoke supplies a scratch VARIANT
  UINT* argErr;
};

template <class T>
struct DispatchEntry {
  DISPID dispid;  // DISPID_UNKNOWN with a null name ends the table
  const char16_t* name;
  WORD kind;  // DISPATCH_METHOD, DISPATCH_PROPERTYGET, DISPATCH_PROPERTYPUT or _PROPERTYPUTREF
  HRESULT (*invoke)(T* self, const DispatchCall& call);
};

// The non-template steps of Invoke and GetIDsOfNames.
VARIANT* DispatchDeref(VARIANT* arg);
HRESULT DispatchCheckArguments(WORD kind, const DISPPARAMS& params);
HRESULT DispatchFinish(HRESULT hr, EXCEPINFO* pExcepInfo);
bool DispatchNameEquals(const char16_t* a, const char16_t* b);
HRESULT DispatchConvert(VARIANT* dest, VARIANT* source, VARTYPE vt);

template <class P>
struct DispValue;
#define QUORIN_DISP_VALUE(type, vtcode, member)            \
  template <>                                              \
  struct DispValue<type> {                                 \
    static constexpr VARTYPE vt = vtcode;                  \
    static type& Ref(VARIANT& v) { return v.member; }      \
  }
QUORIN_DISP_VALUE(LONG, VT_I4, lVal);
QUORIN_DISP_VALUE(ULONG, VT_UI4, ulVal);
QUORIN_DISP_VALUE(CHAR, VT_I1, cVal);
QUORIN_DISP_VALUE(BYTE, VT_UI1, bVal);
QUORIN_DISP_VALUE(USHORT, VT_UI2, uiVal);
QUORIN_DISP_VALUE(SHORT, VT_BOOL, boolVal);
QUORIN_DISP_VALUE(LONGLONG, VT_I8, llVal);
QUORIN_DISP_VALUE(ULONGLONG, VT_UI8, ullVal);
QUORIN_DISP_VALUE(FLOAT, VT_R4, fltVal);
QUORIN_DISP_VALUE(DOUBLE, VT_R8, dblVal);
QUORIN_DISP_VALUE(BSTR, VT_BSTR, bstrVal);
QUORIN_DISP_VALUE(IUnknown*, VT_UNKNOWN, punkVal);
QUORIN_DISP_VALUE(IDispatch*, VT_DISPATCH, pdispVal);
#undef QUORIN_DISP_VALUE

template <class P, class = void>
constexpr bool kHasDispValue = false;
template <class P>
constexpr bool kHasDispValue<P, std::void_t<decltype(DispValue<P>::vt)>> = true;

template <class P>
constexpr bool kIsInterfacePointer =
    std::is_pointer_v<P> && std::is_class_v<std::remove_pointer_t<P>> &&
    std::is_base_of_v<IUnknown, std::remove_pointer_t<P>>;

template <class>
constexpr bool kUnsupported = false;

// One in (or VT_BYREF out) parameter converted from its argument; owns what it converted.
template <class P>
class DispArg {
 public:
  DispArg() { VariantInit(&value_); }
  ~DispArg() {
    VariantClear(&value_);
    if constexpr (kIsInterfacePointer<P>) {
      if (queried_) queried_->Release();
    }
  }
  DispArg(const DispArg&) = delete;
  DispArg& operator=(const DispArg&) = delete;

  HRESULT Load(VARIANT* arg) {
    if constexpr (std::is_same_v<P, VARIANT*> || std::is_same_v<P, const VARIANT*> ||
                  std::is_same_v<P, VARIANT>) {
      source_ = DispatchDeref(arg);
      return S_OK;
    } else if constexpr (std::is_same_v<P, LPCOLESTR>) {
      return DispatchConvert(&value_, arg, VT_BSTR);
    } else if constexpr (std::is_enum_v<P>) {
      return DispatchConvert(&value_, arg, VT_I4);
    } else if constexpr (kHasDispValue<P>) {
      return DispatchConvert(&value_, arg, DispValue<P>::vt);
    } else if constexpr (kIsInterfacePointer<P>) {
      HRESULT hr = DispatchConvert(&value_, arg, VT_UNKNOWN);
      if (FAILED(hr) || !value_.punkVal) return hr;
      using Itf = std::remove_pointer_t<P>;
      if (FAILED(value_.punkVal->QueryInterface(__uuidof(Itf), reinterpret_cast<void**>(&queried_))))
        return DISP_E_TYPEMISMATCH;
      return S_OK;
    } else if constexpr (std::is_pointer_v<P>) {
      using R = std::remove_pointer_t<P>;
      constexpr VARTYPE vt = ByRefType<R>();
      if (arg->vt != (VT_BYREF | vt)) return DISP_E_TYPEMISMATCH;
      byref_ = static_cast<P>(arg->byref);
      return S_OK;
    } else {
      static_assert(kUnsupported<P>, "parameter type not supported by the dispatch table");
    }
  }

  P Get() {
    if constexpr (std::is_same_v<P, VARIANT>) {
      return *source_;
    } else if constexpr (std::is_same_v<P, VARIANT*> || std::is_same_v<P, const VARIANT*>) {
      return source_;
    } else if constexpr (std::is_same_v<P, LPCOLESTR>) {
      return value_.bstrVal;
    } else if constexpr (std::is_enum_v<P>) {
      return static_cast<P>(value_.lVal);
    } else if constexpr (kHasDispValue<P>) {
      return DispValue<P>::Ref(value_);
    } else if constexpr (kIsInterfacePointer<P>) {
      return queried_;
    } else {
      return byref_;
    }
  }

 private:
  template <class R>
  static constexpr VARTYPE ByRefType() {
    if constexpr (std::is_enum_v<R>) {
      return VT_I4;
    } else if constexpr (kHasDispValue<R>) {
      return DispValue<R>::vt;
    } else {
      static_assert(kUnsupported<R>, "out parameter type not supported by the dispatch table");
      return VT_EMPTY;
    }
  }

  VARIANT value_;
  VARIANT* source_ = nullptr;
  std::conditional_t<kIsInterfacePointer<P>, P, void*> queried_ = nullptr;
  std::conditional_t<std::is_pointer_v<P>, P, void*> byref_ = nullptr;
};

// The [out, retval] parameter R* of a member: the value it receives, then the result VARIANT.
template <class P>
class DispResult {
  static_assert(std::is_pointer_v<P>, "the result parameter must be a pointer");
  using R = std::remove_pointer_t<P>;

 public:
  DispResult() {
    if constexpr (std::is_same_v<R, VARIANT>) VariantInit(&value_);
  }
  P Ptr() { return &value_; }

  // Moves the value into *result (which the caller has initialised).
  void Store(VARIANT* result) {
    VariantInit(result);
    if constexpr (std::is_same_v<R, VARIANT>) {
      *result = value_;
    } else if constexpr (std::is_enum_v<R>) {
      result->vt = VT_I4;
      result->lVal = static_cast<LONG>(value_);
    } else if constexpr (kHasDispValue<R>) {
      result->vt = DispValue<R>::vt;
      DispValue<R>::Ref(*result) = value_;
    } else if constexpr (kIsInterfacePointer<R>) {
      using Itf = std::remove_pointer_t<R>;
      if constexpr (std::is_base_of_v<IDispatch, Itf>) {
        result->vt = VT_DISPATCH;
        result->pdispVal = value_;
      } else {
        result->vt = VT_UNKNOWN;
        result->punkVal = value_;
      }
    } else {
      static_assert(kUnsupported<R>, "result type not supported by the dispatch table");
    }
  }

  // Frees what a failing member may have left in the value.
  void Discard() {
    VARIANT scratch;
    Store(&scratch);
    VariantClear(&scratch);
  }

 private:
  R value_{};
};

template <bool HasResult, class T, class C, class... P, std::size_t... I>
HRESULT DispatchRun(T* self, HRESULT (C::*member)(P...), const DispatchCall& call,
                    std::index_sequence<I...>) {
  using Params = std::tuple<P...>;
  std::tuple<DispArg<std::tuple_element_t<I, Params>>...> args;
  const UINT count = call.params->cArgs;
  HRESULT hr = S_OK;
  auto load = [&](auto& arg, UINT position) {
    if (FAILED(hr)) return;
    hr = arg.Load(&call.params->rgvarg[position]);
    if (FAILED(hr) && call.argErr) *call.argErr = position;
  };
  (load(std::get<I>(args), count - 1 - static_cast<UINT>(I)), ...);
  (void)load;
  if (FAILED(hr)) return hr;
  C* object = self;
  if constexpr (HasResult) {
    DispResult<std::tuple_element_t<sizeof...(P) - 1, Params>> result;
    hr = (object->*member)(std::get<I>(args).Get()..., result.Ptr());
    if (SUCCEEDED(hr)) {
      result.Store(call.result);
    } else {
      result.Discard();
    }
    return hr;
  } else {
    return (object->*member)(std::get<I>(args).Get()...);
  }
}

// Calls member with the arguments of `call` (the last parameter is the result when HasResult).
template <bool HasResult, class T, class C, class... P>
HRESULT DispatchInvokeMember(T* self, HRESULT (C::*member)(P...), const DispatchCall& call) {
  static_assert(!HasResult || sizeof...(P) > 0, "a member with a result takes its pointer last");
  constexpr std::size_t inputs = sizeof...(P) - (HasResult ? 1 : 0);
  if (call.params->cArgs != inputs) return DISP_E_BADPARAMCOUNT;
  return DispatchRun<HasResult>(self, member, call, std::make_index_sequence<inputs>{});
}

}  // namespace platform

template <class T, class I>
class IDispatchImpl : public I {
 public:
  HRESULT GetTypeInfoCount(UINT* pctinfo) override {
    if (!pctinfo) return E_POINTER;
    *pctinfo = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo** ppTInfo) override {
    if (!ppTInfo) return E_POINTER;
    *ppTInfo = nullptr;
    return DISP_E_BADINDEX;
  }
  HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID,
                        DISPID* rgDispId) override {
    if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
    if (!rgszNames || !rgDispId) return E_POINTER;
    if (cNames == 0) return E_INVALIDARG;
    for (UINT i = 0; i < cNames; ++i) rgDispId[i] = DISPID_UNKNOWN;
    for (auto* e = Entries(); e->name; ++e) {
      if (platform::DispatchNameEquals(e->name, rgszNames[0])) {
        rgDispId[0] = e->dispid;
        return cNames == 1 ? S_OK : DISP_E_UNKNOWNNAME;
      }
    }
    return DISP_E_UNKNOWNNAME;
  }
  HRESULT Invoke(DISPID dispIdMember, REFIID riid, LCID, WORD wFlags, DISPPARAMS* pDispParams,
                 VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr) override {
    if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
    if (!pDispParams || (pDispParams->cArgs && !pDispParams->rgvarg)) return E_INVALIDARG;
    const platform::DispatchEntry<T>* found = nullptr;
    for (auto* e = Entries(); e->name; ++e) {
      if (e->dispid == dispIdMember && (e->kind & wFlags)) {
        found = e;
        break;
      }
    }
    if (!found) return DISP_E_MEMBERNOTFOUND;
    HRESULT hr = platform::DispatchCheckArguments(found->kind, *pDispParams);
    if (FAILED(hr)) return hr;
    VARIANT scratch;
    VariantInit(&scratch);
    platform::DispatchCall call{pDispParams, pVarResult ? pVarResult : &scratch, puArgErr};
    hr = found->invoke(static_cast<T*>(this), call);
    VariantClear(&scratch);
    if (hr == DISP_E_BADPARAMCOUNT || hr == DISP_E_TYPEMISMATCH) return hr;
    return platform::DispatchFinish(hr, pExcepInfo);
  }

 private:
  static const platform::DispatchEntry<T>* Entries() {
    return T::_GetDispatchEntries(static_cast<I*>(nullptr));
  }
};

#define BEGIN_DISPATCH_MAP(x, I)                                              \
  using _DispMapClass = x;                                                    \
  static const ::platform::DispatchEntry<x>* _GetDispatchEntries(I*) {        \
    static const ::platform::DispatchEntry<x> entries[] = {

#define QUORIN_DISP_ENTRY_(dispid, name, kind, hasResult, fn)                           \
  {dispid, name, kind, [](_DispMapClass* self, const ::platform::DispatchCall& call) {   \
     return ::platform::DispatchInvokeMember<hasResult>(self, &_DispMapClass::fn, call); \
   }},

#define DISP_METHOD(dispid, name, fn) QUORIN_DISP_ENTRY_(dispid, name, DISPATCH_METHOD, false, fn)
#define DISP_METHOD_RETVAL(dispid, name, fn) \
  QUORIN_DISP_ENTRY_(dispid, name, DISPATCH_METHOD, true, fn)
#define DISP_PROPGET(dispid, name, fn) \
  QUORIN_DISP_ENTRY_(dispid, name, DISPATCH_PROPERTYGET, true, fn)
#define DISP_PROPPUT(dispid, name, fn) \
  QUORIN_DISP_ENTRY_(dispid, name, DISPATCH_PROPERTYPUT, false, fn)
#define DISP_PROPPUTREF(dispid, name, fn) \
  QUORIN_DISP_ENTRY_(dispid, name, DISPATCH_PROPERTYPUTREF, false, fn)

#define END_DISPATCH_MAP()              \
  {DISPID_UNKNOWN, nullptr, 0, nullptr} \
  }                                     \
  ;                                     \
  return entries;                       \
  }
