// The scan capture thread and the capture-run event receiver: lines read on the accepted
// event and on flush, in frame order, lines without a trigger number dropped, the errors of
// the service and of its bytes, and the end wait.
#include <gtest/gtest.h>

#include "api/QuorinApi/pipeline/mscanstripecapturethread.h"
#include "api/QuorinApi/pipeline/tests/support/fakecapturerun.h"
#include "api/QuorinApi/pipeline/tests/support/pipelinetesting.h"
#include "platform/com/comptr.h"

using namespace pipelinetest;

namespace {

// The thread is declared last and so destroyed first, while the run, sink and error handler it
// uses are still alive.
class CaptureThread : public testing::Test {
 protected:
  // The run is set before a test starts the thread, because a running thread refuses a new one.
  void SetUp() override { thread.SetCaptureRun(run); }
  // Adds a line and announces it with the accepted event, unlike a Push on the run's data, which
  // leaves the line waiting unannounced.
  void AddLine(LONG frame, LONG trigger) {
    std::unique_ptr<MScanStripe2D> stripe(Stripe(trigger));
    run->AddLine(frame, *stripe);
  }

  RecordingErrorHandler handler;
  StripeSink sink;
  CComPtr<FakeCaptureRun> run = FakeCaptureRun::Create();
  MScanStripeCaptureThread thread{&sink, &handler};
};

}  // namespace

// Trigger numbers 0 and -1 both mean that there is no position to pair with, so only frames 10 and
// 13 reach the sink. The dropped lines must still be taken from the service, hence the check that
// none waits.
TEST_F(CaptureThread, ReadsAcceptedLinesAndDropsThoseWithoutATriggerNumber) {
  thread.Start();
  AddLine(10, 4);
  AddLine(11, 0);
  AddLine(12, -1);
  AddLine(13, 5);
  ASSERT_TRUE(sink.WaitForCount(2));
  // Waits until the thread has finished reading, so a line wrongly let through would be in the
  // sink by now.
  thread.Flush();
  EXPECT_EQ(sink.TriggerNumbers(), (std::vector<LONG>{4, 5}));
  EXPECT_EQ(sink.At(0).GetSize(), 3) << "the stripe is read whole";
  EXPECT_EQ(run->data->Waiting(), 0u);
  thread.Stop();
  EXPECT_TRUE(handler.Errors().empty());
}

// The lines are pushed out of order and without events, then a single event is fired. The thread
// has to read on until the service is empty, not one line per event.
TEST_F(CaptureThread, OneWakeUpTakesEveryWaitingLineInFrameOrder) {
  thread.Start();
  for (LONG frame : {7, 5, 6}) {
    std::unique_ptr<MScanStripe2D> stripe(Stripe(frame));
    run->data->Push(frame, Serialise(*stripe));
  }
  run->FireAccepted(7);
  ASSERT_TRUE(sink.WaitForCount(3));
  EXPECT_EQ(sink.TriggerNumbers(), (std::vector<LONG>{5, 6, 7}));
  const int reads = run->data->reads;
  run->FireAccepted(8);  // a wake-up that finds nothing
  thread.Flush();
  EXPECT_EQ(sink.Count(), 3u);
  // At least one more read, not an exact number: the event and the flush may each cause one.
  EXPECT_GE(run->data->reads, reads + 1);
  thread.Stop();
}

TEST_F(CaptureThread, FlushReadsWhatWaitsWithoutAnEvent) {
  thread.Start();
  std::unique_ptr<MScanStripe2D> stripe(Stripe(9));
  run->data->Push(9, Serialise(*stripe));
  // The lines read by the flush are in the sink when it returns, so no wait is needed before the
  // check.
  thread.Flush();
  EXPECT_EQ(sink.TriggerNumbers(), std::vector<LONG>{9});
  thread.Stop();
}

