// A localiser driver of the driver framework (the test localiser, created through the registry)
// pushing its cycles into the pipeline's consumers: the position source of scanning and the
// sampling tool of tactile measurement with its trigger thread.
#include <gtest/gtest.h>

#include "api/QuorinApi/pipeline/ccomcycleconsumersamplingtool.h"
#include "api/QuorinApi/pipeline/ccompositionsource.h"
#include "api/QuorinApi/pipeline/mtactiletriggerthread.h"
#include "api/QuorinApi/pipeline/tests/support/pipelinetesting.h"
#include "framework/driverfw/tests/support/eventsink.h"
#include "framework/driverfw/tests/support/fakeclient.h"
#include "platform/com/objbase.h"
#include "platform/oleaut/ccombstr.h"
#include "platform/resources/module.h"
#include "simulators/testlocaliser/testlocaliser.h"

using namespace pipelinetest;

namespace {

// Holds one driver per test, seen through two interfaces: control, as an application uses it, and
// script, through which the test feeds cycles in. A test first sets up its consumer and then calls
// Initialise.
class Driver : public testing::Test {
 protected:
  // Runs once before the tests of the suite. CoCreateInstance finds the driver through its
  // registration, so the module has to register itself before the first SetUp.
  static void SetUpTestSuite() {
    HMODULE module = LoadLibraryA(QUORIN_TEST_LOCALISER);
    ASSERT_NE(module, nullptr);
    auto reg = reinterpret_cast<HRESULT (*)()>(GetProcAddress(module, "DllRegisterServer"));
    ASSERT_NE(reg, nullptr);
    ASSERT_EQ(reg(), S_OK);
  }
  void SetUp() override {
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    ASSERT_EQ(CoCreateInstance(CLSID_TestLocaliser, nullptr, CLSCTX_ALL,
                               IID_ILocaliserDriverControl, reinterpret_cast<void**>(&control)),
              S_OK);
    ASSERT_EQ(control.QueryInterface(&script), S_OK);
    // The sink is connected before Connect is called, so events raised from the connection onwards
    // are not missed.
    events = drivertest::EventSink::Create();
    ASSERT_NE(events->Advise(control), 0u);
    ASSERT_EQ(control->Connect(CComBSTR(u"<TestConnection/>")), S_OK);
  }
  // The interface pointers are released by hand because the members are destroyed only after
  // TearDown, which would be after CoUninitialize.
  void TearDown() override {
    control->Disable();
    control->Disconnect();
    events.Release();
    script.Release();
    control.Release();
    CoUninitialize();
  }
  // The driver measures into consumer.
  void Initialise(ILocaliserCycleConsumer* consumer) {
    // The driver learns of its consumer only through these parameters, so the consumer has to be
    // ready to take cycles before this call.
    CComPtr<drivertest::FakeTriggerProperties> properties =
        drivertest::FakeTriggerProperties::Create();
    CComPtr<drivertest::FakeTriggerParameters> parameters =
        drivertest::FakeTriggerParameters::Create(consumer, 100.0);
    ASSERT_EQ(control->Initialise(CComBSTR(u"<TestMeasurement/>"), properties, parameters), S_OK);
  }

  CComPtr<ILocaliserDriverControl> control;
  CComPtr<ITestLocaliserControl> script;
  CComPtr<drivertest::EventSink> events;
};

}  // namespace

TEST_F(Driver, ThePositionSourceReceivesEveryCycleOfARun) {
  RecordingErrorHandler handler;
  RecordSink<MPositionInfo> sink;
  CComObject<CCoMPositionSource>* object = nullptr;
  ASSERT_EQ(CComObject<CCoMPositionSource>::CreateInstance(&object), S_OK);
  // CreateInstance returns an object without a reference; this pointer takes the first one and
  // keeps it alive, while object is only used for the calls outside the interface.
  CComPtr<ILocaliserCycleConsumer> consumer(object);
  object->SetSink(&sink);
  object->SetThreadErrorHandler(&handler);
  Initialise(consumer);

  std::vector<LocaliserCycle> cycles;
  // The pose changes from cycle to cycle, so a record that carried the pose of another cycle would
  // fail the comparison below.
  for (LONG i = 1; i <= 300; ++i) cycles.push_back(Cycle(i, Pose(i, 2.0 * i, 0.0, 0.01 * i)));
  ASSERT_EQ(script->SignalStartAdding(), S_OK);
  ASSERT_EQ(script->AddCycles(static_cast<ULONG>(cycles.size()), cycles.data()), S_OK);
  ASSERT_EQ(script->SignalFinishAdding(), S_OK);
  // The cycles are not assumed to have arrived when AddCycles returns, so the records are read
  // only after this wait.
  ASSERT_EQ(script->WaitUntilDelivered(kBound), S_OK);
  const std::vector<MPositionInfo> records = sink.Records();
  ASSERT_EQ(records.size(), cycles.size()) << "the finish delivered every record";
  for (size_t i = 0; i < records.size(); ++i) {
    ASSERT_EQ(records[i].Index, cycles[i].index);
    ASSERT_EQ(records[i].MachineLocation(1, 3), cycles[i].mountPose.position[1]);
  }
  EXPECT_TRUE(handler.Errors().empty());
}

