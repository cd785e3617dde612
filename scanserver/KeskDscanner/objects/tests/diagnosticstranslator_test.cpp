// Diagnostics translator: texts of the driver's string table with their arguments, refusals
// that leave the output alone, dispatch by dispid and the interfaces it answers.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "platform/com/comptr.h"
#include "platform/com/objbase.h"
#include "platform/oleaut/bstr.h"
#include "scanserver/KeskDscanner/objects/ccomdiagnosticstranslator.h"
#include "scanserver/KeskDscanner/objects/comvaluehelpers.h"
#include "scanserver/KeskDscanner/objects/tests/support/outerobject.h"

namespace {

// A VT_ARRAY | vt variant of the strings; vt is VT_BSTR or VT_VARIANT.
VARIANT Strings(const std::vector<const char16_t*>& texts, VARTYPE vt = VT_VARIANT) {
  VARIANT v;
  VariantInit(&v);
  // The array is allocated for the requested element type, and the loop below has to write that
  // same layout, since pvData is untyped.
  EXPECT_EQ(AllocVariantArray(&v, static_cast<ULONG>(texts.size()), vt, nullptr), S_OK);
  for (LONG i = 0; i < static_cast<LONG>(texts.size()); ++i) {
    if (vt == VT_BSTR) {
      // Each element owns its new string, so a single VariantClear on the result frees the strings
      // together with the array.
      static_cast<BSTR*>(v.parray->pvData)[i] = SysAllocString(texts[i]);
    } else {
      VARIANT& item = static_cast<VARIANT*>(v.parray->pvData)[i];
      item.vt = VT_BSTR;
      item.bstrVal = SysAllocString(texts[i]);
    }
  }
  return v;
}

// Each test gets a fresh translator and an empty variant. The empty variant serves both as "no
// arguments" and as filler for the parameter these tests leave unused.
class DiagnosticsTranslator : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(CCoMDiagnosticsTranslator::CreateInstance(&translator), S_OK);
    VariantInit(&empty);
  }
  // The text Translate gives, or "<hr>" on failure (the output then must be untouched).
  std::u16string Translate(LONG id, VARIANT args) {
    // The marker text makes a write on the failure path visible, because a refused call must leave
    // the caller's string as it was.
    BSTR out = SysAllocString(u"untouched");
    const HRESULT hr = translator->Translate(id, args, 0, empty, nullptr, &out);
    std::u16string text(out, SysStringLen(out));
    SysFreeString(out);
    // The two failure texts differ, so a test expecting "<failed>" also proves that the output was
    // not touched.
    if (FAILED(hr)) return text == u"untouched" ? u"<failed>" : u"<failed, output changed>";
    return text;
  }

  CComPtr<DICoMDiagnosticsTranslator> translator;
  VARIANT empty;
};

// Arguments follow the fixed text, each after a space, so 100 with a, bc and d gives "KeskDscanner
// a bc d". Arrays of strings and of variants are both read, and an empty variant counts the same
// as an array of no elements.
TEST_F(DiagnosticsTranslator, TextsWithTheirArguments) {
  VARIANT one = Strings({u"20"});
  VARIANT three = Strings({u"a", u"bc", u"d"}, VT_BSTR);
  VARIANT none = Strings({});
  EXPECT_EQ(Translate(265, one), u"set laser power 20");
  EXPECT_EQ(Translate(222, empty), u"connect");
  EXPECT_EQ(Translate(100, three), u"KeskDscanner a bc d");
  EXPECT_EQ(Translate(351, none), u"set write channels mask");
  EXPECT_EQ(Translate(308, empty), u"set sensor laser (stripe,spot,LED)");
  VariantClear(&one);
  VariantClear(&three);
  VariantClear(&none);
}

TEST_F(DiagnosticsTranslator, RefusalsLeaveTheOutputAlone) {
  VARIANT text;
  VariantInit(&text);
  text.vt = VT_BSTR;
  text.bstrVal = SysAllocString(u"20");
  // 99 and 352 lie just outside 100 and 351, which both have texts. 150, 104 and 219 lie between
  // them in gaps of the table, so a plain range check on the identifier is not enough.
  for (LONG id : {150, 104, 219, 99, 352, -1}) EXPECT_EQ(Translate(id, empty), u"<failed>") << id;
  EXPECT_EQ(Translate(265, text), u"<failed>") << "a string that is not an array";
  VariantClear(&text);
  // A null output does not hide an unknown identifier: 150 still fails, while 222, which has a
  // text, succeeds with nothing to store.
  EXPECT_EQ(translator->Translate(150, empty, 0, empty, nullptr, nullptr), E_FAIL);
  EXPECT_EQ(translator->Translate(222, empty, 0, empty, nullptr, nullptr), S_OK);
}

TEST_F(DiagnosticsTranslator, ArrayWithAnEmptyDimensionHasNoArguments) {
  // Three elements in one dimension and none in the other: the array holds no string at all,
  // also where the empty dimension's upper bound lies below the lowest LONG.
  for (int empty_dimension : {0, 1}) {
    // Each bound is an element count followed by a lower bound. The total is the product of the
    // counts, 3 * 0 = 0, so code that looked at the full dimension alone would read three strings
    // that are not there.
    SAFEARRAYBOUND bounds[2] = {{3, 0}, {3, 0}};
    bounds[empty_dimension] = {0, std::numeric_limits<LONG>::min()};
    VARIANT args;
    VariantInit(&args);
    args.vt = VT_ARRAY | VT_BSTR;
    args.parray = SafeArrayCreate(VT_BSTR, 2, bounds);
    ASSERT_NE(args.parray, nullptr);
    EXPECT_EQ(Translate(351, args), u"set write channels mask") << empty_dimension;
    VariantClear(&args);
  }
}

