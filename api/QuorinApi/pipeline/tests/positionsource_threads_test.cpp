// The position source: runs, the conversion and check of each cycle, the ring of the newest
// 1000 records, delivery on the queue's thread, draining the queue, errors as COM error
// information.
#include <gtest/gtest.h>

#include <thread>

#include "api/QuorinApi/pipeline/ccompositionsource.h"
#include "api/QuorinApi/pipeline/tests/support/pipelinetesting.h"
#include "platform/com/comptr.h"

using namespace pipelinetest;

namespace {

class PositionSource : public testing::Test {
 protected:
  void SetUp() override {
    CComObject<CCoMPositionSource>* object = nullptr;
    // The new object starts without a counted reference, so it must be put into consumer at once.
    // The plain pointer source adds no reference and serves to call the native methods.
    ASSERT_EQ(CComObject<CCoMPositionSource>::CreateInstance(&object), S_OK);
    consumer = object;  // the reference that keeps it
    source = object;
  }
  // Kept out of SetUp so that a test can also try to start a source that has no sink or handler
  // yet.
  void Attach() {
    source->SetSink(&sink);
    source->SetThreadErrorHandler(&handler);
  }

  // Members are destroyed in reverse order, so consumer lets go of the source, and with it the
  // worker, while the handler and the sink still exist. Keep these two declared first.
  RecordingErrorHandler handler;
  RecordSink<MPositionInfo> sink;
  CComPtr<ILocaliserCycleConsumer> consumer;
  CCoMPositionSource* source = nullptr;
};

// Both ends are included: Range(1, 3) gives 1, 2, 3. The result is empty when first is greater
// than last.
std::vector<LONG> Range(LONG first, LONG last) {
  std::vector<LONG> v;
  for (LONG i = first; i <= last; ++i) v.push_back(i);
  return v;
}

}  // namespace

TEST_F(PositionSource, CyclesOutsideARunAreDroppedWithSFalse) {
  Attach();
  EXPECT_EQ(consumer->AddCycle(Cycle(1)), S_FALSE);
  ASSERT_EQ(consumer->SignalStartAdding(), S_OK);
  EXPECT_EQ(consumer->AddCycle(Cycle(2)), S_OK);
  ASSERT_EQ(consumer->SignalFinishAdding(), S_OK);
  EXPECT_EQ(consumer->AddCycle(Cycle(3)), S_FALSE);
  EXPECT_EQ(consumer->SignalFinishAdding(), S_OK) << "a finish without a run does nothing";
  // The sink can be read without further waiting because SignalFinishAdding returns after the
  // delivery.
  EXPECT_EQ(sink.Indices(), std::vector<LONG>{2});
}

TEST_F(PositionSource, StartNeedsASinkAndAHandler) {
  // The sink is checked before the handler. With both missing the error names the sink, and the
  // handler is reported once a sink is set.
  EXPECT_EQ(consumer->SignalStartAdding(), E_FAIL);
  GUID iid{};
  EXPECT_EQ(TakeErrorInfoChain(&iid),
            std::vector<std::string>{"CCoMPositionSource.SignalStartAdding:NoSink"});
  EXPECT_TRUE(iid == IID_ILocaliserCycleConsumer);
  source->SetSink(&sink);
  EXPECT_EQ(consumer->SignalStartAdding(), E_FAIL);
  EXPECT_EQ(TakeErrorInfoChain(),
            std::vector<std::string>{"CCoMPositionSource.SignalStartAdding:NoErrorHandler"});
  EXPECT_EQ(consumer->AddCycle(Cycle(1)), S_FALSE) << "no run was opened";
}

TEST_F(PositionSource, ARecordCarriesTheIndexTheValidFlagAndTheMountPose) {
  Attach();
  ASSERT_EQ(consumer->SignalStartAdding(), S_OK);
  LocaliserCycle cycle = Cycle(7, Pose(10.0, 20.0, 30.0, 0.5, 0x10000003));
  ASSERT_EQ(consumer->AddCycle(cycle), S_OK);
  ASSERT_EQ(consumer->SignalFinishAdding(), S_OK);
  ASSERT_EQ(sink.Count(), 1u);
  const MPositionInfo r = sink.Records()[0];
  EXPECT_EQ(r.Index, 7);
  EXPECT_TRUE(r.Okay);
  EXPECT_EQ(r.MachineLocationStatus, 0x10000003u);
  const Item6D& m = cycle.mountPose;
  // The axes become the columns of the rotation and the position becomes the fourth column.
  // Copying the axes into rows would give the inverse rotation.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(r.MachineLocation(i, 0), m.axisX[i]);
    EXPECT_EQ(r.MachineLocation(i, 1), m.axisY[i]);
    EXPECT_EQ(r.MachineLocation(i, 2), m.axisZ[i]);
    EXPECT_EQ(r.MachineLocation(i, 3), m.position[i]);
  }
  for (int c = 0; c < 4; ++c) EXPECT_EQ(r.MachineLocation(3, c), c == 3 ? 1.0 : 0.0);
  EXPECT_EQ(r.DerivativesStatus, StatusNoData) << "no derivatives";
  EXPECT_EQ(r.Attitude.GetSize(), 0);
}

