// Captured data's notification thread: one OnNewScanLine per added line in order, one
// OnBufferFull per wake-up, and a sink whose client has gone is dropped while others go on.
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

}  // namespace
