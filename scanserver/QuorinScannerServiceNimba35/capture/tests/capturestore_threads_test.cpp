// Capture store: registrations and their counters, delivery of every queued line in order to
// several runs, newest registration first, the drop of a run whose client has gone, forced
// stops of every client, the cookies and the registration events; either store released
// while it delivers.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/com/comobject.h"
#include "platform/com/comptr.h"
#include "platform/com/connectionpoint.h"
#include "platform/testing/testwait.h"
#include "scanserver/QuorinScannerServiceNimba35/capture/ccomcaptureimagestore.h"
#include "scanserver/QuorinScannerServiceNimba35/capture/ccomcapturestore.h"
#include "scanserver/QuorinScannerServiceNimba35/capture/clientgone.h"
#include "scanserver/QuorinScannerServiceNimba35/capture/tests/support/fakes.h"

namespace {

// The raw store pointer owns nothing. The references in store2 and feed keep the object alive, so
// both stay set for as long as a test uses store.
class CaptureStore : public ::testing::Test {
 protected:
  void SetUp() override {
    // An assertion rather than an expectation, because the next lines dereference store and a
    // failed creation must end the set-up here.
    ASSERT_EQ(CComObject<CCoMCaptureStore>::CreateInstance(&store), S_OK);
    store->QueryInterface(IID_DICaptureStore2, reinterpret_cast<void**>(&store2));
    store->QueryInterface(IID_DICaptureStoreD, reinterpret_cast<void**>(&feed));
  }
  // The holder keeps the fake alive while run gives access to its test-only methods. Members are
  // destroyed in reverse order, so the cookie goes first and the registration ends while the run
  // is still held.
  struct Client {
    CComPtr<DICoMCaptureRun> holder;
    CComObject<FakeRun>* run = nullptr;
    CComPtr<DICookie> cookie;
  };
  // Registers a new fake run for one point type. Failures are only expected against, not asserted,
  // since the fatal macros need a function that returns void.
  Client Register(LONG pointType) {
    Client c;
    c.run = FakeRun::Make(pointType, c.holder);
    EXPECT_EQ(store2->AddCaptureRun(c.holder, &c.cookie), S_OK);
    return c;
  }
  LONG Count() {
    // Starts at a value no count can have, so a call that leaves n unwritten does not pass for an
    // empty store.
    LONG n = -1;
    store2->GetNumCaptureRun(&n);
    return n;
  }
  bool Wants(LONG type) {
    // Starts as true, so a false answer has to be written by the store. The call itself must
    // succeed whether or not a run wants the type.
    VARIANT_BOOL wanted = VARIANT_TRUE;
    EXPECT_EQ(feed->AddDataElementsOfType(type, &wanted), S_OK);
    return wanted == VARIANT_TRUE;
  }
  // Waits (bounded) until the run has been offered n lines.
  static bool WaitForFrames(FakeRun* run, size_t n) {
    // Frames returns a copy made under the run's lock, so polling it while the delivery thread
    // appends is no data race.
    return testwait::Eventually([&] { return run->Frames().size() >= n; });
  }

