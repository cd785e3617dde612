// Real capture runs behind the store's delivery thread: several started runs each read every
// line in order from their captured data, a run whose event sink has gone keeps taking lines
// while the other runs hear every event, and a client slow to take its line notifications
// holds up no other client.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "platform/com/comobject.h"
#include "platform/com/comptr.h"
#include "platform/com/connectionpoint.h"
#include "platform/testing/stubs.h"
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

// A captured-data sink that records OnNewScanLine and keeps each call until it is opened
// (for at most 20 s, so that a fault fails instead of hanging).
class GateSink : public CComObjectRootEx<CComMultiThreadModel>, public IDispatch {
 public:
  BEGIN_COM_MAP(GateSink)
    COM_INTERFACE_ENTRY(IDispatch)
    COM_INTERFACE_ENTRY_IID(DIID__DCoMCapturedDataEvents, IDispatch)
  END_COM_MAP()
  HRESULT GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return stubs::Unexpected(__func__); }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
    return stubs::Unexpected(__func__);
  }
  HRESULT Invoke(DISPID dispid, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                 UINT*) override {
    if (dispid != DISPID_OnNewScanLine) return S_OK;
    std::unique_lock<std::mutex> lock(m_mutex);
    m_frames.push_back(params->rgvarg[0].lVal);
    m_changed.notify_all();
    m_changed.wait_for(lock, std::chrono::seconds(20), [this] { return m_open; });
    return S_OK;
  }
  void Open() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_open = true;
    m_changed.notify_all();
  }
  // The frames announced so far, once n have come (waiting up to 10 s).
  std::vector<LONG> Frames(size_t n) {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return m_frames.size() >= n; });
    return m_frames;
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  bool m_open = false;
  std::vector<LONG> m_frames;
};

// Connects sink to the line events of a client's captured data.
void AdviseLines(DICapturedDataWait* data, IDispatch* sink) {
  CComPtr<IConnectionPointContainer> container;
  data->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container));
  CComPtr<IConnectionPoint> point;
  ASSERT_EQ(container->FindConnectionPoint(DIID__DCoMCapturedDataEvents, &point), S_OK);
  DWORD cookie = 0;
  ASSERT_EQ(point->Advise(sink, &cookie), S_OK);
}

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

TEST_F(RunsThroughTheStore, AClientSlowToTakeItsNotificationsHoldsUpNoOther) {
  StartClients(2);
  CComObject<GateSink>* slow = nullptr;
  ASSERT_EQ(CComObject<GateSink>::CreateInstance(&slow), S_OK);
  CComPtr<IDispatch> slowHolder(slow);
  AdviseLines(clients[0].wait, slowHolder);
  CComPtr<IDispatch> fastHolder;
  CComObject<FakeSink>* fast = FakeSink::Make(fastHolder);
  AdviseLines(clients[1].wait, fastHolder);
  constexpr LONG kLines = 50;
  std::vector<LONG> expected;
  for (LONG f = 1000; f < 1000 + kLines; ++f) {
    ASSERT_EQ(feed->AddDataElement(FakeLine::Make(f)), S_OK);
    expected.push_back(f);
  }
  // While the slow client still holds its first notification, the other hears every line and
  // both clients can read every line.
  ASSERT_TRUE(fast->WaitForEvents(static_cast<size_t>(kLines)));
  EXPECT_EQ(slow->Frames(1), std::vector<LONG>{1000});
  for (Client& c : clients) EXPECT_EQ(Read(c, kLines), expected);
  std::vector<LONG> heard;
  for (const FakeSink::Event& e : fast->Events()) {
    if (e.dispid == DISPID_OnNewScanLine) heard.push_back(e.args.at(0));
  }
  EXPECT_EQ(heard, expected);
  slow->Open();
  EXPECT_EQ(slow->Frames(kLines), expected) << "the slow client is told of every line, in order";
}

}  // namespace
