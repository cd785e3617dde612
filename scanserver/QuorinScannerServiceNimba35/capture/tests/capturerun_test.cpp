// Capture run: the acceptance test and its rejection types, the frame test, quotas and the
// errors a client sees; the states it shares with the image run are tested with both kinds.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "framework/core/flowlog.h"
#include "platform/com/comobject.h"
#include "platform/com/comptr.h"
#include "platform/com/connectionpoint.h"
#include "platform/com/errorinfo.h"
#include "scanserver/QuorinScannerServiceNimba35/capture/ccomcapturerun.h"
#include "scanserver/QuorinScannerServiceNimba35/capture/ccomcapturestore.h"
#include "scanserver/QuorinScannerServiceNimba35/capture/tests/support/fakes.h"

namespace {

// The description of the thread's error information, empty without one.
std::u16string ErrorText() {
  // GetErrorInfo takes the error off the thread, so a second call without a new failure in between
  // returns an empty string.
  CComPtr<IErrorInfo> info;
  if (GetErrorInfo(0, &info) != S_OK || !info) return {};
  BSTR text = nullptr;
  info->GetDescription(&text);
  // The length comes from the BSTR itself, and the text is copied before the BSTR is freed.
  std::u16string result = text ? std::u16string(text, SysStringLen(text)) : std::u16string();
  SysFreeString(text);
  return result;
}

// The flow log's named lines of the run's class, in order, without their object.
std::vector<std::string> RunFlowLines() {
  // The logger is a singleton that outlives a test, so the result can hold lines of earlier tests;
  // callers compare with a count taken beforehand.
  std::ostringstream text;
  MFlowLogger::GetInstance()->DumpFlowLog(text);
  std::vector<std::string> lines;
  std::istringstream in(text.str());
  for (std::string line; std::getline(in, line);) {
    if (line.find("in_class CCoMCaptureRun") != std::string::npos) {
      // The object part is cut off so that lines can be compared as fixed text. A line without it
      // is kept whole, since find then gives npos.
      lines.push_back(line.substr(0, line.find(" for_object")));
    }
  }
  return lines;
}

// The call under test is evaluated as the argument, so its error information is already set when
// ErrorText reads it. With a code other than E_FAIL the error information is left on the thread.
bool FailedWith(HRESULT hr, const char16_t* name) {
  return hr == E_FAIL && ErrorText().find(name) != std::u16string::npos;
}

// The run never enters scanner control here. Lines go straight to its store element interface on
// the test's thread, so the events can be checked as soon as the call returns.
class CaptureRun : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(CComObject<CCaptureRunObject>::CreateInstance(&object), S_OK);
    object->QueryInterface(IID_DICoMCaptureRun, reinterpret_cast<void**>(&run));
    object->QueryInterface(IID_DICaptureSettings2, reinterpret_cast<void**>(&settings));
    object->QueryInterface(IID_DICaptureStoreElement, reinterpret_cast<void**>(&element));
    CComPtr<IConnectionPointContainer> container;
    object->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container));
    CComPtr<IConnectionPoint> point;
    ASSERT_EQ(container->FindConnectionPoint(DIID__DCoMCaptureRunEvents2, &point), S_OK);
    sink = FakeSink::Make(sinkHolder);
    DWORD cookie = 0;
    ASSERT_EQ(point->Advise(sinkHolder, &cookie), S_OK);
    control = FakeScannerControl::Make(controlHolder);
    ASSERT_EQ(CComObject<CCoMCaptureStore>::CreateInstance(&storeObject), S_OK);
    storeObject->QueryInterface(IID_DICoMCaptureStore, reinterpret_cast<void**>(&control->store));
  }
  void TearDown() override { control->store.Release(); }

  // The rejection type of one offered line, 0 when accepted; -1 when the offer failed.
  LONG Offer(LONG frame, LONG channel = 0, bool realTime = true) {
    // The count taken before the offer shows that it fired exactly one event, which makes the last
    // event the answer to this line.
    const size_t before = sink->Events().size();
    const HRESULT hr = element->NewScanline(FakeLine::Make(frame, channel, 1, realTime));
    if (FAILED(hr)) return -1;
    const std::vector<FakeSink::Event> events = sink->Events();
    EXPECT_EQ(events.size(), before + 1);
    const FakeSink::Event& last = events.back();
    if (last.dispid == DISPID_OnScanlineAcceptedChannel) {
      EXPECT_EQ(hr, S_OK);
      return 0;
    }
    // A rejection is a success code of its own: it passes the FAILED test above and must come
    // together with a rejection event, whose third argument is the type.
    EXPECT_EQ(hr, kScanItemRejected);
    return last.args.at(2);
  }

  using CCaptureRunObject = CCoMCaptureRun;
  // The raw pointers in this fixture own nothing; the interface pointers and holders beside them
  // keep the objects alive.
  CComObject<CCoMCaptureRun>* object = nullptr;
  CComPtr<DICoMCaptureRun> run;
  CComPtr<DICaptureSettings2> settings;
  CComPtr<DICaptureStoreElement> element;
  CComObject<FakeSink>* sink = nullptr;
  CComPtr<IDispatch> sinkHolder;
  CComObject<FakeScannerControl>* control = nullptr;
  CComPtr<DICoMScannerControl> controlHolder;
  CComObject<CCoMCaptureStore>* storeObject = nullptr;
};

