// Sensor device object's settings checks: sensor type codes by text, the video-window check
// with and without correction, and the trigger tick conversion.
#include <gtest/gtest.h>

#include <string>

#include "scanserver/KeskDscanner/objects/ccokeskd.h"

namespace {

// Matching goes by leading text and respects case: "Kesk D50" and "Kesk C" both give 0, while
// "kesk D50" and the cut-off "Kes" give -1. "KeskG2" also begins with "Kesk", so the longer name
// has to win for it to give 3 and not 0.
TEST(DeviceSettings, SensorTypeFromText) {
  struct Case {
    const char* text;
    int code;
  } cases[] = {{"KeskG2 D100", 3}, {"KeskG2", 3},  {"Kesk D50", 0}, {"Kesk C", 0},
               {"Vinta D", 1},     {"Brio D", 2},  {"Quel D", -1},  {"", -1},
               {"kesk D50", -1},   {"Kes", -1}};
  for (const Case& c : cases) EXPECT_EQ(CCoKeskD::SensorTypeFromText(c.text), c.code) << c.text;
}

// Both corners are inclusive, so 4 to 6 is three pixels wide. The defaulted comparison covers all
// four values, which lets one check catch a change to any of them.
struct Window {
  USHORT x1, y1, x2, y2;
  bool operator==(const Window&) const = default;
};

// The error name CheckVideoWindowSettings raised, or "" when it accepted the window.
std::string Check(int t, Window& w, bool correct, MErrorParameters* parameters = nullptr) {
  try {
    // The coordinates go in by reference, so a correction shows up in the caller's window and a
    // refusal can be checked for leaving it alone.
    CCoKeskD::CheckVideoWindowSettings(t, w.x1, w.y1, w.x2, w.y2, correct);
    return "";
  } catch (const MException& e) {
    // The check's own error is taken from the end of the chain, where the outermost entry stands.
    const MError* error = e.GetError(e.GetCount() - 1);
    if (parameters) *parameters = error->GetParameters();
    return static_cast<const char*>(error->GetName());
  }
}

TEST(DeviceSettings, VideoWindowChecks) {
  const std::string prefix = "CCoKeskD.CheckVideoWindowSettings:";
  // With t 0, x1 moves in steps of 4, with t 1 in steps of 2. Correction rounds x1 and the width
  // up: 5 to 643 is 639 wide, so x1 becomes 8, the width 640 and x2 8 + 640 - 1 = 647. A start of
  // 0 moves to the first step.
  struct Case {
    int t;
    Window in;
    bool correct;
    std::string error;
    // For a refused window this equals the input even with correction on. 1277 would round up to
    // 1280, past the last column 1279, yet the caller still sees 1277.
    Window out;
  } cases[] = {
      {0, {4, 0, 1279, 1023}, false, "", {4, 0, 1279, 1023}},
      {0, {0, 10, 639, 20}, false, "VideoWindowXPositionZero", {0, 10, 639, 20}},
      {0, {0, 10, 639, 20}, true, "", {4, 10, 643, 20}},
      {1, {0, 10, 639, 20}, true, "", {2, 10, 641, 20}},
      {0, {5, 0, 643, 99}, true, "", {8, 0, 647, 99}},
      {0, {6, 0, 645, 99}, false, "VideoWindowXPositionInvalid", {6, 0, 645, 99}},
      {1, {6, 0, 645, 99}, false, "", {6, 0, 645, 99}},
      {1, {2, 0, 4, 99}, false, "VideoWindowWidthInvalid", {2, 0, 4, 99}},
      {1, {2, 0, 4, 99}, true, "", {2, 0, 5, 99}},
      {0, {8, 5, 7, 9}, true, "VideoWindowHasZeroSize", {8, 5, 7, 9}},
      {0, {8, 5, 9, 4}, true, "VideoWindowHasZeroSize", {8, 5, 9, 4}},
      {1, {2, 0, 1280, 10}, true, "VideoWindowOutsideSensor", {2, 0, 1280, 10}},
      {1, {2, 0, 1279, 1024}, true, "VideoWindowOutsideSensor", {2, 0, 1279, 1024}},
      {0, {1276, 0, 1279, 1023}, true, "", {1276, 0, 1279, 1023}},
      {0, {1277, 0, 1279, 1023}, true, "VideoWindowOutsideSensor", {1277, 0, 1279, 1023}},
  };
  for (const Case& c : cases) {
    Window w = c.in;
    const std::string error = Check(c.t, w, c.correct);
    EXPECT_EQ(error, c.error.empty() ? "" : prefix + c.error)
        << "t " << c.t << " x1 " << c.in.x1 << " x2 " << c.in.x2 << " correct " << c.correct;
    EXPECT_TRUE(w == c.out) << "t " << c.t << " x1 " << c.in.x1 << " -> " << w.x1 << " " << w.x2;
  }
}

TEST(DeviceSettings, RefusalsNameTheValueAndTheIncrement) {
  Window w{6, 0, 645, 99};
  MErrorParameters parameters;
  Check(0, w, false, &parameters);
  EXPECT_EQ(parameters[_T("x1")], MString(_T("6")));
  EXPECT_EQ(parameters[_T("increment")], MString(_T("4")));
  // x1 is valid here, so the check gets as far as the width: 6 - 4 + 1 = 3.
  Window narrow{4, 0, 6, 99};
  Check(0, narrow, false, &parameters);
  EXPECT_EQ(parameters[_T("width")], MString(_T("3")));
}

// Ticks are microseconds times 27 divided by the prescaler. A prescaler of 0 gives the full count
// 0xFFFF instead of dividing.
TEST(DeviceSettings, TriggerTicks) {
  EXPECT_EQ(CCoKeskD::TriggerTicks(1000, 27), 1000);
  EXPECT_EQ(CCoKeskD::TriggerTicks(1000, 1), 27000);
  EXPECT_EQ(CCoKeskD::TriggerTicks(1, 2), 13);  // 13.5 truncated
  EXPECT_EQ(CCoKeskD::TriggerTicks(123, 0), 0xFFFF);
  EXPECT_EQ(CCoKeskD::TriggerTicks(2427, 1), 65529);
  // Times the 16-bit counter cannot hold are refused, not sent cut to a shorter time.
  const struct {
    ULONG microseconds;
    USHORT prescaler;
  } tooLong[] = {{2428, 1}, {10000, 1}, {0xFFFFFFFF, 0xFFFF}};
  for (const auto& c : tooLong) {
    try {
      CCoKeskD::TriggerTicks(c.microseconds, c.prescaler);
      ADD_FAILURE() << c.microseconds;
    } catch (const MException& e) {
      ASSERT_EQ(e.GetCount(), 1);
      EXPECT_EQ(MString(e.GetError(0)->GetName()), MString(_T("CCoKeskD.TriggerTicks:TriggerTimeOutOfRange")));
    }
  }
}

}  // namespace
