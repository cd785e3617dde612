// Captured data: per-channel buffers read oldest frame first, fixed sizes, the bound of a
// channel without one, waits and the refusals of bad channels and null pointers.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "framework/core/mlogfolder.h"
#include "framework/filers/mregistryfiler.h"
#include "platform/files/path.h"
#include "platform/com/comobject.h"
#include "platform/com/comptr.h"
#include "platform/time/clock.h"
#include "scanserver/QuorinScannerServiceNimba35/capture/ccomcaptureddata.h"
#include "scanserver/QuorinScannerServiceNimba35/capture/tests/support/fakes.h"

namespace {

// One captured data object seen through two of its interfaces. data and wait own the references;
// object is a raw pointer for the calls outside those interfaces and is valid only while one of
// them is held.
class CapturedData : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(CComObject<CCoMCapturedData>::CreateInstance(&object), S_OK);
    object->QueryInterface(IID_DICapturedData2, reinterpret_cast<void**>(&data));
    object->QueryInterface(IID_DICapturedDataWait, reinterpret_cast<void**>(&wait));
  }
  // A failed ASSERT here ends Add but not the test that called it, which goes on with the line
  // missing.
  void Add(LONG frame, LONG channel = 0) {
    ASSERT_EQ(data->AddScanLine(FakeLine::Make(frame, channel)), S_OK);
  }
  // The index of the next read, -1 when none.
  LONG Next() {
    CComPtr<IUnknown> line;
    LONG index = 0;
    EXPECT_EQ(data->GetScanLine(&line, &index), S_OK);
    // The two outputs must agree: a null line comes with index -1 and a real line with its frame
    // number.
    EXPECT_EQ(line == nullptr, index == -1);
    return index;
  }

  CComObject<CCoMCapturedData>* object = nullptr;
  CComPtr<DICapturedData2> data;
  CComPtr<DICapturedDataWait> wait;
};

TEST_F(CapturedData, NewObjectIsEmptyAndAZeroWaitReturnsAtOnce) {
  LONG count = -1;
  EXPECT_EQ(data->NumLinesAdded(&count), S_OK);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(Next(), -1);
  CComPtr<IUnknown> line;
  // Starts at 0 so that the -1 expected below proves the call wrote it even though there was no
  // line.
  LONG index = 0;
  EXPECT_EQ(wait->WaitForScanLine(0, &line, &index), S_OK);
  EXPECT_EQ(index, -1);
  EXPECT_EQ(line, nullptr);
}

// The channels hold 0: {12}, 1: {10, 2147483647}, 2: {12}. Each read compares the oldest line of
// the channels, so channel 1's 10 goes first and its second line waits behind both 12s.
TEST_F(CapturedData, ReadsTheSmallestFrameFirstAndTheLowerChannelOnATie) {
  Add(12, 0);
  Add(10, 1);
  Add(12, 2);
  Add(2147483647, 1);
  EXPECT_EQ(Next(), 10);
  EXPECT_EQ(Next(), 12);  // channel 0 before channel 2
  EXPECT_EQ(Next(), 12);
  EXPECT_EQ(Next(), 2147483647);  // the largest frame number is read too
  EXPECT_EQ(Next(), -1);
}

// With room for 5, adding 1 to 7 pushes out 1 and 2 and leaves 3 to 7. The added count stays at 7
// because trimming does not lower it.
TEST_F(CapturedData, FixedSizeKeepsTheNewestLinesAndCountsEveryAddition) {
  ASSERT_EQ(data->SetFixedSizeChannel(0, 5), S_OK);
  for (LONG f = 1; f <= 7; ++f) Add(f);
  LONG added = 0;
  EXPECT_EQ(data->NumLinesAddedForChannel(0, &added), S_OK);
  EXPECT_EQ(added, 7);
  EXPECT_EQ(object->GetNumBuffered(0), 5);
  EXPECT_EQ(Next(), 3);
}

