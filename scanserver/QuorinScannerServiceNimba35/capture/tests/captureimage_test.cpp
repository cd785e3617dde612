// Image capture: the image run's acceptance test and forced stops, and the capture image
// store's registrations, delivery order and dropping of gone clients.
#include <gtest/gtest.h>

#include <vector>

#include "platform/com/comobject.h"
#include "platform/com/comptr.h"
#include "platform/com/connectionpoint.h"
#include "scanserver/QuorinScannerServiceNimba35/capture/ccomcapturedimagedata.h"
#include "scanserver/QuorinScannerServiceNimba35/capture/ccomcaptureimagerun.h"
#include "scanserver/QuorinScannerServiceNimba35/capture/ccomcaptureimagestore.h"
#include "scanserver/QuorinScannerServiceNimba35/capture/ccomcapturestore.h"
#include "scanserver/QuorinScannerServiceNimba35/capture/clientgone.h"
#include "scanserver/QuorinScannerServiceNimba35/capture/tests/support/fakes.h"

namespace {

// Connects a new sink to one event interface of source. The result is a raw pointer that is valid
// while holder or the connection keeps the sink alive. The cookie is dropped, so the connection is
// left in place until the source goes.
CComObject<FakeSink>* Advise(IUnknown* source, const IID& events, CComPtr<IDispatch>& holder) {
  CComPtr<IConnectionPointContainer> container;
  source->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container));
  CComPtr<IConnectionPoint> point;
  EXPECT_EQ(container->FindConnectionPoint(events, &point), S_OK);
  CComObject<FakeSink>* sink = FakeSink::Make(holder);
  DWORD cookie = 0;
  EXPECT_EQ(point->Advise(holder, &cookie), S_OK);
  return sink;
}

size_t Count(const std::vector<FakeSink::Event>& events, DISPID dispid) {
  size_t n = 0;
  for (const FakeSink::Event& e : events) n += e.dispid == dispid;
  return n;
}

// One image run with a sink on its events.
struct ImageRun {
  // Creates the run and takes three interfaces of the same object. The checks are EXPECT because
  // gtest's ASSERT macros cannot be used in a constructor.
  ImageRun() {
    CComObject<CCoMCaptureImageRun>* object = nullptr;
    EXPECT_EQ(CComObject<CCoMCaptureImageRun>::CreateInstance(&object), S_OK);
    object->QueryInterface(IID_DICoMCaptureImageRun, reinterpret_cast<void**>(&run));
    object->QueryInterface(IID_DICaptureImageSettings, reinterpret_cast<void**>(&settings));
    object->QueryInterface(IID_DICaptureImageStoreElement, reinterpret_cast<void**>(&element));
    sink = Advise(run, DIID__DICoMCaptureImageRunEvents, sinkHolder);
  }
  // The rejection type of one offered image, 0 when accepted.
  LONG Offer(LONG frame) {
    // Offers the image straight to the run, past any store. The answer is read from the newest
    // event, so the run must fire accepted or rejected before NewScanImage returns; the rejected
    // event carries the type as its second argument.
    const HRESULT hr = element->NewScanImage(FakeImage::Make(frame));
    const FakeSink::Event last = sink->Events().back();
    if (last.dispid == DISPID_OnImageAccepted) {
      EXPECT_EQ(hr, S_OK);
      return 0;
    }
    EXPECT_EQ(last.dispid, DISPID_OnImageRejected);
    EXPECT_EQ(hr, kScanItemRejected);
    return last.args.at(1);
  }
  // Takes the getter as a member pointer so that IsRunning and IsReady share one check of the
  // call's result.
  bool Flag(HRESULT (DICoMCaptureImageRun::*get)(VARIANT_BOOL*)) {
    VARIANT_BOOL value = VARIANT_FALSE;
    EXPECT_EQ((run->*get)(&value), S_OK);
    return value != VARIANT_FALSE;
  }