  CComObject<CCoMCaptureStore>* store = nullptr;
  CComPtr<DICaptureStore2> store2;
  CComPtr<DICaptureStoreD> feed;
};

TEST_F(CaptureStore, WithoutRunsNobodyWantsLines) {
  EXPECT_FALSE(Wants(0));
  EXPECT_FALSE(Wants(1));
  EXPECT_FALSE(Wants(2));
  VARIANT_BOOL answer = VARIANT_TRUE;
  // The same type 2 that feed answers above with success and false is an error through this
  // method.
  EXPECT_EQ(store2->AddScanLinesOfType(2, &answer), E_FAIL);
  // A FakeRun always calls itself critical, so false can only come from there being no runs.
  EXPECT_EQ(store2->HasCriticalCaptureRun(&answer), S_OK);
  EXPECT_EQ(answer, VARIANT_FALSE);
  EXPECT_EQ(Count(), 0);
}

TEST_F(CaptureStore, LinesReachTheNewestRunFirstAndOnlyRunsOfTheirType) {
  Client older = Register(1);
  Client newer = Register(1);
  EXPECT_TRUE(Wants(1));
  EXPECT_FALSE(Wants(0));
  // The arguments are frame, channel and point type: frame 7 has type 0, which neither run takes,
  // and frame 8 below has type 1.
  ASSERT_EQ(store2->AddScanLine(FakeLine::Make(7, 0, 0)), S_OK);
  EXPECT_TRUE(older.run->Frames().empty());
  ASSERT_EQ(store2->AddScanLine(FakeLine::Make(8, 0, 1)), S_OK);
  // Checked without a wait: AddScanLine has to finish the hand-over before it returns, unlike
  // AddDataElement, which queues.
  EXPECT_EQ(older.run->Frames(), std::vector<LONG>{8});
  EXPECT_EQ(newer.run->Frames(), std::vector<LONG>{8});
}

TEST_F(CaptureStore, SeveralRunsEachGetEveryQueuedLineInOrder) {
  constexpr LONG kLines = 20000;
  Client a = Register(1);
  Client b = Register(1);
  Client c = Register(1);
  // Delivery is already under way while this loop still pushes, so queueing and taking overlap for
  // much of the 20000 lines.
  for (LONG f = 0; f < kLines; ++f) ASSERT_EQ(feed->AddDataElement(FakeLine::Make(f)), S_OK);
  std::vector<LONG> expected(kLines);
  for (LONG f = 0; f < kLines; ++f) expected[f] = f;
  for (Client* client : {&a, &b, &c}) {
    ASSERT_TRUE(WaitForFrames(client->run, kLines));
    // Comparing the whole list catches a lost, repeated or swapped line, and also one too many,
    // which the wait alone would let through.
    EXPECT_EQ(client->run->Frames(), expected);
  }
}

TEST_F(CaptureStore, ARunWhoseClientHasGoneIsDroppedAndTheOthersGoOn) {
  Client gone = Register(1);
  Client failing = Register(1);
  Client healthy = Register(1);
  // The fake records a line before it answers, so the run that has gone still shows frame 0, the
  // line whose answer got it dropped.
  gone.run->AnswerWith(kRpcDisconnected);
  failing.run->AnswerWith(E_FAIL);
  for (LONG f = 0; f < 3; ++f) ASSERT_EQ(feed->AddDataElement(FakeLine::Make(f)), S_OK);
  ASSERT_TRUE(WaitForFrames(healthy.run, 3));
  EXPECT_EQ(gone.run->Frames(), std::vector<LONG>{0});
  EXPECT_EQ(gone.run->ForcedStops().size(), 1u);
  EXPECT_EQ(failing.run->Frames().size(), 3u);  // another error keeps it registered
  EXPECT_EQ(Count(), 2);
}

TEST_F(CaptureStore, StopAllClientsForcesEachRunOnceAndEmptiesTheCounters) {
  // Types 1, 0 and 1, so that both counters have something to lose when the clients are stopped.
  Client runs[3] = {Register(1), Register(0), Register(1)};
  ASSERT_EQ(store2->StopAllClients(), S_OK);
  for (Client& c : runs) EXPECT_EQ(c.run->ForcedStops().size(), 1u);
  // The recorded value is the position passed to ForceStop, which must differ between
  // registrations.
  EXPECT_NE(runs[0].run->ForcedStops()[0], runs[1].run->ForcedStops()[0]);
  EXPECT_EQ(Count(), 0);
  EXPECT_FALSE(Wants(0));
  EXPECT_FALSE(Wants(1));
  // A forced stop leaves the cookie its old position, which names nothing any more.
  EXPECT_EQ(store2->RemoveCaptureRun(runs[0].cookie), S_OK);
}

TEST_F(CaptureStore, ACookieRemovesOnceAndReleasingItRemovesItsRegistration) {
  Client first = Register(1);
  Client second = Register(1);
  EXPECT_EQ(store2->RemoveCaptureRun(first.cookie), S_OK);
  EXPECT_EQ(store2->RemoveCaptureRun(first.cookie), E_FAIL);  // InvalidCookie
  EXPECT_EQ(store2->RemoveCaptureRun(static_cast<DICookie*>(nullptr)), E_FAIL);
  EXPECT_EQ(Count(), 1);
  // Drops the test's only reference to the cookie. The count is read at once, so the removal must
  // be complete when Release returns.
  second.cookie.Release();
  EXPECT_EQ(Count(), 0);
  EXPECT_FALSE(Wants(1));
}

TEST_F(CaptureStore, RegistrationsAndRemovalsAnnounceTheCountButForcedStopsDoNot) {
  CComPtr<IConnectionPointContainer> container;
  store->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container));
  CComPtr<IConnectionPoint> point;
  ASSERT_EQ(container->FindConnectionPoint(DIID__DCoMCaptureStoreEvents, &point), S_OK);
  CComPtr<IDispatch> holder;
  CComObject<FakeSink>* sink = FakeSink::Make(holder);
  DWORD connection = 0;
  ASSERT_EQ(point->Advise(holder, &connection), S_OK);
  // Each event carries the count after the change: 1, 2 and 3 for the additions, then 2 once the
  // middle run is removed. StopAllClients clears the remaining two and adds no event.
  Client runs[3] = {Register(1), Register(0), Register(1)};
  ASSERT_EQ(store2->RemoveCaptureRun(runs[1].cookie), S_OK);
  ASSERT_EQ(store2->StopAllClients(), S_OK);
  // Fired on the calling thread, before each call returns.
  const std::vector<FakeSink::Event> expected = {{DISPID_OnCaptureAdded, {1}},
                                                 {DISPID_OnCaptureAdded, {2}},
                                                 {DISPID_OnCaptureAdded, {3}},
                                                 {DISPID_OnCaptureRemoved, {2}}};
  EXPECT_EQ(sink->Events(), expected);
  // Disconnects the sink before the cookies in runs are released at the end of the scope.
  point->Unadvise(connection);
}

