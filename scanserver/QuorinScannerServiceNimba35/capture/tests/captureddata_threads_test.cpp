// Captured data's notification thread: one OnNewScanLine per added line in order, one
// OnBufferFull per wake-up, a sink whose client has gone is dropped while others go on, and an
// addition answers what the sink answered to the last line announced.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/com/comobject.h"
#include "platform/com/comptr.h"
#include "platform/com/connectionpoint.h"
#include "scanserver/QuorinScannerServiceNimba35/capture/ccomcaptureddata.h"
#include "scanserver/QuorinScannerServiceNimba35/capture/clientgone.h"
#include "scanserver/QuorinScannerServiceNimba35/capture/tests/support/fakes.h"

namespace {

class CapturedDataEvents : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(CComObject<CCoMCapturedData>::CreateInstance(&object), S_OK);
    object->QueryInterface(IID_DICapturedData2, reinterpret_cast<void**>(&data));
    CComPtr<IConnectionPointContainer> container;
    object->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container));
    ASSERT_EQ(container->FindConnectionPoint(DIID__DCoMCapturedDataEvents, &point), S_OK);
  }
  CComObject<FakeSink>* Connect(CComPtr<IDispatch>& holder) {
    CComObject<FakeSink>* sink = FakeSink::Make(holder);
    DWORD cookie = 0;
    EXPECT_EQ(point->Advise(holder, &cookie), S_OK);
    return sink;
  }

  CComObject<CCoMCapturedData>* object = nullptr;
  CComPtr<DICapturedData2> data;
  CComPtr<IConnectionPoint> point;
};

TEST_F(CapturedDataEvents, EveryAddedLineIsAnnouncedInOrderBeforeOneBufferFull) {
  CComPtr<IDispatch> holder;
  CComObject<FakeSink>* sink = Connect(holder);
  ASSERT_EQ(data->SetFixedSize(3), S_OK);
  // The lock keeps the notification thread from firing until all three lines are in.
  {
    CComObjectRootEx<CComMultiThreadModel>::ObjectLock lock(object);
    for (LONG f = 1; f <= 3; ++f) ASSERT_EQ(data->AddScanLine(FakeLine::Make(f * 10)), S_OK);
  }
  ASSERT_TRUE(sink->WaitForEvents(4));
  const std::vector<FakeSink::Event> expected = {
      {DISPID_OnNewScanLine, {10}}, {DISPID_OnNewScanLine, {20}}, {DISPID_OnNewScanLine, {30}},
      {DISPID_OnBufferFull, {}}};
  EXPECT_EQ(sink->Events(), expected);
}

TEST_F(CapturedDataEvents, ASinkWhoseClientHasGoneIsDroppedAndTheOthersStillHear) {
  CComPtr<IDispatch> goneHolder, liveHolder;
  CComObject<FakeSink>* gone = Connect(goneHolder);
  CComObject<FakeSink>* live = Connect(liveHolder);
  gone->FailWith(kRpcDisconnected);
  ASSERT_EQ(data->AddScanLine(FakeLine::Make(1)), S_OK);
  ASSERT_TRUE(live->WaitForEvents(1));
  gone->FailWith(S_OK);  // it would record again if it were still connected
  ASSERT_EQ(data->AddScanLine(FakeLine::Make(2)), S_OK);
  ASSERT_TRUE(live->WaitForEvents(2));
  EXPECT_TRUE(gone->Events().empty());
}

TEST_F(CapturedDataEvents, AnAdditionAnswersTheLastDeliverysResultAndStoresTheLineAnyway) {
  CComPtr<IDispatch> holder;
  CComObject<FakeSink>* sink = Connect(holder);
  ASSERT_EQ(data->AddScanLine(FakeLine::Make(1)), S_OK);  // the sink answers 0 so far
  ASSERT_TRUE(sink->WaitForEvents(1));
  sink->AnswerWith(E_FAIL);
  // Lines 2 and 3 answer 0 or E_FAIL as the thread goes; once line 3 is announced, line 2's
  // answer has been kept, and every later announcement answers E_FAIL too.
  data->AddScanLine(FakeLine::Make(2));
  data->AddScanLine(FakeLine::Make(3));
  ASSERT_TRUE(sink->WaitForEvents(3));
  EXPECT_EQ(data->AddScanLine(FakeLine::Make(4)), E_FAIL);
  LONG added = 0;
  ASSERT_EQ(data->NumLinesAdded(&added), S_OK);
  EXPECT_EQ(added, 4);
  sink->AnswerWith(0);
  data->AddScanLine(FakeLine::Make(5));
  data->AddScanLine(FakeLine::Make(6));
  ASSERT_TRUE(sink->WaitForEvents(6));
  EXPECT_EQ(data->AddScanLine(FakeLine::Make(7)), S_OK);
}

// The notification thread fires without the object's lock: a sink may read the object.
TEST_F(CapturedDataEvents, ASinkCanCallBackIntoTheCapturedData) {
  CComPtr<IDispatch> holder;
  CComObject<CallingBackSink>* sink = CallingBackSink::Make(holder, [this] {
    LONG added = 0;
    data->NumLinesAdded(&added);
  });
  DWORD cookie = 0;
  ASSERT_EQ(point->Advise(holder, &cookie), S_OK);
  ASSERT_EQ(data->SetFixedSize(2), S_OK);
  for (LONG f = 1; f <= 2; ++f) ASSERT_EQ(data->AddScanLine(FakeLine::Make(f)), S_OK);
  ASSERT_TRUE(sink->WaitForEvents(3));  // two lines and the buffer full
  EXPECT_EQ(sink->Late(), 0u);
}

}  // namespace