// A refused change must leave the old run in place and still heard. After a stop the change is
// accepted, and the receiver moves over to the new run.
TEST_F(CaptureThread, ARunCanBeSetOnlyWhileTheThreadIsStopped) {
  thread.Start();
  CComPtr<FakeCaptureRun> other = FakeCaptureRun::Create();
  EXPECT_EQ(Raised([&] { thread.SetCaptureRun(other); }),
            "MScanStripeCaptureThread.SetCaptureRun:ThreadRunning");
  AddLine(1, 1);
  ASSERT_TRUE(sink.WaitForCount(1)) << "the old run is still read";
  thread.Stop();
  thread.SetCaptureRun(other);
  thread.Start();
  AddLine(2, 2);  // the old run: no longer heard
  std::unique_ptr<MScanStripe2D> stripe(Stripe(3));
  other->AddLine(3, *stripe);
  // The sink's count runs on from the first part of the test: trigger 1 from the old run and 3
  // from the new one.
  ASSERT_TRUE(sink.WaitForCount(2));
  thread.Flush();
  EXPECT_EQ(sink.TriggerNumbers(), (std::vector<LONG>{1, 3}));
  thread.Stop();
  // Setting a null run is how the thread lets go of its run and ends the subscription.
  thread.SetCaptureRun(nullptr);
  EXPECT_TRUE(other->Sinks().empty()) << "the receiver left the run";
}

// Setting a run takes two steps that can fail, subscribing to its events and getting its captured
// data. A failure in either must leave the thread without a run, even when the other step would
// work.
TEST(MScanStripeCaptureThread, ARunThatCannotBeHeardOrReadIsRefused) {
  RecordingErrorHandler handler;
  StripeSink sink;
  MScanStripeCaptureThread thread(&sink, &handler);
  CComPtr<FakeCaptureRun> deaf = FakeCaptureRun::Create();
  deaf->offersEvents = false;
  MException error;
  try {
    thread.SetCaptureRun(deaf);
  } catch (const MException& e) {
    error = e;
  }
  EXPECT_EQ(Names(error).back(), "MScanStripeCaptureThread.SetCaptureRun:Advise");
  // The COM failure is kept as error 0, and the thread's own error, which names the failed step,
  // comes after it.
  EXPECT_EQ(error.GetError(0)->GetDynClass().GetName(), MString(_T("MErrorCom")));
  CComPtr<FakeCaptureRun> blind = FakeCaptureRun::Create();
  blind->capturedDataResult = E_ACCESSDENIED;
  EXPECT_EQ(Raised([&] { thread.SetCaptureRun(blind); }),
            "MScanStripeCaptureThread.SetCaptureRun:GetCapturedData");
  // Neither was kept: a flush reads nothing.
  thread.Start();
  std::unique_ptr<MScanStripe2D> stripe(Stripe(1));
  // Had the refused run been kept, the flush would read this line and the sink would not stay
  // empty.
  deaf->data->Push(1, Serialise(*stripe));
  thread.Flush();
  thread.Stop();
  EXPECT_EQ(sink.Count(), 0u);
  EXPECT_EQ(Raised([&] { MScanStripeCaptureThread(nullptr, &handler); }),
            "MScanStripeCaptureThread.MScanStripeCaptureThread:NoSink");
}

