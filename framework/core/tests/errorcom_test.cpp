// COM errors in chains: the HRESULT texts, the callee's error information kept or refused, and the
// ATL diagnostics helpers.
#include "framework/core/merrorcom.h"

#include <gtest/gtest.h>

#include <string>

#include "framework/core/exceptionchain.h"
#include "framework/core/mdiagnosticsatl.h"
#include "framework/core/mexception.h"
#include "platform/chars/utf.h"
#include "platform/com/atlerror.h"
#include "platform/oleaut/bstr.h"
#include "framework/core/tests/support/testtext.h"

namespace {

// The two IIDs differ only in their last eight bytes, so a check that compared less than the whole
// GUID would take one for the other.
constexpr IID kCalledIid = {0x1A2B3C4D, 0x0001, 0x0002, {1, 2, 3, 4, 5, 6, 7, 8}};
constexpr IID kOtherIid = {0x1A2B3C4D, 0x0001, 0x0002, {8, 7, 6, 5, 4, 3, 2, 1}};

using testtext::Utf8;

std::string Parameter(const MError& error, const TCHAR* name) {
  const auto it = error.GetParameters().find(MString(name));
  return it == error.GetParameters().end() ? "<none>" : Utf8(it->second);
}

// A callee that supports error information for kCalledIid only, or has no ISupportErrorInfo.
class Callee : public ISupportErrorInfo {
 public:
  // With false, QueryInterface refuses ISupportErrorInfo although the class derives from it, so
  // the object looks like a callee that never implemented it.
  explicit Callee(bool supportsErrorInfo) : m_supports(supportsErrorInfo) {}
  HRESULT QueryInterface(REFIID riid, void** object) override {
    *object = nullptr;
    if (riid == IID_IUnknown || (riid == IID_ISupportErrorInfo && m_supports)) {
      *object = static_cast<ISupportErrorInfo*>(this);
    } else {
      return E_NOINTERFACE;
    }
    ++m_refs;
    return S_OK;
  }
  ULONG AddRef() override { return ++m_refs; }
  // Release only counts and never deletes, because the tests keep the callee on the stack. The
  // count starts at 1 for that owner, so refs() == 1 afterwards means every reference taken was
  // given back.
  ULONG Release() override { return --m_refs; }
  HRESULT InterfaceSupportsErrorInfo(REFIID riid) override {
    return riid == kCalledIid ? S_OK : S_FALSE;
  }
  int refs() const { return m_refs; }

