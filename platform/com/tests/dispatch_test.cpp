// IDispatch calls: argument order, property puts and gets, call errors, type mismatches and
// by-reference arguments.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/com/atlerror.h"
#include "platform/com/comobject.h"
#include "platform/com/comptr.h"
#include "platform/com/dispatchimpl.h"

// Drives a small automation object through IDispatch and checks both what its C++ methods receive
// and what the caller gets back. CShapes ties each DISPID to a method in its dispatch map, and
// DispatchTest creates one object and holds it as both IShapes and IDispatch. Tests write
// arguments in natural order; Call reverses them, invokes the member and leaves the outcome in
// result, excep and argErr. The VARIANTs passed to Call stay in args until the next Call or
// TearDown clears them, so a test that only lends a pointer has to empty args itself.
enum Shade : LONG { Shade_Dark = 7 };

struct IShapes : IDispatch {
  virtual HRESULT Subtract(LONG a, LONG b, LONG* difference) = 0;
  virtual HRESULT get_Label(BSTR* label) = 0;
  virtual HRESULT put_Label(BSTR label) = 0;
  virtual HRESULT get_Shade(Shade* shade) = 0;
  virtual HRESULT Explode() = 0;
  virtual HRESULT Measure(DOUBLE scale, VARIANT_BOOL round, LONG* out, BSTR* unit) = 0;
  virtual HRESULT Adopt(IShapes* other, LONG* sameObject) = 0;

 protected:
  // Protected and non-virtual, so an object cannot be deleted through the interface; its lifetime
  // ends through Release.
  ~IShapes() = default;
};
QUORIN_DEFINE_IID(IShapes, 0x3A1E0B9C, 0x0001, 0x4000, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01);

namespace {



// The map decides how a last out parameter is handled. With DISP_METHOD_RETVAL it becomes the
// call's result, so Subtract takes two arguments from the caller; with DISP_METHOD it stays an
// argument, so Measure takes four. Label has one DISPID for its get and its put, and the Invoke
// flags choose between them.
class CShapes : public CComObjectRootEx<CComMultiThreadModel>,
                public IDispatchImpl<CShapes, IShapes> {
 public:
  BEGIN_COM_MAP(CShapes)
    COM_INTERFACE_ENTRY(IShapes)
    COM_INTERFACE_ENTRY(IDispatch)
  END_COM_MAP()

  BEGIN_DISPATCH_MAP(CShapes, IShapes)
    DISP_METHOD_RETVAL(1, u"Subtract", Subtract)
    DISP_PROPGET(2, u"Label", get_Label)
    DISP_PROPPUT(2, u"Label", put_Label)
    DISP_PROPGET(3, u"Shade", get_Shade)
    DISP_METHOD(4, u"Explode", Explode)
    DISP_METHOD(5, u"Measure", Measure)
    DISP_METHOD_RETVAL(6, u"Adopt", Adopt)
  END_DISPATCH_MAP()

  HRESULT Subtract(LONG a, LONG b, LONG* difference) override {
    *difference = a - b;
    return S_OK;
  }
  // The caller gets a freshly allocated BSTR and must free it; a later put_Label does not change
  // it.
  HRESULT get_Label(BSTR* label) override {
    *label = SysAllocString(label_.c_str());
    return S_OK;
  }
  // A null BSTR counts as an empty string, and must be caught here because a std::u16string cannot
  // be built from a null pointer.
  HRESULT put_Label(BSTR label) override {
    label_ = label ? label : u"";
    return S_OK;
  }
  HRESULT get_Shade(Shade* shade) override {
    *shade = Shade_Dark;
    return S_OK;
  }
  // AtlReportError stores the text in the calling thread's error slot and returns the HRESULT it
  // was given, which is how Invoke can find both.
  HRESULT Explode() override {
    return AtlReportError(CLSID_NULL, u"it broke", IID_IShapes, E_ACCESSDENIED);
  }
  // The product is truncated, then one is added if round is exactly VARIANT_TRUE: 1.5 gives 15,
  // plus 1 is 16.
  HRESULT Measure(DOUBLE scale, VARIANT_BOOL round, LONG* out, BSTR* unit) override {
    *out = static_cast<LONG>(scale * 10) + (round == VARIANT_TRUE ? 1 : 0);
    // unit is in and out: the old string is freed before it is replaced, so the caller must pass a
    // valid BSTR or null, never an uninitialised pointer.
    SysFreeString(*unit);
    *unit = SysAllocString(u"mm");
    return S_OK;
  }
  // The answer is 1 only if the argument, sent as a plain IDispatch, arrives as this object's own
  // IShapes pointer.
  HRESULT Adopt(IShapes* other, LONG* sameObject) override {
    *sameObject = other == static_cast<IShapes*>(this) ? 1 : 0;
    return S_OK;
  }

  std::u16string label_;
};

VARIANT I4(LONG v) {
  VARIANT r;
  VariantInit(&r);
  r.vt = VT_I4;
  r.lVal = v;
  return r;
}

// The VARIANT owns its BSTR, but copying the struct copies only the pointer, so exactly one of the
// copies may be cleared.
VARIANT Text(const char16_t* s) {
  VARIANT r;
  VariantInit(&r);
  r.vt = VT_BSTR;
  r.bstrVal = SysAllocString(s);
  return r;
}

class DispatchTest : public testing::Test {
 protected:
  void SetUp() override {
    CComObject<CShapes>* object = nullptr;
    ASSERT_EQ(CComObject<CShapes>::CreateInstance(&object), S_OK);
    // CreateInstance hands over an object with no references yet; this assignment takes the first
    // one.
    shapes = object;
    ASSERT_EQ(shapes.QueryInterface(&dispatch), S_OK);
    // Call clears result before each use, and VariantClear must not see an uninitialised VARIANT.
    VariantInit(&result);
  }
  void TearDown() override {
    VariantClear(&result);
    for (auto& v : args) VariantClear(&v);
  }