TEST_F(Driver, ARefusedCycleReachesTheDriverAsItsErrorChain) {
  RecordingErrorHandler handler;
  RecordSink<MPositionInfo> sink;
  CComObject<CCoMPositionSource>* object = nullptr;
  ASSERT_EQ(CComObject<CCoMPositionSource>::CreateInstance(&object), S_OK);
  CComPtr<ILocaliserCycleConsumer> consumer(object);
  object->SetSink(&sink);
  object->SetThreadErrorHandler(&handler);
  Initialise(consumer);

  LocaliserCycle scaled = Cycle(1);
  // Stretches one axis of an otherwise usable pose, so its axes are no longer orthonormal and the
  // source refuses the cycle.
  scaled.mountPose.axisX[0] = 2.0;
  ASSERT_EQ(script->SignalStartAdding(), S_OK);
  ASSERT_EQ(script->AddCycles(1, &scaled), S_OK);
  // AddCycles still returns S_OK, as the refusal comes later as an error event. The test therefore
  // has to wait for the event before it looks at the text.
  ASSERT_TRUE(events->WaitFor(DISPID_OnError, 1));
  EXPECT_NE(events->Events(DISPID_OnError)[0].texts[1].find(
                u"CCoMPositionSource.AddCycle:NotOrthonormal"),
            std::u16string::npos)
      << "the driver got the chain through the COM error information";
}

TEST_F(Driver, TheTriggerThreadForwardsABurstOfProbingCycles) {
  CComPtr<ILocaliserCycleConsumer> consumer;
  // Create hands over a reference that already counts, so it is attached; an assignment would add
  // a second one.
  consumer.Attach(CCoMCycleConsumerSamplingTool::Create());
  CComPtr<IGetPointer> pointer;
  ASSERT_EQ(consumer.QueryInterface(&pointer), S_OK);
  // The trigger thread needs the C++ object behind the interface. GetPointer returns it untyped,
  // and the cast below must name the class that Create made.
  void* native = nullptr;
  ASSERT_EQ(pointer->GetPointer(&native), S_OK);
  RecordingErrorHandler handler;
  RecordSink<MPositionInfoTactile> sink;
  // The thread gets plain pointers. The consumer, sink and handler are declared before it and so
  // are destroyed after it.
  MTactileTriggerThread thread(static_cast<CCoMCycleConsumerSamplingTool*>(native), &sink,
                               &handler);
  // Started before the driver is initialised, so the thread is already there when the first cycle
  // comes.
  thread.Start();
  Initialise(consumer);

  std::vector<LocaliserCycle> cycles;
  for (LONG i = 1; i <= 100; ++i) cycles.push_back(Cycle(i));
  ASSERT_EQ(script->SignalStartAdding(), S_OK);
  ASSERT_EQ(script->AddCycles(static_cast<ULONG>(cycles.size()), cycles.data()), S_OK);
  ASSERT_EQ(script->SignalFinishAdding(), S_OK);
  ASSERT_EQ(script->WaitUntilDelivered(kBound), S_OK);
  // Delivered means that the consumer has the cycles, not that the thread has passed them on.
  // Flush brings the rest to the sink before Stop ends the thread.
  thread.Flush();
  thread.Stop();
  std::vector<LONG> expected;
  for (const LocaliserCycle& c : cycles) expected.push_back(c.index);
  // Compares the whole list, so a lost, repeated or reordered cycle fails the test.
  EXPECT_EQ(sink.Indices(), expected);
  EXPECT_EQ(sink.Records()[4].GetProbeTransform()(0, 3), 1.0);
}