  // run, settings and element are references to one object. sink owns nothing and depends on
  // sinkHolder or the connection.
  CComPtr<DICoMCaptureImageRun> run;
  CComPtr<DICaptureImageSettings> settings;
  CComPtr<DICaptureImageStoreElement> element;
  CComObject<FakeSink>* sink = nullptr;
  CComPtr<IDispatch> sinkHolder;
};

// A fake scanner control with a real image store. The runs are never given the store directly:
// they reach it through the control they enter.
class ImageCapture : public ::testing::Test {
 protected:
  void SetUp() override {
    control = FakeScannerControl::Make(controlHolder);
    ASSERT_EQ(CComObject<CCoMCaptureImageStore>::CreateInstance(&storeObject), S_OK);
    // The store is placed in the fake control first, and the fixture's own reference is then
    // copied from there.
    storeObject->QueryInterface(IID_DICoMCaptureImageStore,
                                reinterpret_cast<void**>(&control->imageStore));
    store = control->imageStore;
    storeSink = Advise(store, DIID__DICoMCaptureImageStoreEvents, storeSinkHolder);
  }
  // Drops both the fixture's reference and the one in the fake control; otherwise the store would
  // live on for as long as the control does. storeObject must not be used after this.
  void TearDown() override {
    store.Release();
    control->imageStore.Release();
  }

  // Enters scanner control and starts; the cookie of the registration.
  CComPtr<DICookie> Started(ImageRun& r) {
    // Entering comes first, because Start registers the run with the store it finds through the
    // control. A caller may ignore the cookie: the registration stays when the cookie is released.
    EXPECT_EQ(r.run->EnterScannerControl(controlHolder), S_OK);
    CComPtr<DICookie> cookie;
    EXPECT_EQ(r.run->Start(&cookie), S_OK);
    return cookie;
  }
  LONG Registered() {
    // Starts at -1, a count the store cannot return, so that an unwritten result shows.
    LONG count = -1;
    EXPECT_EQ(store->GetNumCaptureRun(&count), S_OK);
    return count;
  }

  CComObject<FakeScannerControl>* control = nullptr;
  CComPtr<DICoMScannerControl> controlHolder;
  CComObject<CCoMCaptureImageStore>* storeObject = nullptr;
  CComPtr<DICoMCaptureImageStore> store;
  CComObject<FakeSink>* storeSink = nullptr;
  CComPtr<IDispatch> storeSinkHolder;
};

TEST(ImageRunAcceptance, RejectionTypesInTheirOrder) {
  // A row gives the run's settings, the frames offered in turn and the type expected for each.
  // Type 1 is a frame before the start, 2 one after the end, 3 a used-up quota and 4 a frame off
  // the trigger grid. A quota or end of -1 sets no limit. In the first row the grid is 100, 103,
  // 106, so 101 gives 4 and 99 gives 1.
  struct Case {
    LONG quota, start, end, triggerMode, triggerFrequency;
    std::vector<LONG> frames;
    std::vector<LONG> types;
  } cases[] = {
      {-1, 100, -1, 1, 3, {100, 101, 103, 106, 99}, {0, 4, 0, 0, 1}},
      {-1, 100, 105, 1, 1, {105, 106, 1000}, {0, 2, 2}},
      {2, 100, -1, 1, 1, {100, 101, 102, 99}, {0, 0, 3, 3}},  // the quota is tested first
      {-1, 100, -1, 0, 3, {101, 102}, {0, 0}},                // no grid in trigger mode 0
      {-1, 100, -1, -5, 3, {101, 102}, {0, 0}},               // nor below it
      {-1, 100, -1, 1, 0, {101, 157}, {0, 0}},                // a zero spacing takes every frame
  };
  for (const Case& c : cases) {
    // A new run per row, since the number of accepted images counts against the quota for the
    // whole life of a run.
    ImageRun r;
    r.settings->put_NumScanLines(c.quota);
    r.settings->put_StartFrame(c.start);
    r.settings->put_EndFrame(c.end);
    r.settings->put_TriggerMode(c.triggerMode);
    r.settings->put_TriggerFrequency(c.triggerFrequency);
    for (size_t i = 0; i < c.frames.size(); ++i) {
      EXPECT_EQ(r.Offer(c.frames[i]), c.types[i]) << "frame " << c.frames[i];
    }
  }
}