// Each case breaks a later step: the service's read, access to the byte array, then parsing. An
// error ends the reading thread, so every round has a handler, sink, run and thread of its own.
TEST_F(CaptureThread, ErrorsOfTheServiceAndOfItsBytesEndTheThread) {
  struct Case {
    const char* what;
    std::function<void(FakeCaptureRun&)> make;
    std::string error;
  } cases[] = {
      {"failed read", [](FakeCaptureRun& r) { r.data->readResult = E_UNEXPECTED; },
       "MScanStripeCaptureThread.ProcessNewStripes:GetScanLineSerialized"},
      {"line without bytes", [](FakeCaptureRun& r) { r.data->Push(3, {}, false); },
       "MScanStripeCaptureThread.ProcessNewStripes:GetArray"},
      {"bytes that are no stripe",
       [](FakeCaptureRun& r) {
         // These bytes can be locked, so the failure has to come from parsing them and not from
         // getting the array.
         r.data->Push(3, {20, 1, 2, 3});
       },
       "MScanStripeCaptureThread.ProcessNewStripes:Read"},
      {"a stripe cut short",
       [](FakeCaptureRun& r) {
         std::unique_ptr<MScanStripe2D> s(Stripe(3));
         std::vector<BYTE> bytes = Serialise(*s);
         // Half of a real stripe begins well and runs out part way, which must give an error and
         // no partly filled stripe in the sink.
         bytes.resize(bytes.size() / 2);
         r.data->Push(3, bytes);
       },
       "MScanStripeCaptureThread.ProcessNewStripes:Read"},
  };
  for (const Case& c : cases) {
    RecordingErrorHandler errors;
    StripeSink stripes;
    CComPtr<FakeCaptureRun> failing = FakeCaptureRun::Create();
    MScanStripeCaptureThread reader(&stripes, &errors);
    reader.SetCaptureRun(failing);
    reader.Start();
    c.make(*failing);
    failing->FireAccepted(3);
    // The error is raised on the reading thread, so the test waits for the handler to receive it.
    ASSERT_TRUE(errors.WaitForErrors(1)) << c.what;
    EXPECT_EQ(errors.Outer(), std::vector<std::string>{c.error}) << c.what;
    EXPECT_EQ(stripes.Count(), 0u) << c.what;
    reader.ForceStop();
  }
}

TEST_F(CaptureThread, ASinkErrorEndsTheThreadAndLeavesLaterLinesInTheService) {
  sink.raise = true;
  thread.Start();
  std::unique_ptr<MScanStripe2D> a(Stripe(1)), b(Stripe(2));
  run->data->Push(1, Serialise(*a));
  run->data->Push(2, Serialise(*b));
  run->FireAccepted(2);
  ASSERT_TRUE(handler.WaitForErrors(1));
  EXPECT_EQ(handler.Outer(), std::vector<std::string>{"StripeSink.Add:Refused"});
  EXPECT_EQ(run->data->Waiting(), 1u);
}

// The wait ends with 0 for a rejected line with reason 2, -1 for a stopped run and -2 when the
// time runs out without news. In the first two blocks the event comes before the wait and must be
// remembered.
TEST(MCaptureRunEventReceiver, WaitForEndTellsHowTheRunEnded) {
  {
    MCaptureRunEventReceiver receiver;
    receiver.OnScanlineRejectedChannel(5, 0, 4);  // off the grid: not the end
    receiver.OnScanlineRejectedChannel(6, 0, 2);
    EXPECT_EQ(receiver.WaitForEnd(), 0);
  }
  {
    MCaptureRunEventReceiver receiver;
    receiver.OnStopped();
    EXPECT_EQ(receiver.WaitForEnd(), -1);
  }
  {
    MCaptureRunEventReceiver receiver(50);
    receiver.OnScanlineAcceptedChannel(1, 0, 1);  // one line: the wait is renewed once
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(receiver.WaitForEnd(), -2);
    // One line that arrived before the wait renews it once, so 50 ms + 50 ms = 100 ms is the least
    // it can take.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
  }
  {
    // The lines span about 500 ms, longer than the 300 ms limit. Without a renewal for each line
    // the wait would give -2 before the final rejection arrives.
    MCaptureRunEventReceiver receiver(300);
    std::thread scanner([&] {
      for (LONG f = 0; f < 5; ++f) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        receiver.OnScanlineAcceptedChannel(f, 0, f + 1);
      }
      receiver.OnScanlineRejectedChannel(5, 0, 2);
    });
    EXPECT_EQ(receiver.WaitForEnd(), 0) << "lines every 100 ms keep a 300 ms wait alive";
    // The thread uses the receiver by reference, so it must end before the block does.
    scanner.join();
  }
}