TEST_F(CaptureStore, AnObjectThatIsNoCookieOfTheStoreIsRefused) {
  Client c = Register(1);
  CComPtr<IUnknown> foreign;
  // The run's own IUnknown is a valid object but no cookie, so the refusal is E_NOINTERFACE and
  // not the E_FAIL that a used cookie gets.
  c.holder->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&foreign));
  EXPECT_EQ(feed->RemoveCaptureRun(foreign), E_NOINTERFACE);
  EXPECT_EQ(Count(), 1);
}

// The two stores and what each queues.
struct LineStoreKind {
  using Store = CCoMCaptureStore;
  // The returned pointer takes its own reference before the temporary from Make gives up its one.
  static CComPtr<IUnknown> Item(LONG frame) { return CComPtr<IUnknown>(FakeLine::Make(frame)); }
};
struct ImageStoreKind {
  using Store = CCoMCaptureImageStore;
  static CComPtr<IUnknown> Item(LONG frame) { return CComPtr<IUnknown>(FakeImage::Make(frame)); }
};

// Empty on purpose: the test creates a new store in each round, so there is nothing to share.
template <class Kind>
class CaptureStoreRelease : public ::testing::Test {};
using StoreKinds = ::testing::Types<LineStoreKind, ImageStoreKind>;
TYPED_TEST_SUITE(CaptureStoreRelease, StoreKinds);

// Released while its delivery thread still takes queued items: the thread, which calls the
// store's methods, ends before the store's destruction begins (the sanitizers tell).
TYPED_TEST(CaptureStoreRelease, WhileItemsAreQueuedEndsTheDeliveryThreadFirst) {
  // Repeated because the release meets the delivery thread at a different point of the queue each
  // time.
  for (int round = 0; round < 20; ++round) {
    CComObject<typename TypeParam::Store>* object = nullptr;
    ASSERT_EQ(CComObject<typename TypeParam::Store>::CreateInstance(&object), S_OK);
    CComPtr<DICaptureStoreD> feed;
    object->QueryInterface(IID_DICaptureStoreD, reinterpret_cast<void**>(&feed));
    for (LONG f = 0; f < 100; ++f) ASSERT_EQ(feed->AddDataElement(TypeParam::Item(f)), S_OK);
    // The last reference, as object is a raw pointer. The store is destroyed here, perhaps with
    // items still queued, and object must not be used afterwards.
    feed.Release();
  }
}

}  // namespace