TEST(ImageRunAcceptance, AcceptedImagesReachTheCapturedImageData) {
  ImageRun r;
  r.settings->put_StartFrame(10);
  ASSERT_EQ(r.Offer(10), 0);
  ASSERT_EQ(r.Offer(11), 0);
  // The arguments are the frame and the number accepted so far, so frame 11 comes with 2.
  EXPECT_EQ(r.sink->Events().back(), (FakeSink::Event{DISPID_OnImageAccepted, {11, 2}}));
  CComPtr<DICoMCapturedImageData> data;
  ASSERT_EQ(r.run->GetCapturedImageData(&data), S_OK);
  LONG added = 0;
  data->NumImagesAdded(&added);
  EXPECT_EQ(added, 2);
  EXPECT_EQ(r.element->NewScanImage(nullptr), E_POINTER);
}

// IsFrameValid treats the trigger mode differently from the test of offered images. With start 100
// and spacing 2, mode 0 refuses even frame 100, mode -1 takes 101 off the grid, and mode -5
// applies the grid: 101 is 1 past the start and fails, 102 passes. An offered image skips the grid
// in modes 0 and -5.
TEST(ImageRunAcceptance, FrameTestOfTheCaller) {
  struct Case {
    LONG triggerMode;
    LONG frame;
    bool valid;
  } cases[] = {{0, 100, false}, {-1, 101, true}, {-5, 101, false}, {-5, 102, true}, {1, 102, true}};
  for (const Case& c : cases) {
    ImageRun r;
    r.settings->put_StartFrame(100);
    r.settings->put_TriggerMode(c.triggerMode);
    r.settings->put_TriggerFrequency(2);
    VARIANT_BOOL valid = VARIANT_FALSE;
    ASSERT_EQ(r.settings->IsFrameValid(c.frame, 0, &valid), S_OK);
    EXPECT_EQ(valid != VARIANT_FALSE, c.valid) << c.triggerMode << " " << c.frame;
  }
}

TEST(ImageRunAcceptance, QuotasPerChannel) {
  ImageRun r;
  r.settings->put_StartFrame(0);
  EXPECT_EQ(r.settings->put_NumScanImagesForChannel(3, 1), E_INVALIDARG);
  EXPECT_EQ(r.settings->IncrementNumScanImagesForChannel(-1, 1), E_INVALIDARG);
  r.settings->put_NumScanImagesForChannel(1, 0);  // only channel 0's quota counts
  EXPECT_EQ(r.Offer(1), 0);
  // Added as a plain number, 5 would turn -1 into a quota of 4, so an unlimited quota has to be
  // left alone.
  r.settings->IncrementNumScanLines(5);  // unlimited stays unlimited
  LONG quota = 0;
  r.settings->get_NumScanLines(&quota);
  EXPECT_EQ(quota, -1);
  r.settings->SetNumScanImagesForAllChannels(1);
  EXPECT_EQ(r.Offer(2), 3);  // one accepted already
  // The quotas go from 1 to 2, so frame 3 is taken as the second accepted image, and channel 2
  // reads back 2 as well.
  r.settings->IncrementNumScanImagesForAllChannels(1);
  EXPECT_EQ(r.Offer(3), 0);
  r.settings->get_NumScanImagesForChannel(2, &quota);
  EXPECT_EQ(quota, 2);
  EXPECT_EQ(r.settings->get_Mode(nullptr), E_POINTER);
}

// Frame 100 uses up the quota of 1, and the accepted count survives Stop and Start, so frame 101
// is refused with type 3. A run that is to take more images needs a higher quota, not a restart.
TEST_F(ImageCapture, QuotaIsNeverResetByANewStart) {
  ImageRun r;
  r.settings->put_NumScanLines(1);
  CComPtr<DICookie> cookie = Started(r);
  EXPECT_EQ(r.Offer(100), 0);
  ASSERT_EQ(r.run->Stop(cookie), S_OK);
  // Emptied so that the second Start can write its cookie without losing a held reference.
  cookie.Release();
  ASSERT_EQ(r.run->Start(&cookie), S_OK);
  EXPECT_EQ(r.Offer(101), 3);
  r.run->Stop(cookie);
}

