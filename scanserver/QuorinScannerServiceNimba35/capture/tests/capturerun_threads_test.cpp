// Real capture runs behind the store's delivery thread: several started runs each read every
// line in order from their captured data, and a run whose event sink has gone keeps taking
// lines while the other runs hear every event.
#include <gtest/gtest.h>

#include <vector>

#include "platform/com/comobject.h"
#include "platform/com/comptr.h"
#include "platform/com/connectionpoint.h"
#include "scanserver/QuorinScannerServiceNimba35/capture/ccomcapturerun.h"
#include "scanserver/QuorinScannerServiceNimba35/capture/ccomcapturestore.h"
#include "scanserver/QuorinScannerServiceNimba35/capture/clientgone.h"
#include "scanserver/QuorinScannerServiceNimba35/capture/tests/support/fakes.h"

namespace {

struct Client {
  CComPtr<DICoMCaptureRun> run;
  CComPtr<DICookie> cookie;
  CComPtr<DICapturedDataWait> wait;
  CComObject<FakeSink>* sink = nullptr;
  CComPtr<IDispatch> sinkHolder;
};

class RunsThroughTheStore : public ::testing::Test {
 protected:
  void SetUp() override {
    control = FakeScannerControl::Make(controlHolder);
    ASSERT_EQ(CComObject<CCoMCaptureStore>::CreateInstance(&store), S_OK);
    store->QueryInterface(IID_DICoMCaptureStore, reinterpret_cast<void**>(&control->store));
    store->QueryInterface(IID_DICaptureStoreD, reinterpret_cast<void**>(&feed));
  }
  void TearDown() override {
    for (Client& c : clients) {
      if (c.run) c.run->Stop(c.cookie);
    }
    clients.clear();
    control->store.Release();
  }
  void StartClients(int n) {
    clients.resize(static_cast<size_t>(n));
    for (Client& c : clients) {
      CComObject<CCoMCaptureRun>* object = nullptr;
      ASSERT_EQ(CComObject<CCoMCaptureRun>::CreateInstance(&object), S_OK);
      object->QueryInterface(IID_DICoMCaptureRun, reinterpret_cast<void**>(&c.run));
      CComPtr<DICoMCapturedData> data;
      ASSERT_EQ(c.run->GetCapturedData(&data), S_OK);
      data->QueryInterface(IID_DICapturedDataWait, reinterpret_cast<void**>(&c.wait));
      CComPtr<IConnectionPointContainer> container;
      object->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container));
      CComPtr<IConnectionPoint> point;
      ASSERT_EQ(container->FindConnectionPoint(DIID__DCoMCaptureRunEvents2, &point), S_OK);
      c.sink = FakeSink::Make(c.sinkHolder);
      DWORD cookie = 0;
      ASSERT_EQ(point->Advise(c.sinkHolder, &cookie), S_OK);
      ASSERT_EQ(c.run->EnterScannerControl(controlHolder), S_OK);
      ASSERT_EQ(c.run->Start(&c.cookie), S_OK);
    }
  }
  // The frames a client reads, waiting up to 10 s for each.
  static std::vector<LONG> Read(Client& c, size_t n) {
    std::vector<LONG> frames;
    while (frames.size() < n) {
      CComPtr<IUnknown> line;
      LONG index = -1;
      EXPECT_EQ(c.wait->WaitForScanLine(10000, &line, &index), S_OK);
      if (index < 0) break;
      frames.push_back(index);
    }
    return frames;
  }

  CComObject<FakeScannerControl>* control = nullptr;
  CComPtr<DICoMScannerControl> controlHolder;
  CComObject<CCoMCaptureStore>* store = nullptr;
  CComPtr<DICaptureStoreD> feed;
  std::vector<Client> clients;
};

TEST_F(RunsThroughTheStore, EveryStartedRunReadsEveryLineInOrder) {
  constexpr LONG kLines = 5000;
  StartClients(4);
  const LONG first = 1000;  // above every run's start frame
  for (LONG f = first; f < first + kLines; ++f) {
    ASSERT_EQ(feed->AddDataElement(FakeLine::Make(f, f % 3)), S_OK);
  }
  std::vector<LONG> expected;
  for (LONG f = first; f < first + kLines; ++f) expected.push_back(f);
  for (Client& c : clients) EXPECT_EQ(Read(c, kLines), expected);
}

TEST_F(RunsThroughTheStore, ARunWhoseSinkHasGoneGoesOnAndTheOthersHearEverything) {
  StartClients(3);
  clients[1].sink->FailWith(kRpcDisconnected);
  constexpr LONG kLines = 50;
  for (LONG f = 1000; f < 1000 + kLines; ++f) ASSERT_EQ(feed->AddDataElement(FakeLine::Make(f)), S_OK);
  for (Client& c : clients) EXPECT_EQ(Read(c, kLines).size(), static_cast<size_t>(kLines));
  ASSERT_TRUE(clients[0].sink->WaitForEvents(kLines));
  ASSERT_TRUE(clients[2].sink->WaitForEvents(kLines));
  EXPECT_TRUE(clients[1].sink->Events().empty());
}

}  // namespace