  // Calls Invoke with `natural` arguments, reversed into DISPPARAMS as COM passes them.
  HRESULT Call(DISPID id, WORD flags, std::vector<VARIANT> natural, bool put = false) {
    for (auto& v : args) VariantClear(&v);
    // These are shallow copies, so args takes over the strings that the temporaries in natural
    // pointed to.
    args.assign(natural.rbegin(), natural.rend());
    // A property put has to name its new value with this special DISPID; other calls pass no named
    // arguments.
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS params{args.empty() ? nullptr : args.data(), put ? &named : nullptr,
                      static_cast<UINT>(args.size()), put ? 1u : 0u};
    VariantClear(&result);
    // A value that no test expects, so an index found here later must have been written by Invoke.
    argErr = 99;
    return dispatch->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, &result, &excep,
                            &argErr);
  }

  CComPtr<IShapes> shapes;
  CComPtr<IDispatch> dispatch;
  std::vector<VARIANT> args;
  VARIANT result;
  EXCEPINFO excep{};
  UINT argErr = 0;
};

TEST_F(DispatchTest, MethodTakesArgumentsInReverseOrderAndReturnsItsResult) {
  // The arguments travel as {3, 10}; if they were not turned back, the result would be -7.
  ASSERT_EQ(Call(1, DISPATCH_METHOD, {I4(10), I4(3)}), S_OK);
  EXPECT_EQ(result.vt, VT_I4);
  EXPECT_EQ(result.lVal, 7);
  // Arguments are converted to the parameter types.
  ASSERT_EQ(Call(1, DISPATCH_METHOD, {Text(u"40"), I4(2)}), S_OK);
  EXPECT_EQ(result.lVal, 38);
}

TEST_F(DispatchTest, PropertyPutTakesTheNamedValueAndGetReturnsIt) {
  ASSERT_EQ(Call(2, DISPATCH_PROPERTYPUT, {Text(u"Plate")}, true), S_OK);
  // Callers that cannot tell a property from a method set both flags, and the get must still be
  // found.
  ASSERT_EQ(Call(2, DISPATCH_PROPERTYGET | DISPATCH_METHOD, {}), S_OK);
  ASSERT_EQ(result.vt, VT_BSTR);
  EXPECT_EQ(std::u16string(result.bstrVal), u"Plate");
  // The value is present but not named, so the put does not find it.
  EXPECT_EQ(Call(2, DISPATCH_PROPERTYPUT, {Text(u"x")}, false), DISP_E_PARAMNOTFOUND);
  ASSERT_EQ(Call(3, DISPATCH_PROPERTYGET, {}), S_OK);
  // The enum comes back as a plain 32-bit integer.
  EXPECT_EQ(result.vt, VT_I4);
  EXPECT_EQ(result.lVal, Shade_Dark);
}

TEST_F(DispatchTest, ErrorsOfTheCall) {
  struct Case {
    DISPID id;
    WORD flags;
    std::vector<VARIANT> natural;
    HRESULT expected;
  };
  const Case cases[] = {
      {99, DISPATCH_METHOD, {}, DISP_E_MEMBERNOTFOUND},
      {3, DISPATCH_METHOD, {}, DISP_E_MEMBERNOTFOUND},          // a get is not a method
      {1, DISPATCH_PROPERTYGET, {I4(1), I4(2)}, DISP_E_MEMBERNOTFOUND},
      {1, DISPATCH_METHOD, {I4(1)}, DISP_E_BADPARAMCOUNT},
      {1, DISPATCH_METHOD, {I4(1), I4(2), I4(3)}, DISP_E_BADPARAMCOUNT},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Call(c.id, c.flags, c.natural), c.expected) << c.id;
  }
  // The interface argument of Invoke is reserved and must be IID_NULL.
  EXPECT_EQ(dispatch->Invoke(1, IID_IShapes, 0, DISPATCH_METHOD, nullptr, nullptr, nullptr, nullptr),
            DISP_E_UNKNOWNINTERFACE);
}

