// Error information: each thread's slot, reading clears it, the ATL helpers and the system message
// texts.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "platform/com/atlerror.h"
#include "platform/com/comptr.h"
#include "platform/com/errorinfo.h"

namespace {

// Checks the per-thread slot that carries error details beside an HRESULT. An error object is put
// in the slot by SetErrorInfo or the ATL helpers, and GetErrorInfo hands it out and leaves the
// slot empty, so a second read returns S_FALSE. The tests read the object's texts through Take,
// and one runs a second thread to show that the slots are separate.
constexpr IID kIid = {0x5E5E0001, 0x0005, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 0x01}};

// The getter is passed as a member pointer, so one helper serves description, source and help
// file. It frees the BSTR and returns "<null>" for a null one, which keeps it distinct from an
// empty string.
std::u16string Take(HRESULT (IErrorInfo::*get)(BSTR*), IErrorInfo* info) {
  BSTR text = nullptr;
  EXPECT_EQ((info->*get)(&text), S_OK);
  std::u16string result = text ? text : u"<null>";
  SysFreeString(text);
  return result;
}

TEST(ErrorInfoTest, ReadingTakesTheErrorAndClearsTheSlot) {
  CComPtr<ICreateErrorInfo> create;
  ASSERT_EQ(CreateErrorInfo(&create), S_OK);
  create->SetDescription(const_cast<LPOLESTR>(u"bad"));
  create->SetGUID(kIid);
  // The object is filled through ICreateErrorInfo but stored through IErrorInfo, so the second
  // interface is queried from the same object.
  CComQIPtr<IErrorInfo> info(create.p);
  ASSERT_EQ(SetErrorInfo(0, info), S_OK);
  CComPtr<IErrorInfo> read;
  ASSERT_EQ(GetErrorInfo(0, &read), S_OK);
  EXPECT_EQ(read.p, info.p);
  EXPECT_EQ(Take(&IErrorInfo::GetDescription, read), u"bad");
  EXPECT_EQ(Take(&IErrorInfo::GetSource, read), u"<null>");
  CComPtr<IErrorInfo> again;
  EXPECT_EQ(GetErrorInfo(0, &again), S_FALSE);
  EXPECT_EQ(again.p, nullptr);
  // Setting null clears too.
  SetErrorInfo(0, info);
  SetErrorInfo(0, nullptr);
  EXPECT_EQ(GetErrorInfo(0, &again), S_FALSE);
}

TEST(ErrorInfoTest, BadArguments) {
  EXPECT_EQ(CreateErrorInfo(nullptr), E_INVALIDARG);
  EXPECT_EQ(SetErrorInfo(1, nullptr), E_INVALIDARG);
  EXPECT_EQ(GetErrorInfo(0, nullptr), E_INVALIDARG);
}

TEST(ErrorInfoTest, EachThreadHasItsOwnSlot) {
  ASSERT_EQ(AtlReportError(CLSID_NULL, u"main thread", kIid, E_FAIL), E_FAIL);
  // Starts as neither S_OK nor S_FALSE, so the later check proves that the worker really read its
  // slot.
  HRESULT otherRead = E_UNEXPECTED;
  std::u16string otherText;
  std::thread([&] {
    CComPtr<IErrorInfo> none;
    otherRead = GetErrorInfo(0, &none);
    // Reports after the worker's first read, through the narrow-string overload; the main thread's
    // pending error must survive this.
    AtlReportError(CLSID_NULL, "worker", kIid, E_FAIL);
    CComPtr<IErrorInfo> own;
    GetErrorInfo(0, &own);
    if (own) otherText = Take(&IErrorInfo::GetDescription, own);
  }).join();
  // The join above makes it safe to read what the worker wrote without a lock.
  EXPECT_EQ(otherRead, S_FALSE);
  EXPECT_EQ(otherText, u"worker");
  CComPtr<IErrorInfo> mine;
  ASSERT_EQ(GetErrorInfo(0, &mine), S_OK);
  EXPECT_EQ(Take(&IErrorInfo::GetDescription, mine), u"main thread");
}

TEST(ErrorInfoTest, AtlSetErrorInfoFillsTheObject) {
  // An HRESULT of 0 would signal success, so the helper returns DISP_E_EXCEPTION in its place.
  EXPECT_EQ(AtlSetErrorInfo(CLSID_NULL, u"zero", 0, nullptr, kIid, 0, nullptr), DISP_E_EXCEPTION);
  CComPtr<IErrorInfo> info;
  ASSERT_EQ(GetErrorInfo(0, &info), S_OK);
  GUID guid = GUID_NULL;
  info->GetGUID(&guid);
  EXPECT_EQ(guid, kIid);
  EXPECT_EQ(Take(&IErrorInfo::GetSource, info), u"<null>");  // no ProgID for CLSID_NULL
  EXPECT_EQ(Take(&IErrorInfo::GetHelpFile, info), u"<null>");
  DWORD context = 5;
  info->GetHelpContext(&context);
  EXPECT_EQ(context, 0u);
  // The pointer must be empty before its address is used again as an out parameter.
  info = nullptr;
  EXPECT_EQ(AtlReportError(CLSID_NULL, u"help", 12, u"manual.chm", kIid, E_NOTIMPL), E_NOTIMPL);
  ASSERT_EQ(GetErrorInfo(0, &info), S_OK);
  EXPECT_EQ(Take(&IErrorInfo::GetHelpFile, info), u"manual.chm");
  info->GetHelpContext(&context);
  EXPECT_EQ(context, 12u);
}

TEST(ErrorInfoTest, SupportErrorInfoAnswersForItsList) {
  constexpr IID kOther = {0x5E5E0001, 0x0005, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 0x02}};
  EXPECT_EQ(platform::SupportsErrorInfoFor(kIid, {&kIid}), S_OK);
  EXPECT_EQ(platform::SupportsErrorInfoFor(kOther, {&kIid}), S_FALSE);
  // With an empty list no interface is supported.
  EXPECT_EQ(platform::SupportsErrorInfoFor(kOther, {}), S_FALSE);
}

TEST(ErrorInfoTest, SystemMessageText) {
  // The system text keeps its trailing line break; a code without a message gives an empty string.
  EXPECT_EQ(platform::HResultMessage(E_INVALIDARG), u"The parameter is incorrect.\r\n");
  EXPECT_EQ(platform::HResultMessage(static_cast<HRESULT>(0x8004FFF0u)), u"");
}

}  // namespace