TEST_F(DiagnosticsTranslator, InitialiseChangesNothing) {
  BSTR language = SysAllocString(u"de-DE");
  // Any language is accepted, also a null one, and the text read afterwards is still the English
  // one.
  EXPECT_EQ(translator->Initialise(language), S_OK);
  EXPECT_EQ(translator->Initialise(nullptr), S_OK);
  SysFreeString(language);
  EXPECT_EQ(Translate(223, empty), u"disconnect");
}

TEST_F(DiagnosticsTranslator, DispatchByDispid) {
  BSTR out = nullptr;
  // Automation passes arguments last to first, so args[5] is the first parameter of Translate and
  // args[0] its output.
  VARIANT args[6];
  for (auto& a : args) VariantInit(&a);
  // Reverse order: the output first, the string identifier last.
  args[0].vt = VT_BYREF | VT_BSTR;
  args[0].pbstrVal = &out;
  args[1].vt = VT_BSTR;
  args[1].bstrVal = nullptr;
  args[2] = empty;
  args[3].vt = VT_I4;
  args[4] = Strings({u"7"});
  args[5].vt = VT_I4;
  args[5].lVal = 347;
  DISPPARAMS params = {args, nullptr, 6, 0};
  CComPtr<IDispatch> dispatch;
  ASSERT_EQ(translator->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch)), S_OK);
  EXPECT_EQ(dispatch->Invoke(2, IID_NULL, 0x400, DISPATCH_METHOD, &params, nullptr, nullptr,
                             nullptr),
            S_OK);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(std::u16string(out), u"set read channel index 7");
  SysFreeString(out);
  // Only this variant owns memory, namely its array and string. The others hold numbers, nothing,
  // or a pointer to out.
  VariantClear(&args[4]);
  // Starting at args + 1 reuses the null string as the single argument of Initialise, which has
  // dispid 1.
  DISPPARAMS one = {args + 1, nullptr, 1, 0};
  EXPECT_EQ(dispatch->Invoke(1, IID_NULL, 0x400, DISPATCH_METHOD, &one, nullptr, nullptr, nullptr),
            S_OK);
}

TEST_F(DiagnosticsTranslator, AnswersOnlyItsInterface) {
  CComPtr<IUnknown> unknown;
  ASSERT_EQ(translator->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
  CComPtr<IDispatch> dispatch;
  ASSERT_EQ(translator->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch)), S_OK);
  // IDispatch has to be the same pointer as the translator's own interface, not a separate object
  // beside it.
  EXPECT_EQ(static_cast<IUnknown*>(dispatch.p), static_cast<IUnknown*>(translator.p));
  for (const IID* iid : {&IID_ISupportErrorInfo, &IID_IConnectionPointContainer,
                         &IID_DICoKeskDControl}) {
    // The pointer starts out non-null so that the check below can tell whether a refused query
    // cleared it, as COM requires.
    void* other = reinterpret_cast<void*>(1);
    EXPECT_EQ(translator->QueryInterface(*iid, &other), E_NOINTERFACE);
    EXPECT_EQ(other, nullptr);
  }
}

TEST_F(DiagnosticsTranslator, RegisteredUnderItsProgIds) {
  // The lookup by program name reads the registry, so the class has to be registered first. The
  // last line removes the entries again.
  ASSERT_EQ(CCoMDiagnosticsTranslator::UpdateRegistry(TRUE), S_OK);
  CLSID clsid = GUID_NULL;
  ASSERT_EQ(CLSIDFromProgID(u"Quorin.KeskDscanner.DiagnosticsTranslator", &clsid), S_OK);
  EXPECT_EQ(clsid, CLSID_CoMDiagnosticsTranslator);
  EXPECT_EQ(CCoMDiagnosticsTranslator::UpdateRegistry(FALSE), S_OK);
}

}  // namespace

namespace {

TEST(DiagnosticsTranslatorAggregation, ServesTheOuterObject) {
  objectstest::OuterObject outer;
  // The creator function is called with an outer object, which makes the translator an inner part
  // of it.
  ASSERT_EQ(outer.Aggregate(&CCoMDiagnosticsTranslator::_CreatorClass::CreateInstance), S_OK);
  CComPtr<DICoMDiagnosticsTranslator> translator;
  ASSERT_EQ(outer.QueryInterface(IID_DICoMDiagnosticsTranslator,
                                 reinterpret_cast<void**>(&translator)),
            S_OK);
  // Interfaces of an aggregated object count their references on the outer object, so the
  // translator pointer held here has to show in this count. It is declared after outer and
  // therefore released before outer is destroyed.
  EXPECT_EQ(outer.count, 2);
  VARIANT empty;
  VariantInit(&empty);
  BSTR text = nullptr;
  EXPECT_EQ(translator->Translate(303, empty, 0, empty, nullptr, &text), S_OK);
  EXPECT_EQ(std::u16string(text), u"start capture");
  SysFreeString(text);
}

}  // namespace