TEST_F(ImageCapture, EndWithCurrentFrame) {
  ImageRun r;
  LONG frame = 0;
  // The run has not entered scanner control yet, so it has no frame counter to ask.
  EXPECT_EQ(r.settings->EndWithCurrentFrame(&frame), E_FAIL);
  Started(r);
  control->counter->current = 120;
  // The counter's 120 becomes the end frame, and the end is inclusive: 120 is still accepted and
  // 121 is refused with type 2.
  ASSERT_EQ(r.settings->EndWithCurrentFrame(&frame), S_OK);
  EXPECT_EQ(frame, 120);
  EXPECT_EQ(r.Offer(120), 0);
  EXPECT_EQ(r.Offer(121), 2);
}

TEST_F(ImageCapture, StopAllClientsStopsEveryRunOnceAndGivesEachHoldBackOnce) {
  ImageRun runs[3];
  std::vector<CComPtr<DICookie>> cookies;
  for (ImageRun& r : runs) cookies.push_back(Started(r));
  ASSERT_EQ(store->StopAllClients(), S_OK);
  EXPECT_EQ(Registered(), 0);
  // A forced stop takes out the registrations without the store's removed event; the runs report
  // it through their own OnStopped.
  EXPECT_EQ(Count(storeSink->Events(), DISPID_OnCaptureImageRemoved), 0u);
  EXPECT_EQ(control->Holds(), 0);
  for (size_t i = 0; i < 3; ++i) {
    ImageRun& r = runs[i];
    EXPECT_EQ(Count(r.sink->Events(), DISPID_OnStopped), 1u);
    EXPECT_FALSE(r.Flag(&DICoMCaptureImageRun::IsRunning));
    EXPECT_TRUE(r.Flag(&DICoMCaptureImageRun::IsReady));
    // Clients may still stop and leave with their old cookies after a forced stop. Both calls
    // answer S_OK, fire no second OnStopped and give no second hold back, as the releases staying
    // at 3 show.
    EXPECT_EQ(r.run->Stop(cookies[i]), S_OK);
    EXPECT_EQ(r.run->LeaveScannerControl(), S_OK);
  }
  EXPECT_EQ(control->Releases(), 3);
  // A forced-stopped run that starts again takes a hold and the capture-stopped sink again.
  CComPtr<DICookie> cookie;
  // Start succeeds without another EnterScannerControl, so it has to take the hold itself.
  // Stopping and leaving then bring the releases from 3 to 4.
  EXPECT_EQ(runs[0].run->Start(&cookie), S_OK);
  EXPECT_EQ(control->Holds(), 1);
  EXPECT_EQ(control->module->NumSinks(), 1u);
  runs[0].run->Stop(cookie);
  runs[0].run->LeaveScannerControl();
  EXPECT_EQ(control->Releases(), 4);
  cookies.clear();
  // Assigning a new ImageRun releases the old run's pointers. The replacements never enter scanner
  // control, so the releases must stay at 4 and no sink may be left on the module.
  for (ImageRun& r : runs) r = ImageRun();  // final releases give nothing back a second time
  EXPECT_EQ(control->Releases(), 4);
  EXPECT_EQ(control->module->NumSinks(), 0u);
}