// With mode 0 and quota 0 a real-time line breaks both rules, and the type reported shows which is
// tested first.
TEST_F(CaptureRun, RealTimeModeIsTestedFirst) {
  EXPECT_EQ(Offer(5, 0, false), kLineNotRealTime);  // a new run takes real-time lines only
  ASSERT_EQ(settings->put_Mode(0), S_OK);
  ASSERT_EQ(settings->put_NumScanLines(0), S_OK);
  EXPECT_EQ(Offer(5, 0, true), kRealTimeLineUnwanted);  // before the quota is looked at
  EXPECT_EQ(Offer(5, 0, false), kQuotaReached);
}

// The grid is counted from the start frame: with start 100 and frequency 3, frame 103 is 3 after
// it and fits, while 101 is 1 after it and does not. The end frame itself is still taken, and -1
// sets no end. Frame 7 is off a grid of 3 from 0 but is accepted in modes 0 and -5, and frequency
// 0 also turns the grid off.
TEST_F(CaptureRun, WindowAndGridRejectWithTheirTypes) {
  struct Case {
    LONG start, end, triggerMode, triggerFrequency, frame, expected;
  } cases[] = {
      {100, -1, 1, 3, 100, kAccepted},       {100, -1, 1, 3, 103, kAccepted},
      {100, -1, 1, 3, 101, kOffTriggerGrid}, {100, -1, 1, 3, 99, kBeforeStartFrame},
      {0, 50, 1, 1, 50, kAccepted},          {0, 50, 1, 1, 51, kAfterEndFrame},
      {0, -1, 0, 3, 7, kAccepted},           {0, -1, -5, 3, 7, kAccepted},
      {0, -1, 1, 0, 7, kAccepted},
  };
  for (const Case& c : cases) {
    // One run serves all cases, so each case sets all four values and inherits nothing from the
    // one before.
    settings->put_StartFrame(c.start);
    settings->put_EndFrame(c.end);
    settings->put_TriggerMode(c.triggerMode);
    settings->put_TriggerFrequency(c.triggerFrequency);
    EXPECT_EQ(Offer(c.frame), c.expected) << "frame " << c.frame << " mode " << c.triggerMode;
  }
}

