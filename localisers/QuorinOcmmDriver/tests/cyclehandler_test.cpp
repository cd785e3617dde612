// The cycle handlers: the status map of the server's value status, the tool's pose turned half a
// turn about Y with the tip radius, the mount's pose unchanged, the indices, and the cycles that
// are ignored.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "localisers/QuorinOcmmDriver/k/kvalue.h"
#include "localisers/QuorinOcmmDriver/mocmmcommunicationcyclehandler.h"

namespace {

// Copies each cycle as it arrives, in order of arrival, so a test can run several cycles first and
// compare them afterwards.
class RecordingSink : public ICycleSinkSamplingTool {
 public:
  void OnCycleSamplingTool(const MCycleSamplingTool& sample) override { cycles.push_back(sample); }
  std::vector<MCycleSamplingTool> cycles;
};

// A 6D value: the identity rotation at (1, 2, 3), or the given frame.
KValue6D Frame6D(int status, int timestamp = -1) {
  // The value starts as the identity rotation and gets only a translation, so a changed axis in a
  // result comes from the handler. The default timestamp of -1 stands for a value without one.
  KValue6D value;
  Frame& frame = value.GetValue();
  frame(0, 3) = 1.0;
  frame(1, 3) = 2.0;
  frame(2, 3) = 3.0;
  value.SetStatus(status);
  value.SetTimestamp(timestamp);
  return value;
}

// The twelve expected numbers are axis X, Y, Z and then the position, three each, so entry a * 3 +
// k is component k of vector a. A shorter list would be filled up with zeros and still compile.
void ExpectAxes(const Item6D& pose, const double (&expected)[12]) {
  const double* axes[4] = {pose.axisX, pose.axisY, pose.axisZ, pose.position};
  for (int a = 0; a < 4; ++a) {
    for (int k = 0; k < 3; ++k) EXPECT_EQ(axes[a][k], expected[a * 3 + k]) << a << "," << k;
  }
}

TEST(OcmmValueStatus, MapsTheServersStatusReadUnsigned) {
  struct Case {
    int server;
    DWORD word;
  };
  // The status is shifted left by four bits under a prefix for its band: 5 gives 0x50 under 0x101,
  // 100 (0x64) gives 0x640 under 0x801. The value 40 lies between 11 and 100 yet keeps the 0x101
  // prefix. The last one that fits is 0x7FFF, giving 0x7FFF0; from 0x8000 up, negative numbers
  // included, the word is 0xF00FFFFF.
  const Case cases[] = {
      {0, 0x00000000u},      {1, 0x10100010u},      {5, 0x10100050u},   {10, 0x101000A0u},
      {40, 0x10100280u},     {11, 0x801000B0u},     {100, 0x80100640u}, {101, 0xF0100650u},
      {0x7FFF, 0xF017FFF0u}, {0x8000, 0xF00FFFFFu}, {-1, 0xF00FFFFFu},
      {static_cast<int>(0x80000000u), 0xF00FFFFFu},
  };
  for (const Case& c : cases) EXPECT_EQ(OcmmValueStatusWord(c.server), c.word) << c.server;
}

TEST(OcmmCycleHandlerTool, TurnsThePoseAboutYAndNumbersTriggerCycles) {
  RecordingSink sink;
  MOcmmCommunicationCycleHandlerTool handler(&sink);
  handler.OnTipChange(1.5, 0);
  KValue6D usable = Frame6D(0);
  std::vector<KValue*> values{&usable};
  // Code 0 is a trigger cycle and code 2 a tracking cycle. Putting the tracking cycle in the
  // middle shows that it gets index 0 and leaves the trigger count alone, so the indices run 1, 0,
  // 2.
  handler.OnCycle(0, &values);
  handler.OnCycle(2, &values);
  handler.OnCycle(0, &values);
  ASSERT_EQ(sink.cycles.size(), 3u);
  EXPECT_EQ(sink.cycles[0].index, 1);
  EXPECT_EQ(sink.cycles[1].index, 0) << "tracking";
  EXPECT_EQ(sink.cycles[2].index, 2) << "the tracking cycle did not count";
  const MCycleSamplingTool& cycle = sink.cycles[0];
  // Half a turn about Y negates the X and Z axes and keeps Y and the position. A computed -0.0
  // still equals 0 here, because EXPECT_EQ compares with ==.
  ExpectAxes(cycle.toolPose, {-1, 0, 0, 0, 1, 0, 0, 0, -1, 1, 2, 3});
  EXPECT_EQ(cycle.toolPose.status, 0u);
  EXPECT_EQ(cycle.toolTipRadius.value, 1.5);
  EXPECT_EQ(cycle.toolTipRadius.status, 0u);
  EXPECT_EQ(cycle.mountPose.status, 0xF00B0000u);

  // A status in the 0x101 band is passed on with the pose, and the position stays readable.
  KValue6D noted = Frame6D(5);
  values = {&noted};
  handler.OnCycle(0, &values);
  EXPECT_EQ(sink.cycles.back().toolPose.status, 0x10100050u);
  EXPECT_EQ(sink.cycles.back().toolPose.position[2], 3.0);

  // The frame holds good numbers, yet a status of 0x8000 must turn the pose into NaN so that they
  // cannot be used by mistake.
  KValue6D unusable = Frame6D(0x8000);
  values = {&unusable};
  handler.OnCycle(0, &values);
  EXPECT_TRUE(std::isnan(sink.cycles.back().toolPose.position[0]));
  EXPECT_TRUE(std::isnan(sink.cycles.back().toolPose.axisY[1]));
  EXPECT_EQ(sink.cycles.back().toolPose.status, 0xF00FFFFFu);
}

TEST(OcmmCycleHandlerTool, WithoutATipTheRadiusIsNotAvailable) {
  RecordingSink sink;
  MOcmmCommunicationCycleHandlerTool handler(&sink);
  KValue6D usable = Frame6D(0);
  std::vector<KValue*> values{&usable};
  // OnTipChange was not called, so the cycle is still delivered, but its radius is NaN with a
  // status of its own, different from the one the mount handler gives.
  handler.OnCycle(0, &values);
  ASSERT_EQ(sink.cycles.size(), 1u);
  EXPECT_TRUE(std::isnan(sink.cycles[0].toolTipRadius.value));
  EXPECT_EQ(sink.cycles[0].toolTipRadius.status, 0xF0208800u);
}

TEST(OcmmCycleHandlerMount, ReportsTheMountAndNumbersByTimestamp) {
  RecordingSink sink;
  MOcmmCommunicationCycleHandlerMount handler(&sink);
  // The mount's index is the timestamp plus one, so 41 gives 42 and the missing timestamp, -1,
  // gives 0. A tracking cycle gives 0 even with the stamped value.
  KValue6D stamped = Frame6D(0, 41);
  KValue6D unstamped = Frame6D(0);
  std::vector<KValue*> values{&stamped};
  handler.OnCycle(0, &values);
  handler.OnCycle(2, &values);
  values = {&unstamped};
  handler.OnCycle(0, &values);
  ASSERT_EQ(sink.cycles.size(), 3u);
  EXPECT_EQ(sink.cycles[0].index, 42);
  EXPECT_EQ(sink.cycles[1].index, 0);
  EXPECT_EQ(sink.cycles[2].index, 0) << "no timestamp";
  ExpectAxes(sink.cycles[0].mountPose, {1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 2, 3});
  EXPECT_EQ(sink.cycles[0].mountPose.status, 0u);
  EXPECT_EQ(sink.cycles[0].toolPose.status, 0xF00B0000u);
  EXPECT_TRUE(std::isnan(sink.cycles[0].toolTipRadius.value));
  EXPECT_EQ(sink.cycles[0].toolTipRadius.status, 0xF0208400u);
}

TEST(OcmmCycleHandlers, IgnoreCyclesOfAnotherShape) {
  RecordingSink sink;
  MOcmmCommunicationCycleHandlerTool tool(&sink);
  MOcmmCommunicationCycleHandlerMount mount(&sink);
  KValue6D first = Frame6D(0);
  KValue6D second = Frame6D(0);
  KValue3D point;
  std::vector<KValue*> two{&first, &second};
  std::vector<KValue*> threeD{&point};
  std::vector<KValue*> none;
  // Both handlers write to one sink, so a single check for emptiness covers all eight calls: two
  // values, a 3D value, an empty list and a null list for each handler.
  for (MOcmmCommunicationCycleHandler* handler :
       std::vector<MOcmmCommunicationCycleHandler*>{&tool, &mount}) {
    handler->OnCycle(0, &two);
    handler->OnCycle(0, &threeD);
    handler->OnCycle(0, &none);
    handler->OnCycle(0, nullptr);
  }
  EXPECT_TRUE(sink.cycles.empty());
}

}  // namespace
