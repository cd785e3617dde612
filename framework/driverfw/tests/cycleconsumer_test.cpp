// The sample record and the cycle consumer wrapper over the API's ILocaliserCycleConsumer.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "framework/core/mexception.h"
#include "framework/core/tests/support/testtext.h"
#include "framework/driverfw/mcycleconsumersamplingtoolwrapper.h"
#include "framework/driverfw/tests/support/fakeclient.h"

namespace {

using drivertest::FakeConsumer;
using testtext::Utf8;

// True only when all twelve coordinates are NaN and the status is the no-data value. NaN compares
// unequal even to itself, hence isnan.
bool IsNoPose(const Item6D& pose) {
  const double* values[] = {pose.axisX, pose.axisY, pose.axisZ, pose.position};
  for (const double* v : values) {
    for (int i = 0; i < 3; ++i) {
      if (!std::isnan(v[i])) return false;
    }
  }
  return pose.status == 0xF00FFFFFu;
}

// The names in chain order: index 0 is the underlying error, and the last is the one added nearest
// to the caller.
std::vector<std::string> Names(const MException& chain) {
  std::vector<std::string> names;
  for (int i = 0; i < chain.GetCount(); ++i) names.push_back(Utf8(chain.GetError(i)->GetName()));
  return names;
}

// A wrapper over consumer (one reference handed over, as the drivers do).
std::unique_ptr<MCycleConsumerSamplingToolWrapper> Wrap(IUnknown* consumer) {
  // The wrapper takes over this reference and releases it, also when its constructor throws; the
  // caller's own reference is untouched.
  consumer->AddRef();
  return std::make_unique<MCycleConsumerSamplingToolWrapper>(consumer);
}

// A new sample must be recognisable as empty in each part, so that a field nobody filled is not
// taken for a measured zero.
TEST(CycleSamplingTool, DefaultHasNoData) {
  MCycleSamplingTool sample;
  EXPECT_EQ(sample.index, 0);
  EXPECT_TRUE(IsNoPose(sample.toolPose));
  EXPECT_TRUE(IsNoPose(sample.mountPose));
  EXPECT_TRUE(std::isnan(sample.toolTipRadius.value));
  EXPECT_EQ(sample.toolTipRadius.status, 0xF00FFFFFu);
  for (const Item1D& item : sample.items) EXPECT_EQ(item.status, 0xF00FFFFFu);
}

TEST(CycleConsumerWrapper, PassesEachCallStraightOn) {
  CComPtr<FakeConsumer> consumer = FakeConsumer::Create();
  auto wrapper = Wrap(consumer);
  wrapper->OnMeasurementStart();
  MCycleSamplingTool sample;
  // Each field set here gets its own value, so a mix-up between tool pose, mount pose and radius
  // would show in the cycles received.
  sample.index = 41;
  sample.toolPose.position[2] = 3.5;
  sample.toolPose.status = 0;
  sample.mountPose.axisX[0] = 1.0;
  sample.mountPose.status = 0x10000000u;
  sample.toolTipRadius = Item1D{1.5, 0};
  sample.items[0] = Item1D{9.0, 0};
  wrapper->OnCycleSamplingTool(sample);
  // Sent second to show that nothing of the first sample is carried over into the next cycle.
  wrapper->OnCycleSamplingTool(MCycleSamplingTool());
  wrapper->ProgressiveSamplingManifoldPush();
  wrapper->ProgressiveSamplingManifoldPop();
  wrapper->OnMeasurementEnd();
  EXPECT_EQ(consumer->Starts(), 1);
  EXPECT_EQ(consumer->Finishes(), 1);
  const std::vector<LocaliserCycle> cycles = consumer->Cycles();
  // An assertion, because the lines below index both cycles.
  ASSERT_EQ(cycles.size(), 2u);
  EXPECT_EQ(cycles[0].index, 41);
  EXPECT_EQ(cycles[0].toolPose.position[2], 3.5);
  EXPECT_EQ(cycles[0].mountPose.axisX[0], 1.0);
  EXPECT_EQ(cycles[0].mountPose.status, 0x10000000u);
  EXPECT_EQ(cycles[0].toolTipRadius.value, 1.5);
  EXPECT_TRUE(IsNoPose(cycles[1].toolPose)) << "a default sample reaches the client as no data";
  EXPECT_TRUE(IsNoPose(cycles[1].mountPose));
  EXPECT_EQ(cycles[1].toolTipRadius.status, 0xF00FFFFFu);
}

TEST(CycleConsumerWrapper, ReleasesTheClientWhenDeleted) {
  CComPtr<FakeConsumer> consumer = FakeConsumer::Create();
  auto wrapper = Wrap(consumer);
  wrapper.reset();
  // AddRef returns the new count: the test's one reference plus this one makes 2. A reference kept
  // by the wrapper would make it 3. The Release below restores the count.
  EXPECT_EQ(consumer.p->AddRef(), 2u) << "only the test's reference is left";
  consumer.p->Release();
}

TEST(CycleConsumerWrapper, FailedClientCallsRaiseNamedErrors) {
  CComPtr<FakeConsumer> consumer = FakeConsumer::Create();
  auto wrapper = Wrap(consumer);
  // Set after the wrapper is built, so that only the calls in the table fail.
  consumer->result = E_ABORT;
  struct Case {
    std::function<void()> call;
    const char* name;
  } cases[] = {
      {[&] { wrapper->OnMeasurementStart(); },
       "MCycleConsumerSamplingToolWrapper.OnMeasurementStart:SignalStartAdding"},
      {[&] { wrapper->OnCycleSamplingTool(MCycleSamplingTool()); },
       "MCycleConsumerSamplingToolWrapper.OnCycleSamplingTool:AddCycle"},
      {[&] { wrapper->OnMeasurementEnd(); },
       "MCycleConsumerSamplingToolWrapper.OnMeasurementEnd:SignalFinishAdding"},
  };
  // Each failure must give a chain of two: the error holding the client's result, then the one
  // naming the method and the client call. E_ABORT is 0x80004004, which appears as the text
  // "80004004h".
  for (const Case& c : cases) {
    try {
      c.call();
      ADD_FAILURE() << c.name << ": no error";
    } catch (const MException& error) {
      const std::vector<std::string> names = Names(error);
      ASSERT_EQ(names.size(), 2u);
      EXPECT_EQ(names.back(), c.name);
      EXPECT_EQ(Utf8(error.GetError(0)->GetParameters().at(testtext::T("hresult"))), "80004004h");
    }
  }
}

TEST(CycleConsumerWrapper, RefusesNullAndObjectsThatAreNoConsumer) {
  try {
    MCycleConsumerSamplingToolWrapper wrapper(nullptr);
    ADD_FAILURE() << "no error";
  } catch (const MException& error) {
    // A null argument is refused before any client call, so the chain holds this single error.
    EXPECT_EQ(Names(error),
              std::vector<std::string>{
                  "MCycleConsumerSamplingToolWrapper.MCycleConsumerSamplingToolWrapper:"
                  "ArgumentNull"});
  }
  // A valid COM object without the consumer interface: the constructor gets past the null check
  // and fails at the interface query.
  CComPtr<drivertest::FakeTriggerProperties> other = drivertest::FakeTriggerProperties::Create();
  try {
    Wrap(other);
    ADD_FAILURE() << "no error";
  } catch (const MException& error) {
    EXPECT_EQ(Names(error).back(),
              "MCycleConsumerSamplingToolWrapper.MCycleConsumerSamplingToolWrapper:"
              "QueryCycleConsumer");
  }
  // The count is 2 only if the failed constructor gave back the reference that Wrap added; a leak
  // would give 3.
  EXPECT_EQ(other.p->AddRef(), 2u) << "the handed-over reference was released";
  other.p->Release();
}

}  // namespace