TEST_F(CaptureRun, QuotaCountsEveryLineAddedToTheChannel) {
  ASSERT_EQ(settings->put_NumScanLinesForChannel(1, 2), S_OK);
  EXPECT_EQ(Offer(1, 1), kAccepted);
  EXPECT_EQ(Offer(2, 1), kAccepted);
  EXPECT_EQ(Offer(3, 1), kQuotaReached);
  EXPECT_EQ(Offer(3, 0), kAccepted);  // channel 0 is unlimited
  CComPtr<DICoMCapturedData> data;
  ASSERT_EQ(run->GetCapturedData(&data), S_OK);
  LONG total = 0;
  EXPECT_EQ(data->NumLinesAdded(&total), S_OK);
  // Two lines on channel 1 and one on channel 0; the rejected line is not counted.
  EXPECT_EQ(total, 3);
}

// Unlimited is stored as -1, so a plain addition of 10 would turn it into a quota of 9. A limited
// quota does grow: 5 + 10 = 15.
TEST_F(CaptureRun, IncrementingKeepsAnUnlimitedQuotaUnlimited) {
  ASSERT_EQ(settings->IncrementNumScanLines(10), S_OK);
  LONG quota = 0;
  settings->get_NumScanLines(&quota);
  EXPECT_EQ(quota, -1);
  settings->SetNumScanLinesForAllChannels(5);
  settings->IncrementNumScanLinesForAllChannels(10);
  settings->get_NumScanLinesForChannel(2, &quota);
  EXPECT_EQ(quota, 15);
}

// The frame test differs from the acceptance test. In mode 0 it refuses even the start frame, and
// in mode -5 it applies the grid: from start 10 with frequency 2, frame 12 fits and 13 does not.
TEST_F(CaptureRun, FrameTestTakesNoFrameInTriggerModeZero) {
  VARIANT_BOOL valid = VARIANT_TRUE;
  settings->put_StartFrame(10);
  settings->put_TriggerMode(0);
  EXPECT_EQ(settings->IsFrameValid(10, 0, &valid), S_OK);
  EXPECT_EQ(valid, VARIANT_FALSE);
  settings->put_TriggerMode(-5);
  settings->put_TriggerFrequency(2);
  settings->IsFrameValid(12, 0, &valid);
  EXPECT_EQ(valid, VARIANT_TRUE);
  settings->IsFrameValid(13, 0, &valid);
  EXPECT_EQ(valid, VARIANT_FALSE);
}

TEST_F(CaptureRun, OutOfRangeChannelsAndPointTypesAreRefused) {
  // Offer returns -1 before it looks at events and drops the result code, so the next line makes
  // the same call directly to see the error's name.
  EXPECT_EQ(Offer(1, 3), -1);
  EXPECT_TRUE(FailedWith(element->NewScanline(FakeLine::Make(1, 3)), u"ArgumentOutOfRange"));
  EXPECT_TRUE(FailedWith(settings->put_PointType(2), u"ArgumentOutOfRange"));
  EXPECT_TRUE(FailedWith(settings->put_NumScanLinesForChannel(3, 1), u"ArgumentOutOfRange"));
}

TEST_F(CaptureRun, StartAndStopNeedTheScannerReady) {
  CComPtr<DICookie> cookie;
  EXPECT_TRUE(FailedWith(run->Start(&cookie), u"NotReady"));
  // The null cookie is not what gets reported: a run that is not ready answers NotReady.
  EXPECT_TRUE(FailedWith(run->Stop(nullptr), u"NotReady"));
}

TEST_F(CaptureRun, ARaisedErrorIsFlowLoggedInItsMethod) {
  const size_t before = RunFlowLines().size();
  CComPtr<DICookie> cookie;
  ASSERT_TRUE(FailedWith(run->Start(&cookie), u"NotReady"));
  const std::vector<std::string> lines = RunFlowLines();
  // The size is asserted before the lines are indexed. The closing Scope_pop shows that the
  // method's scope is ended on the error path too.
  ASSERT_EQ(lines.size(), before + 3);
  EXPECT_EQ(lines[before], "% Scope_push in_class CCoMCaptureRun at Start");
  EXPECT_EQ(lines[before + 1], "% Root_error NotReady in_class CCoMCaptureRun at Start");
  EXPECT_EQ(lines[before + 2], "% Scope_pop in_class CCoMCaptureRun at Start");
}

}  // namespace
