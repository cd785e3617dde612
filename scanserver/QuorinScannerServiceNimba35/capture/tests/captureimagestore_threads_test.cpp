// Capture image store: images queued by the scanner module reach every started run in the
// order they were queued, on the store's delivery thread.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/com/comobject.h"
#include "platform/com/comptr.h"
#include "platform/com/connectionpoint.h"
#include "scanserver/QuorinScannerServiceNimba35/capture/ccomcaptureimagerun.h"
#include "scanserver/QuorinScannerServiceNimba35/capture/ccomcaptureimagestore.h"
#include "scanserver/QuorinScannerServiceNimba35/capture/tests/support/fakes.h"

namespace {

// Two image runs share one store and are fed from a second thread. Each sink's events are compared
// by index with the queued sequence, so a lost, doubled or swapped image fails at the first
// position that differs.
TEST(CaptureImageStoreThreads, QueuedImagesReachEveryRunInOrder) {
  CComPtr<DICoMScannerControl> controlHolder;
  CComObject<FakeScannerControl>* control = FakeScannerControl::Make(controlHolder);
  CComObject<CCoMCaptureImageStore>* storeObject = nullptr;
  ASSERT_EQ(CComObject<CCoMCaptureImageStore>::CreateInstance(&storeObject), S_OK);
  // The runs are given the control and not the store, so the control has to carry the store before
  // they enter it.
  storeObject->QueryInterface(IID_DICoMCaptureImageStore,
                              reinterpret_cast<void**>(&control->imageStore));
  CComPtr<DICaptureStoreD> feed;
  storeObject->QueryInterface(IID_DICaptureStoreD, reinterpret_cast<void**>(&feed));

  constexpr LONG kImages = 300;
  struct Client {
    CComPtr<DICoMCaptureImageRun> run;
    CComPtr<DICookie> cookie;
    CComObject<FakeSink>* sink = nullptr;
    CComPtr<IDispatch> sinkHolder;
  };
  std::vector<Client> clients(2);
  for (Client& c : clients) {
    CComObject<CCoMCaptureImageRun>* object = nullptr;
    ASSERT_EQ(CComObject<CCoMCaptureImageRun>::CreateInstance(&object), S_OK);
    object->QueryInterface(IID_DICoMCaptureImageRun, reinterpret_cast<void**>(&c.run));
    CComPtr<IConnectionPointContainer> container;
    c.run->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container));
    CComPtr<IConnectionPoint> point;
    container->FindConnectionPoint(DIID__DICoMCaptureImageRunEvents, &point);
    c.sink = FakeSink::Make(c.sinkHolder);
    DWORD cookie = 0;
    point->Advise(c.sinkHolder, &cookie);
    ASSERT_EQ(c.run->EnterScannerControl(controlHolder), S_OK);
    ASSERT_EQ(c.run->Start(&c.cookie), S_OK);  // starts at frame 100, then 101
  }
  std::thread producer([&] {
    // Frames from 1000 up lie above both start frames (100 and 101), so neither run rejects one as
    // too early.
    for (LONG f = 0; f < kImages; ++f) feed->AddDataElement(FakeImage::Make(1000 + f));
  });
  producer.join();
  for (Client& c : clients) {
    // The join proves only that the images were queued; delivery goes on in the store's thread, so
    // the events are read after this wait.
    ASSERT_TRUE(c.sink->WaitForEvents(kImages));
    const std::vector<FakeSink::Event> events = c.sink->Events();
    for (LONG f = 0; f < kImages; ++f) {
      // The second argument counts accepted images from 1 in each run: f = 0 expects {1000, 1} and
      // f = 299 expects {1299, 300}.
      ASSERT_EQ(events[f], (FakeSink::Event{DISPID_OnImageAccepted, {1000 + f, f + 1}}));
    }
    ASSERT_EQ(c.run->Stop(c.cookie), S_OK);
    ASSERT_EQ(c.run->LeaveScannerControl(), S_OK);
  }
  feed.Release();
  control->imageStore.Release();
}

}  // namespace