// The run fires from a snapshot of its sinks without its lock: an event taken from the
// snapshot before the receiver unsubscribed and went still reaches a live sink.
TEST(MCaptureRunEventReceiver, AnEventUnderWayWhenTheReceiverGoesReachesALiveSink) {
  CComPtr<FakeCaptureRun> run = FakeCaptureRun::Create();
  std::vector<CComPtr<IUnknown>> underWay;
  {
    MCaptureRunEventReceiver receiver;
    ASSERT_EQ(receiver.Advise(run->Run()), S_OK);
    // The copied pointers hold references, so the sink object outlives the receiver that
    // subscribed it.
    underWay = run->Sinks();
    ASSERT_EQ(underWay.size(), 1u);
  }
  EXPECT_TRUE(run->Sinks().empty());
  CComPtr<IDispatch> sink;
  ASSERT_EQ(underWay[0]->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&sink)), S_OK);
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  // The sink must take the event and answer S_OK without reaching for the receiver, which no
  // longer exists.
  EXPECT_EQ(sink->Invoke(DISPID_OnStopped, IID_NULL, 0, DISPATCH_METHOD, &none, nullptr, nullptr,
                         nullptr),
            S_OK);
}

// The receiver's COM surface is the counted dispatch sink it subscribes: it answers the events'
// interface and IDispatch only, takes the events' 32-bit arguments reversed, and refuses a
// wrong count of arguments and an unknown event.
TEST(MCaptureRunEventReceiver, SubscribesACountedDispatchSinkOfTheRunsEvents) {
  MCaptureRunEventReceiver receiver;
  EXPECT_EQ(receiver.GetCookie(), MCaptureRunEventReceiver::kNotAdvised);
  CComPtr<FakeCaptureRun> run = FakeCaptureRun::Create();
  ASSERT_EQ(receiver.Advise(run->Run()), S_OK);
  EXPECT_NE(receiver.GetCookie(), MCaptureRunEventReceiver::kNotAdvised);
  ASSERT_EQ(run->Sinks().size(), 1u);
  CComPtr<IUnknown> subscribed = run->Sinks()[0];
  CComPtr<IDispatch> sink;
  EXPECT_EQ(subscribed->QueryInterface(DIID__DCoMCaptureRunEvents2, reinterpret_cast<void**>(&sink)),
            S_OK);
  // Emptied before its address is passed again, since CComPtr's & expects a pointer that holds
  // nothing.
  sink.Release();
  EXPECT_EQ(subscribed->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&sink)), S_OK);
  // A raw pointer will do here: a refused interface hands out no reference to release.
  void* object = nullptr;
  EXPECT_EQ(subscribed->QueryInterface(IID_DICaptureRunD, &object), E_NOINTERFACE);
  UINT count = 0;
  EXPECT_EQ(sink->GetTypeInfoCount(&count), E_NOTIMPL);

  run->FireRejected(3, 2);  // through Invoke, arguments reversed
  // The wait gives 0 only if the reason 2 is picked out of the reversed arguments correctly.
  EXPECT_EQ(receiver.WaitForEnd(), 0);
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  EXPECT_EQ(sink->Invoke(DISPID_OnScanlineAcceptedChannel, IID_NULL, 0, DISPATCH_METHOD, &none,
                         nullptr, nullptr, nullptr),
            DISP_E_BADPARAMCOUNT);
  EXPECT_EQ(sink->Invoke(9, IID_NULL, 0, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr),
            DISP_E_MEMBERNOTFOUND);
  // Unsubscribing must clear both sides: the receiver's cookie and the run's list of sinks.
  receiver.Unadvise();
  EXPECT_EQ(receiver.GetCookie(), MCaptureRunEventReceiver::kNotAdvised);
  EXPECT_TRUE(run->Sinks().empty());
}