TEST_F(PositionSource, AScaledPoseIsRefusedOnlyWhenItsStatusIsValid) {
  // The pose is checked when the status is valid, which includes warnings (0x1...). With the other
  // two statuses the pose carries no claim to be right, so the scaled axes pass.
  struct Case {
    ULONG status;
    HRESULT expected;
  } cases[] = {{0x00000000, E_FAIL}, {0x10000000, E_FAIL}, {0x20000000, S_OK}, {0xF0000000, S_OK}};
  Attach();
  ASSERT_EQ(consumer->SignalStartAdding(), S_OK);
  LONG index = 0;
  std::vector<LONG> queued;
  for (const Case& c : cases) {
    Item6D pose = Pose(1.0, 2.0, 3.0, 0.0, c.status);
    for (int i = 0; i < 3; ++i) {
      // Scaling leaves the axes perpendicular but makes them 1.01 long, so the unit length is what
      // the check must catch.
      pose.axisX[i] *= 1.01;
      pose.axisY[i] *= 1.01;
      pose.axisZ[i] *= 1.01;
    }
    // Refused cycles use up a number too, so the sink must end up with 3 and 4. This also shows
    // that a refusal does not end the run.
    ++index;
    EXPECT_EQ(consumer->AddCycle(Cycle(index, pose)), c.expected) << std::hex << c.status;
    if (c.expected == E_FAIL) {
      EXPECT_EQ(TakeErrorInfoChain(),
                std::vector<std::string>{"CCoMPositionSource.AddCycle:NotOrthonormal"});
    } else {
      queued.push_back(index);
    }
  }
  ASSERT_EQ(consumer->SignalFinishAdding(), S_OK);
  EXPECT_EQ(sink.Indices(), queued);
}

TEST_F(PositionSource, ASlowSinkLosesTheOldestBeyondTheRing) {
  Attach();
  ASSERT_EQ(consumer->SignalStartAdding(), S_OK);
  // The gate is closed before the first cycle, so record 1 is already out of the ring when the
  // worker stops in the sink. The 1001 records from 2 to 1002 then exceed the 1000 places by one.
  sink.gate.Close();
  ASSERT_EQ(consumer->AddCycle(Cycle(1)), S_OK);
  ASSERT_TRUE(sink.gate.WaitUntilHeld()) << "the worker holds record 1 in the sink";
  for (LONG i = 2; i <= 1002; ++i) ASSERT_EQ(consumer->AddCycle(Cycle(i)), S_OK) << i;
  sink.gate.Open();
  ASSERT_EQ(consumer->SignalFinishAdding(), S_OK);
  std::vector<LONG> expected{1};
  for (LONG i : Range(3, 1002)) expected.push_back(i);
  EXPECT_EQ(sink.Indices(), expected) << "record 2 made room for 1002; the rest in order";
}

TEST_F(PositionSource, FinishReturnsOnceEveryRecordIsDelivered) {
  Attach();
  ASSERT_EQ(consumer->SignalStartAdding(), S_OK);
  sink.gate.Close();
  for (LONG i = 1; i <= 20; ++i) ASSERT_EQ(consumer->AddCycle(Cycle(i)), S_OK);
  ASSERT_TRUE(sink.gate.WaitUntilHeld());
  // The gate opens from another thread because SignalFinishAdding blocks this one. The delay gives
  // the finish time to begin while the sink is still held.
  std::thread opener([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    sink.gate.Open();
  });
  ASSERT_EQ(consumer->SignalFinishAdding(), S_OK);
  EXPECT_EQ(sink.Indices(), Range(1, 20));
  opener.join();
  // The sink must be called on the queue's worker and not on the thread that adds cycles.
  for (auto id : sink.Threads()) EXPECT_NE(id, std::this_thread::get_id());
}

TEST_F(PositionSource, DrainDeliversWhatIsQueuedAndTheRunGoesOn) {
  Attach();
  source->Drain();  // without a run: nothing
  ASSERT_EQ(consumer->SignalStartAdding(), S_OK);
  sink.gate.Close();
  for (LONG i = 1; i <= 5; ++i) ASSERT_EQ(consumer->AddCycle(Cycle(i)), S_OK);
  ASSERT_TRUE(sink.gate.WaitUntilHeld());
  std::thread opener([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    sink.gate.Open();
  });
  // Drain waits as a finish does, but leaves the run open, as the sixth cycle shows.
  source->Drain();
  EXPECT_EQ(sink.Indices(), Range(1, 5));
  opener.join();
  EXPECT_EQ(consumer->AddCycle(Cycle(6)), S_OK) << "the run is still open";
  ASSERT_EQ(consumer->SignalFinishAdding(), S_OK);
  EXPECT_EQ(sink.Indices(), Range(1, 6));
}

