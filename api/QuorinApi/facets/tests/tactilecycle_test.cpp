// The tactile cycle object: the poses, radius and attitude values of the record it was filled
// with, the size protocol of the attitude accessor and its interface set.
#include <gtest/gtest.h>

#include "api/QuorinApi/facets/ccomcyclehandheldtactile.h"
#include "api/QuorinApi/facets/mhandheldtactilecyclecreator.h"
#include "api/QuorinApi/pipeline/tests/support/pipelinetesting.h"
#include "api/QuorinApi/pipeline/localiseritems.h"

using namespace pipelinetest;

namespace {

// Makes tactile cycle objects the way a pipeline would and reads them back through their COM
// interface. MakeCycle turns a localiser cycle into a position record, sends it through the
// creator and takes the resulting cycle from a collecting sink. The tests then compare the values,
// return codes and untouched output parameters of that cycle with what went into the record.
class CycleSink : public MPipeline::ISink<CComPtr<ICycleTactile>> {
 public:
  void Add(const CComPtr<ICycleTactile>& cycle) override { cycles.push_back(cycle); }
  std::vector<CComPtr<ICycleTactile>> cycles;
};

// A cycle made by the creator from a localiser cycle with the given number of attitude values.
CComPtr<ICycleTactile> MakeCycle(const LocaliserCycle& localiser, int attitudeCount) {
  MPositionInfoTactile record;
  MakeTactilePosition(localiser.mountPose, localiser.toolPose, localiser.toolTipRadius, record);
  record.Index = localiser.index;
  record.Attitude.SetSize(attitudeCount);
  for (int i = 0; i < attitudeCount; ++i) {
    // The values differ by index, 0, 0.5, 1.0 and so on, so a shifted or repeated element shows.
    record.Attitude[i].Value = 0.5 * i;
    record.Attitude[i].Status = static_cast<DWORD>(i);
  }
  // The sink is declared before the creator that points to it, so it is destroyed after it.
  CycleSink sink;
  MHandheldTactileCycleCreator creator;
  creator.SetSink(&sink);
  creator.Add(record);
  // ASSERT cannot be used in a function that returns a value. A missing cycle therefore becomes a
  // null pointer, which the callers assert on.
  EXPECT_EQ(sink.cycles.size(), 1u);
  return sink.cycles.empty() ? nullptr : sink.cycles[0];
}

void ExpectPose(const CycleItem6D& item, const Item6D& pose) {
  // Exact comparison of floating-point values is right here, because the poses are to be handed
  // through and not recalculated.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(item.axisX[i], pose.axisX[i]);
    EXPECT_EQ(item.axisY[i], pose.axisY[i]);
    EXPECT_EQ(item.axisZ[i], pose.axisZ[i]);
    EXPECT_EQ(item.position[i], pose.position[i]);
  }
  EXPECT_EQ(item.status, pose.status);
}

}  // namespace

TEST(TactileCycle, GivesBackExactlyThePosesOfTheLocaliserCycle) {
  LocaliserCycle localiser = Cycle(42, Pose(10.0, -2.5, 7.0, 0.3, 0x10000001));
  // Tool and mount differ in position, angle and status, so mixing up the two poses cannot go
  // unnoticed.
  localiser.toolPose = Pose(0.25, 0.5, 120.0, -1.1, 0x00000002);
  localiser.toolTipRadius = Item1D{1.25, 0x00000003};
  CComPtr<ICycleTactile> cycle = MakeCycle(localiser, 0);
  ASSERT_TRUE(cycle);
  ULONG number = 0;
  ASSERT_EQ(cycle->GetCycleNumber(&number), S_OK);
  EXPECT_EQ(number, 42u);
  CycleItem6D mount{}, tip{};
  ASSERT_EQ(cycle->GetMountPose(&mount), S_OK);
  ExpectPose(mount, localiser.mountPose);
  ASSERT_EQ(cycle->GetProbeTipPose(&tip), S_OK);
  ExpectPose(tip, localiser.toolPose);
  CycleItem1D radius{};
  ASSERT_EQ(cycle->GetProbeTipRadius(&radius), S_OK);
  EXPECT_EQ(radius.value, 1.25);
  EXPECT_EQ(radius.status, 0x00000003u);
}

TEST(TactileCycle, AttitudeFollowsTheSizeProtocol) {
  // In the second case there is room for 2 values but 3 exist: the call fails, still reports 3 as
  // required, and leaves the length and the array as they were.
  const struct {
    int count;
    ULONG size;
    HRESULT result;
    ULONG length;  // ~0u: not written
  } cases[] = {
      {0, 0, S_OK, 0}, {3, 2, E_INVALIDARG, ~0u}, {3, 3, S_OK, 3}, {3, 10, S_OK, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "count " << c.count << ", size " << c.size);
    CComPtr<ICycleTactile> cycle = MakeCycle(Cycle(1), c.count);
    ASSERT_TRUE(cycle);
    CycleItem1D values[10];
    // The filler marks elements that were not written. With size 10 and 3 values, elements 3 to 9
    // must still hold -1.0.
    for (auto& v : values) v = CycleItem1D{-1.0, 0xFFFFFFFF};
    ULONG length = ~0u, required = ~0u;
    EXPECT_EQ(cycle->GetAttitude(c.size, &length, values, &required), c.result);
    EXPECT_EQ(required, static_cast<ULONG>(c.count));
    EXPECT_EQ(length, c.length);
    const int written = c.result == S_OK ? c.count : 0;
    for (int i = 0; i < 10; ++i) {
      EXPECT_EQ(values[i].value, i < written ? 0.5 * i : -1.0) << i;
    }
  }
}

TEST(TactileCycle, NullOutParametersWriteNothing) {
  CComPtr<ICycleTactile> cycle = MakeCycle(Cycle(1), 2);
  ASSERT_TRUE(cycle);
  ULONG required = ~0u;
  CycleItem1D values[2];
  EXPECT_EQ(cycle->GetAttitude(2, nullptr, values, &required), E_POINTER);
  // The call is refused before anything is written, even though this pointer was valid.
  EXPECT_EQ(required, ~0u);
  ULONG length = 0;
  EXPECT_EQ(cycle->GetAttitude(2, &length, nullptr, &required), E_POINTER);
  EXPECT_EQ(length, 0u) << "a null array with values to write is refused";
  // The required size is optional, unlike the length.
  EXPECT_EQ(cycle->GetAttitude(2, &length, values, nullptr), S_OK);
  EXPECT_EQ(length, 2u);
  EXPECT_EQ(cycle->GetCycleNumber(nullptr), E_POINTER);
  EXPECT_EQ(cycle->GetMountPose(nullptr), E_POINTER);
  EXPECT_EQ(cycle->GetProbeTipPose(nullptr), E_POINTER);
  EXPECT_EQ(cycle->GetProbeTipRadius(nullptr), E_POINTER);
}

TEST(TactileCycle, AnswersOnlyItsCycleInterfaces) {
  CComPtr<ICycleTactile> cycle = MakeCycle(Cycle(1), 0);
  ASSERT_TRUE(cycle);
  CComPtr<IUnknown> unknown;
  EXPECT_EQ(cycle->QueryInterface(IID_ICycle, reinterpret_cast<void**>(&unknown)), S_OK);
  // The pointer is emptied before it is used as an output again; overwriting it would leak the
  // reference it holds.
  unknown.Release();
  EXPECT_EQ(cycle->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
  unknown.Release();
  EXPECT_EQ(cycle->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&unknown)),
            E_NOINTERFACE);
  // A refused query must leave the output pointer null, as COM demands.
  EXPECT_FALSE(unknown);
}