TEST(CapturedDataBound, AChannelWithoutAFixedSizeKeepsTheNewestOfTheSettingsLines) {
  {
    // Both settings are written, and their filers closed by the end of the block, before the
    // object exists: the bound and the log level have to be in place before the first line is
    // added or the first record is logged.
    IOutFilerTaggedRegistry registry(MString(kScannerServiceKey) + _T("\\Scanner Service"));
    registry.SetRootKey(1);
    registry.WriteLong(_T("MaxBufferedScanLines"), 3);
    IOutFilerTaggedRegistry logging(MString(kScannerServiceKey) + _T("\\Logging\\Modules"));
    logging.SetRootKey(1);
    logging.WriteLong(_T("Severity"), 3);  // warnings too
  }
  CComObject<CCoMCapturedData>* object = nullptr;
  ASSERT_EQ(CComObject<CCoMCapturedData>::CreateInstance(&object), S_OK);
  CComPtr<DICapturedData2> data;
  object->QueryInterface(IID_DICapturedData2, reinterpret_cast<void**>(&data));
  for (LONG f = 1; f <= 5; ++f) ASSERT_EQ(data->AddScanLine(FakeLine::Make(f, 1)), S_OK);
  // One line in channel 0 beside the full channel 1 shows that the bound of 3 applies per channel
  // and not to the sum.
  ASSERT_EQ(data->AddScanLine(FakeLine::Make(9, 0)), S_OK);
  EXPECT_EQ(object->GetNumBuffered(1), 3);
  EXPECT_EQ(object->GetNumBuffered(0), 1);
  LONG added = 0;
  EXPECT_EQ(data->NumLinesAddedForChannel(1, &added), S_OK);
  EXPECT_EQ(added, 5);
  CComPtr<IUnknown> line;
  LONG index = 0;
  EXPECT_EQ(data->GetScanLineFromChannel(1, &line, &index), S_OK);
  EXPECT_EQ(index, 3);  // lines 1 and 2 were dropped
  for (LONG f = 6; f <= 7; ++f) ASSERT_EQ(data->AddScanLine(FakeLine::Make(f, 1)), S_OK);
  EXPECT_EQ(object->GetNumDropped(1), 3) << "1 and 2, then 4 when 7 came";
  EXPECT_EQ(object->GetNumDropped(0), 0);
  // A fixed size's trimming is asked for, not counted.
  ASSERT_EQ(data->SetFixedSizeChannel(2, 2), S_OK);
  for (LONG f = 10; f < 14; ++f) ASSERT_EQ(data->AddScanLine(FakeLine::Make(f, 2)), S_OK);
  EXPECT_EQ(object->GetNumBuffered(2), 2);
  EXPECT_EQ(object->GetNumDropped(2), 0);
  line.Release();
  data.Release();  // the object goes

  // The log is read after the object has gone, when the record with the channel's total is
  // expected to have been written.
  const MString path = GetLogFolder() + _T("QuorinScannerServiceNimba.log");
  std::ifstream in(platform::MapPath(std::basic_string_view<TCHAR>(static_cast<const TCHAR*>(path))));
  const std::string log{std::istreambuf_iterator<char>(in), {}};
  const std::string warning = "Channel 1 holds 3 unread lines";
  const std::size_t first = log.find(warning);
  ASSERT_NE(first, std::string::npos);
  EXPECT_EQ(log.find(warning, first + 1), std::string::npos);  // once, not per dropped line
  EXPECT_NE(log.find("Channel 1 dropped 3 lines beyond MaxBufferedScanLines", first),
            std::string::npos);
  EXPECT_EQ(log.find("Channel 2 dropped"), std::string::npos);
}

TEST_F(CapturedData, SizeZeroEmptiesEveryChannelAndSetsNoLimit) {
  Add(1, 0);
  Add(2, 1);
  ASSERT_EQ(data->SetFixedSize(0), S_OK);
  EXPECT_EQ(Next(), -1);
  // Nothing is read in between, so 600 buffered lines show that size 0 empties once and does not
  // stay behind as a limit of zero lines.
  for (LONG f = 0; f < 600; ++f) Add(f, 2);
  EXPECT_EQ(object->GetNumBuffered(2), 600);
}

TEST_F(CapturedData, ALineWithoutAChannelGoesToChannelZero) {
  CComPtr<DICoMScannerLine> line = FakeLine::Make(4, 0);
  CComPtr<IUnknown> plain;
  line->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&plain));
  ASSERT_EQ(data->AddScanLine(plain), S_OK);
  EXPECT_EQ(object->GetNumBuffered(0), 1);
}

// Channels -1 and 3 lie just outside the two ends of the range. A bad channel answers E_INVALIDARG
// and a null pointer E_POINTER.
TEST_F(CapturedData, ChannelsOutsideZeroToTwoAreRefused) {
  LONG count = 0;
  CComPtr<IUnknown> line;
  LONG index = 0;
  EXPECT_EQ(data->NumLinesAddedForChannel(3, &count), E_INVALIDARG);
  EXPECT_EQ(data->GetScanLineFromChannel(3, &line, &index), E_INVALIDARG);
  EXPECT_EQ(data->SetFixedSizeChannel(-1, 4), E_INVALIDARG);
  EXPECT_EQ(wait->WaitForScanLineFromChannel(0, 3, &line, &index), E_INVALIDARG);
  // Here the bad channel comes from the line itself and not from an argument; the line is refused
  // and not moved to channel 0.
  EXPECT_EQ(data->AddScanLine(FakeLine::Make(1, 3)), E_INVALIDARG);
  EXPECT_EQ(data->AddScanLine(nullptr), E_POINTER);
  EXPECT_EQ(data->GetScanLine(nullptr, &index), E_POINTER);
}

TEST_F(CapturedData, AChannelReadEmptyWaitsTheFullTimeOut) {
  Add(1, 1);
  CComPtr<IUnknown> line;
  LONG index = 0;
  // The line is already buffered, so 1000 is just an upper limit and the call need not wait.
  EXPECT_EQ(wait->WaitForScanLineFromChannel(1000, 1, &line, &index), S_OK);
  EXPECT_EQ(index, 1);
  // Emptied before its address is passed again, since an out parameter overwrites the pointer
  // without releasing what it held.
  line.Release();
  const DWORD before = GetTickCount();
  EXPECT_EQ(wait->WaitForScanLineFromChannel(50, 1, &line, &index), S_OK);
  // The tick count moves in steps of roughly 10 to 16 ms, so a full wait of 50 can measure a
  // little less; 40 leaves room for that. The unsigned subtraction stays right when the counter
  // wraps.
  EXPECT_GE(GetTickCount() - before, 40u);
  EXPECT_EQ(index, -1);
}

TEST_F(CapturedData, AHundredThousandUnreadLinesComeBackInOrder) {
  constexpr LONG kLines = 100000;
  for (LONG f = 0; f < kLines; ++f) Add(f);
  // ASSERT stops at the first frame out of order instead of reporting up to 100000 failures.
  for (LONG f = 0; f < kLines; ++f) ASSERT_EQ(Next(), f);
  EXPECT_EQ(Next(), -1);
}

}  // namespace