// The number passed to ForceStop does not choose the registration. Removal by position 2 would
// take out b and leave the stopped run a registered; the run is found by its identity instead.
TEST_F(ImageCapture, AForcedStopRemovesOnlyTheRunsOwnRegistration) {
  ImageRun a, b;
  CComPtr<DICookie> cookieA = Started(a);
  CComPtr<DICookie> cookieB = Started(b);
  ASSERT_EQ(a.settings->ForceStop(2), S_OK);  // 2 is b's position
  EXPECT_EQ(Registered(), 1);
  EXPECT_TRUE(b.Flag(&DICoMCaptureImageRun::IsRunning));
  EXPECT_FALSE(a.Flag(&DICoMCaptureImageRun::IsRunning));
  // An image sent through the store now reaches b alone, which shows that it was a's registration
  // that went.
  ASSERT_EQ(store->AddScanImage(FakeImage::Make(150)), S_OK);
  EXPECT_EQ(Count(b.sink->Events(), DISPID_OnImageAccepted), 1u);
  EXPECT_EQ(Count(a.sink->Events(), DISPID_OnImageAccepted), 0u);
  b.run->Stop(cookieB);
}

// One sink listens to both runs, and the accepted count tells them apart. b, registered last,
// reports {200, 1} first, then a reports {200, 2}. Without the image offered to a beforehand both
// would report 1 and the order could not be seen.
TEST_F(ImageCapture, ImagesGoToTheNewestRegistrationFirst) {
  ImageRun a, b;
  CComPtr<DICookie> cookieA = Started(a);
  ASSERT_EQ(a.Offer(100), 0);  // a's count is one ahead
  CComPtr<DICookie> cookieB = Started(b);
  CComPtr<IDispatch> bothHolder;
  CComObject<FakeSink>* both = Advise(a.run, DIID__DICoMCaptureImageRunEvents, bothHolder);
  CComPtr<IConnectionPointContainer> container;
  // Connected by hand, because Advise makes a new sink on each call and the order shows only in
  // one shared list.
  b.run->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container));
  CComPtr<IConnectionPoint> point;
  container->FindConnectionPoint(DIID__DICoMCaptureImageRunEvents, &point);
  DWORD cookie = 0;
  point->Advise(bothHolder, &cookie);
  ASSERT_EQ(store->AddScanImage(FakeImage::Make(200)), S_OK);
  EXPECT_EQ(both->Events(), (std::vector<FakeSink::Event>{{DISPID_OnImageAccepted, {200, 1}},
                                                          {DISPID_OnImageAccepted, {200, 2}}}));
  a.run->Stop(cookieA);
  b.run->Stop(cookieB);
}

TEST_F(ImageCapture, RegistrationCountsAndCookies) {
  ImageRun runs[3];
  std::vector<CComPtr<DICookie>> cookies;
  for (ImageRun& r : runs) cookies.push_back(Started(r));
  // Stops the middle run of three. The removed event then carries 2, here both the place of that
  // run and the number of runs left.
  ASSERT_EQ(runs[1].run->Stop(cookies[1]), S_OK);
  EXPECT_EQ(storeSink->Events(),
            (std::vector<FakeSink::Event>{{DISPID_OnCaptureImageAdded, {1}},
                                          {DISPID_OnCaptureImageAdded, {2}},
                                          {DISPID_OnCaptureImageAdded, {3}},
                                          {DISPID_OnCaptureImageRemoved, {2}}}));
  EXPECT_EQ(store->RemoveImageCaptureRun(cookies[1]), E_FAIL);  // removed before
  EXPECT_EQ(store->RemoveImageCaptureRun(nullptr), E_FAIL);
  // A cookie of another store is no registration of this one.
  CComObject<CCoMCaptureStore>* lineStore = nullptr;
  CComObject<CCoMCaptureStore>::CreateInstance(&lineStore);
  // Takes the first reference to the new store, which holds none of its own after CreateInstance.
  CComPtr<DICoMCaptureStore> lineHolder(lineStore);
  CComPtr<DICoMCaptureRun> fakeHolder;
  FakeRun::Make(1, fakeHolder);
  CComPtr<DICookie> foreign;
  // This cookie is genuine and its run stays registered in the line store, so the image store can
  // refuse it only by looking among its own registrations.
  ASSERT_EQ(lineHolder->AddCaptureRun(fakeHolder, &foreign), S_OK);
  EXPECT_EQ(store->RemoveImageCaptureRun(foreign), E_FAIL);
  EXPECT_EQ(Registered(), 2);
  // Still the three additions and one removal: the refused removals fired nothing.
  EXPECT_EQ(storeSink->Events().size(), 4u);
  // Releasing a cookie leaves its registration in place.
  cookies[0].Release();
  EXPECT_EQ(Registered(), 2);
  VARIANT_BOOL critical = VARIANT_FALSE;
  // Runs with default settings count as critical while they are registered; an empty store answers
  // false.
  ASSERT_EQ(store->HasCriticalCaptureRun(&critical), S_OK);
  EXPECT_EQ(critical, VARIANT_TRUE);
  store->StopAllClients();
  store->HasCriticalCaptureRun(&critical);
  EXPECT_EQ(critical, VARIANT_FALSE);
  lineHolder->RemoveCaptureRun(foreign);
}