TEST_F(DispatchTest, TypeMismatchNamesTheArgumentInDispparams) {
  EXPECT_EQ(Call(1, DISPATCH_METHOD, {I4(1), Text(u"not a number")}), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(argErr, 0u);  // the last parameter is rgvarg[0]
  EXPECT_EQ(Call(1, DISPATCH_METHOD, {Text(u"x"), I4(1)}), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(argErr, 1u);
}

TEST_F(DispatchTest, FailingMemberGivesExceptionWithItsErrorInformation) {
  ASSERT_EQ(Call(4, DISPATCH_METHOD, {}), DISP_E_EXCEPTION);
  EXPECT_EQ(excep.scode, E_ACCESSDENIED);
  ASSERT_NE(excep.bstrDescription, nullptr);
  EXPECT_EQ(std::u16string(excep.bstrDescription), u"it broke");
  // Explode reports with CLSID_NULL, which has no ProgID to serve as the source.
  EXPECT_EQ(excep.bstrSource, nullptr);
  // Strings in EXCEPINFO belong to the caller once Invoke returns.
  SysFreeString(excep.bstrDescription);
  // The error information went into EXCEPINFO.
  IErrorInfo* info = nullptr;
  EXPECT_EQ(GetErrorInfo(0, &info), S_FALSE);
  // Without EXCEPINFO the member's HRESULT comes back.
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  EXPECT_EQ(dispatch->Invoke(4, IID_NULL, 0, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr),
            E_ACCESSDENIED);
  // Takes whatever the last call left in this thread's slot, so that it does not reach a later
  // test.
  GetErrorInfo(0, &info);
  if (info) info->Release();
}

TEST_F(DispatchTest, ByRefOutArgumentsAndInterfaceArguments) {
  LONG out = 0;
  BSTR unit = nullptr;
  VARIANT outArg;
  VariantInit(&outArg);
  // VT_BYREF makes the VARIANT carry the address of out, so the method's result lands in the local
  // variable and not in result.
  outArg.vt = VT_BYREF | VT_I4;
  outArg.plVal = &out;
  VARIANT unitArg;
  VariantInit(&unitArg);
  unitArg.vt = VT_BYREF | VT_BSTR;
  unitArg.pbstrVal = &unit;
  VARIANT round;
  VariantInit(&round);
  round.vt = VT_BOOL;
  round.boolVal = VARIANT_TRUE;
  VARIANT scale;
  VariantInit(&scale);
  scale.vt = VT_R8;
  scale.dblVal = 1.5;
  ASSERT_EQ(Call(5, DISPATCH_METHOD, {scale, round, outArg, unitArg}), S_OK);
  args.clear();
  EXPECT_EQ(out, 16);
  ASSERT_NE(unit, nullptr);
  EXPECT_EQ(std::u16string(unit), u"mm");
  SysFreeString(unit);
  // An out argument that is not by reference is refused.
  EXPECT_EQ(Call(5, DISPATCH_METHOD, {scale, round, I4(0), unitArg}), DISP_E_TYPEMISMATCH);
  args.clear();

  VARIANT self;
  VariantInit(&self);
  self.vt = VT_DISPATCH;
  // The pointer is borrowed without AddRef. The copy in args must therefore be dropped with
  // args.clear(), since VariantClear would release a reference that the fixture still owns.
  self.pdispVal = dispatch;
  ASSERT_EQ(Call(6, DISPATCH_METHOD, {self}), S_OK);
  args.clear();
  EXPECT_EQ(result.lVal, 1);
}

TEST_F(DispatchTest, NamesMapToDispidsIgnoringCase) {
  const char16_t* name = u"sUbTrAcT";
  DISPID id = 0;
  EXPECT_EQ(dispatch->GetIDsOfNames(IID_NULL, const_cast<LPOLESTR*>(&name), 1, 0, &id), S_OK);
  EXPECT_EQ(id, 1);
  const char16_t* unknown = u"Nothing";
  EXPECT_EQ(dispatch->GetIDsOfNames(IID_NULL, const_cast<LPOLESTR*>(&unknown), 1, 0, &id),
            DISP_E_UNKNOWNNAME);
  // A failed lookup still writes the id, replacing the 1 left by the first lookup.
  EXPECT_EQ(id, DISPID_UNKNOWN);
  UINT count = 5;
  EXPECT_EQ(dispatch->GetTypeInfoCount(&count), S_OK);
  // The object offers no type information; starting from 5 shows that the count was really
  // written.
  EXPECT_EQ(count, 0u);
}

}  // namespace