TEST_F(PositionSource, SinkAndHandlerChangeOnlyBetweenRuns) {
  Attach();
  ASSERT_EQ(consumer->SignalStartAdding(), S_OK);
  ASSERT_EQ(consumer->SignalStartAdding(), S_OK) << "a second start changes nothing";
  RecordSink<MPositionInfo> other;
  EXPECT_EQ(Raised([&] { source->SetSink(&other); }), "CCoMPositionSource.SetSink:Running");
  EXPECT_EQ(Raised([&] { source->SetThreadErrorHandler(&handler); }),
            "CCoMPositionSource.SetThreadErrorHandler:Running");
  ASSERT_EQ(consumer->AddCycle(Cycle(1)), S_OK);
  ASSERT_EQ(consumer->SignalFinishAdding(), S_OK);
  // After the finish the sink may be exchanged. Record 2 reaching just the new sink shows that the
  // old one was replaced and not added to.
  source->SetSink(&other);
  ASSERT_EQ(consumer->SignalStartAdding(), S_OK);
  ASSERT_EQ(consumer->AddCycle(Cycle(2)), S_OK);
  ASSERT_EQ(consumer->SignalFinishAdding(), S_OK);
  EXPECT_EQ(sink.Indices(), std::vector<LONG>{1});
  EXPECT_EQ(other.Indices(), std::vector<LONG>{2});
}

TEST_F(PositionSource, ASinkErrorGoesToTheHandlerAndFailsTheFinish) {
  Attach();
  sink.raise = true;
  ASSERT_EQ(consumer->SignalStartAdding(), S_OK);
  ASSERT_EQ(consumer->AddCycle(Cycle(1)), S_OK);
  // The test waits for the handler because the error arises on the worker's thread. From then on
  // nobody empties the ring.
  ASSERT_TRUE(handler.WaitForErrors(1));
  EXPECT_EQ(handler.Outer(), std::vector<std::string>{"RecordSink.Add:Refused"});
  EXPECT_EQ(consumer->AddCycle(Cycle(2)), S_OK) << "cycles still enter the ring";
  EXPECT_EQ(Raised([&] { source->Drain(); }), "MEngineThread.Flush:ThreadExitedUnexpectedly");
  // Finish cannot deliver record 2, so it fails and passes the queue's error on as COM error
  // information. The run is not closed: the next cycle gets S_OK and not S_FALSE.
  EXPECT_EQ(consumer->SignalFinishAdding(), E_FAIL);
  EXPECT_EQ(TakeErrorInfoChain().back(), "MEngineThread.Flush:ThreadExitedUnexpectedly");
  EXPECT_EQ(consumer->AddCycle(Cycle(3)), S_OK) << "the broken queue stays";
}

TEST_F(PositionSource, ReleaseDuringARunDoesNotDeliverTheRest) {
  Attach();
  ASSERT_EQ(consumer->SignalStartAdding(), S_OK);
  sink.gate.Close();
  ASSERT_EQ(consumer->AddCycle(Cycle(1)), S_OK);
  ASSERT_TRUE(sink.gate.WaitUntilHeld());
  for (LONG i = 2; i <= 5; ++i) ASSERT_EQ(consumer->AddCycle(Cycle(i)), S_OK);
  std::thread opener([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    sink.gate.Open();
  });
  // source is a borrowed pointer and would dangle after the release below, so it is cleared first.
  source = nullptr;
  consumer.Release();  // the last reference: the queue is stopped while record 1 is held
  opener.join();
  // Stopping waits for the sink call in progress, so record 1 arrives. Records 2 to 5 were still
  // in the ring and are dropped. The 100 ms delay is there so that the stop is requested before
  // the gate opens.
  EXPECT_EQ(sink.Indices(), std::vector<LONG>{1});
}

TEST_F(PositionSource, ErrorInformationAndNativePointer) {
  CComPtr<ISupportErrorInfo> support;
  ASSERT_EQ(consumer->QueryInterface(IID_ISupportErrorInfo, reinterpret_cast<void**>(&support)),
            S_OK);
  EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_ILocaliserCycleConsumer), S_OK);
  EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IGetPointer), S_FALSE);
  CComPtr<IGetPointer> pointer;
  ASSERT_EQ(consumer->QueryInterface(IID_IGetPointer, reinterpret_cast<void**>(&pointer)), S_OK);
  EXPECT_EQ(pointer->GetPointer(nullptr), E_POINTER);
  void* native = nullptr;
  ASSERT_EQ(pointer->GetPointer(&native), S_OK);
  // The cast from void* is valid only if GetPointer stored the address as a CCoMPositionSource*.
  // The address of one of its interfaces can differ from that of the object.
  EXPECT_EQ(static_cast<CCoMPositionSource*>(native), source);
}