// The failure travels back from the sink on the captured image data through the run to the store,
// which force-stops that run and still answers S_OK. Registrations and holds both go from 2 to 1,
// and as with other forced stops there is no removed event.
TEST_F(ImageCapture, AGoneClientIsStoppedAndTheOthersGetTheImage) {
  ImageRun gone, alive;
  CComPtr<DICookie> cookieGone = Started(gone);
  CComPtr<DICookie> cookieAlive = Started(alive);
  CComPtr<DICoMCapturedImageData> data;
  gone.run->GetCapturedImageData(&data);
  CComPtr<IDispatch> dataSinkHolder;
  // The failing sink sits on the captured data and not on the run, so the run's own sink keeps
  // working and can record OnStopped.
  Advise(data, DIID__DICoMCapturedImageDataEvents, dataSinkHolder)->FailWith(kRpcDisconnected);
  ASSERT_EQ(store->AddScanImage(FakeImage::Make(300)), S_OK);
  EXPECT_EQ(Registered(), 1);
  EXPECT_EQ(Count(storeSink->Events(), DISPID_OnCaptureImageRemoved), 0u);
  EXPECT_EQ(Count(gone.sink->Events(), DISPID_OnStopped), 1u);
  EXPECT_FALSE(gone.Flag(&DICoMCaptureImageRun::IsRunning));
  EXPECT_EQ(Count(alive.sink->Events(), DISPID_OnImageAccepted), 1u);
  EXPECT_EQ(control->Holds(), 1);  // the living run's
  alive.run->Stop(cookieAlive);
}

TEST_F(ImageCapture, FeedingInterface) {
  CComPtr<DICaptureStoreD> feed;
  ASSERT_EQ(store->QueryInterface(IID_DICaptureStoreD, reinterpret_cast<void**>(&feed)), S_OK);
  EXPECT_EQ(feed->AddDataElement(FakeLine::Make(1)), E_NOINTERFACE);
  // This store wants data type 2 and refuses its neighbours, so a feeder can ask first and spare
  // itself the E_NOINTERFACE that a scan line gets.
  for (LONG type : {0, 1, 2, 3}) {
    VARIANT_BOOL wanted = VARIANT_FALSE;
    ASSERT_EQ(feed->AddDataElementsOfType(type, &wanted), S_OK);
    EXPECT_EQ(wanted != VARIANT_FALSE, type == 2) << type;
  }
  ImageRun r;
  // The run enters scanner control but is not started: it is registered directly through the
  // feeding interface, which hands out its cookie as a plain IUnknown.
  ASSERT_EQ(r.run->EnterScannerControl(controlHolder), S_OK);
  CComPtr<IUnknown> cookie;
  ASSERT_EQ(feed->AddCaptureRun(r.run, &cookie), S_OK);
  LONG count = 0;
  feed->GetNumCaptureRun(&count);
  EXPECT_EQ(count, 1);
  ASSERT_EQ(feed->RemoveCaptureRun(cookie), S_OK);
  feed->GetNumCaptureRun(&count);
  EXPECT_EQ(count, 0);
  // An object that is no cookie at all gives E_NOINTERFACE, whereas a real cookie from another
  // store gives E_FAIL on the store's own interface.
  EXPECT_EQ(feed->RemoveCaptureRun(controlHolder), E_NOINTERFACE);
}

}  // namespace