 private:
  bool m_supports;
  int m_refs = 1;
};

// The ASSERT ends only this helper when it fails; the calling test goes on. AtlSetErrorInfo hands
// back the HRESULT it was given, hence the comparison with E_FAIL.
void SetThreadErrorInfo(const char16_t* description, const IID& iid) {
  ASSERT_EQ(AtlSetErrorInfo(GUID_NULL, description, 0, nullptr, iid, E_FAIL, nullptr), E_FAIL);
}

// Takes the thread's error information: its description, or "<none>".
std::string TakeDescription() {
  IErrorInfo* info = nullptr;
  // GetErrorInfo moves the object out of the thread's slot, so a second call finds nothing. The
  // caller now owns the reference and must release it, just as it must free the BSTR.
  if (GetErrorInfo(0, &info) != S_OK || !info) return "<none>";
  BSTR text = nullptr;
  info->GetDescription(&text);
  const std::string result = Utf8(MString::FromBSTR(text));
  SysFreeString(text);
  info->Release();
  return result;
}

TEST(ErrorCom, HResultTextFollowsTheSystemTableAndFallbacks) {
  EXPECT_EQ(Utf8(MErrorCom::HResultText(E_FAIL)), "Unspecified error");
  // Codes above 0x80040200 in the interface facility are shown by their offset: 0x80040205 -
  // 0x80040200 = 5. An offset of 0 names no dispatch error, so 0x80040200 itself gets the fallback
  // with the hexadecimal code.
  EXPECT_EQ(Utf8(MErrorCom::HResultText(static_cast<HRESULT>(0x80040205u))), "IDispatch error #5");
  EXPECT_EQ(Utf8(MErrorCom::HResultText(static_cast<HRESULT>(0x80040200u))),
            "Unknown error 0x80040200");
  EXPECT_EQ(Utf8(MErrorCom::HResultText(static_cast<HRESULT>(0x8FFF1234u))),
            "Unknown error 0x8FFF1234");
}

TEST(ErrorCom, NamesTheErrorAndCarriesTheHResult) {
  // Without an HRESULT the error has its name but neither of the two parameters; given one, it
  // adds both the code, in hexadecimal with a trailing h, and its text.
  const MErrorCom none;
  EXPECT_EQ(Utf8(none.GetName()), "MErrorCom.MErrorCom:");
  EXPECT_TRUE(none.GetParameters().empty());

  const MErrorCom error(E_FAIL);
  EXPECT_EQ(Utf8(error.GetName()), "MErrorCom.MErrorCom:");
  EXPECT_EQ(Parameter(error, _T("hresult")), "80004005h");
  EXPECT_EQ(Parameter(error, _T("message")), "Unspecified error");
  EXPECT_EQ(error.GetErrorInfo(), nullptr);
  EXPECT_EQ(Utf8(error.GetChainText()), "");
}

TEST(ErrorCom, KeepsTheCalleesErrorInformationForTheCalledInterface) {
  Callee callee(true);
  // The information has to be on the thread before the MErrorCom is built, since the constructor
  // is what collects it.
  SetThreadErrorInfo(u"remote chain", kCalledIid);
  {
    // The block destroys the error and its clone before the callee's count is read, so the count
    // covers construction, cloning and destruction.
    const MErrorCom error(E_FAIL, &callee);
    EXPECT_EQ(Utf8(error.GetChainText()), "remote chain");
    EXPECT_EQ(Parameter(error, _T("hresult")), "80004005h");
    std::unique_ptr<MErrorCom> clone(error.Clone());
    ASSERT_NE(clone, nullptr);
    // The clone refers to the same IErrorInfo object; the information is not fetched again, which
    // would fail because the thread's slot is already empty.
    EXPECT_EQ(clone->GetErrorInfo(), error.GetErrorInfo());
    EXPECT_EQ(Utf8(clone->GetChainText()), "remote chain");
  }
  EXPECT_EQ(TakeDescription(), "<none>");  // taken from the thread
  EXPECT_EQ(callee.refs(), 1);
}

TEST(ErrorCom, IgnoresErrorInformationItCannotTrust) {
  struct Case {
    const char* what;
    HRESULT hr;
    bool supports;
    bool withCallee;
    IID reported;
    bool consumed;
  };
  // The last field tells whether the thread's information is gone afterwards. The first three
  // cases are refused before it is fetched, so "stale" stays for whoever asks next. In the last,
  // the reporting interface can be read only from the fetched object, so the information is used
  // up even though it is then rejected.
  const Case cases[] = {
      {"success code", S_FALSE, true, true, kCalledIid, false},
      {"no callee", E_FAIL, true, false, kCalledIid, false},
      {"callee without ISupportErrorInfo", E_FAIL, false, true, kCalledIid, false},
      {"information for another interface", E_FAIL, true, true, kOtherIid, true},
  };
  for (const Case& c : cases) {
    Callee callee(c.supports);
    SetThreadErrorInfo(u"stale", c.reported);
    const MErrorCom error(c.hr, c.withCallee ? &callee : nullptr);
    EXPECT_EQ(error.GetErrorInfo(), nullptr) << c.what;
    EXPECT_EQ(Utf8(error.GetChainText()), "") << c.what;
    // Reading the description also empties the slot, so no case leaves information behind for the
    // next.
    EXPECT_EQ(TakeDescription(), c.consumed ? "<none>" : "stale") << c.what;
    EXPECT_EQ(callee.refs(), 1) << c.what;
  }
}

TEST(ErrorCom, NonDocumentDescriptionAddsOnlyTheError) {
  Callee callee(true);
  SetThreadErrorInfo(u"plain text, not a chain", kCalledIid);
  MException chain;
  // The description belongs to the right interface but cannot be read as a chain, so Add
  // contributes the COM error alone: a count of 1, with no partial remote errors.
  chain.Add(MErrorCom(E_FAIL, &callee));
  ASSERT_EQ(chain.GetCount(), 1);
  EXPECT_EQ(Utf8(chain.GetError(0)->GetName()), "MErrorCom.MErrorCom:");
}

TEST(DiagnosticsAtl, ReturnsTheHResultAndSetsErrorInformation) {
  const MException chain(MError(_T("Remote"), _T("Call"), _T("Failed")));
  EXPECT_EQ(MDiagnosticsAtl::MExceptionAsErrorinfo(GUID_NULL, chain, kCalledIid, E_FAIL), E_FAIL);
  IErrorInfo* info = nullptr;
  ASSERT_EQ(GetErrorInfo(0, &info), S_OK);
  GUID reported{};
  info->GetGUID(&reported);
  // This GUID is what a receiving MErrorCom compares with the interface it called; a wrong value
  // here would make it drop the chain.
  EXPECT_TRUE(reported == kCalledIid);
  BSTR text = nullptr;
  info->GetDescription(&text);
  MString expected;
  WriteExceptionChain(chain, expected);
  EXPECT_EQ(Utf8(MString::FromBSTR(text)), Utf8(expected));
  SysFreeString(text);
  info->Release();

  // An HRESULT of 0 would tell the caller that the call succeeded, so it is replaced by
  // DISP_E_EXCEPTION. The error information is set in this case too.
  EXPECT_EQ(MDiagnosticsAtl::MExceptionAsErrorinfo(GUID_NULL, chain, kCalledIid, 0),
            DISP_E_EXCEPTION);
  EXPECT_NE(TakeDescription(), "<none>");
}

TEST(DiagnosticsAtl, ChainCrossesTheComBoundary) {
  MString probe;
  MException probed;
  // Both directions are tried first, because the round trip below depends on a writer and a reader
  // being available for the chain's text form.
  if (!WriteExceptionChain(MException(MError(_T("A.B:C"))), probe) ||
      !ReadExceptionChain(probe, probed)) {
    GTEST_SKIP() << "no tagged XML filers in this build";
  }
  MException thrown(MError(_T("Remote"), _T("Open"), _T("NotFound")));
  MError outer(_T("Remote"), _T("Call"), _T("Failed"));
  outer.AddParameter(_T("path"), MString(_T("a.cfg")));
  thrown.Append(outer);
  Callee callee(true);
  ASSERT_EQ(MDiagnosticsAtl::MExceptionAsErrorinfo(GUID_NULL, thrown, kCalledIid, E_FAIL), E_FAIL);

  MException local(MError(_T("Local"), _T("Root"), _T("")));
  local.Add(MErrorCom(E_FAIL, &callee));
  // One local root, two remote errors and the COM error make 4. The remote chain goes in before
  // the COM error and keeps its own order, root first, so the indexes run from the innermost cause
  // outwards.
  ASSERT_EQ(local.GetCount(), 4);
  EXPECT_EQ(Utf8(local.GetError(1)->GetName()), "Remote.Open:NotFound");
  EXPECT_EQ(Utf8(local.GetError(2)->GetName()), "Remote.Call:Failed");
  EXPECT_EQ(Parameter(*local.GetError(2), _T("path")), "a.cfg");
  // The error read back is a plain MError, the class it had when it was written, not MErrorCom.
  EXPECT_EQ(&local.GetError(2)->GetDynClass(), &MError::kDynClass);
  EXPECT_EQ(Utf8(local.GetError(3)->GetName()), "MErrorCom.MErrorCom:");
}

}  // namespace
