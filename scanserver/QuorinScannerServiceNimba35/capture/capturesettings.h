// MCaptureSettings: what a capture run takes: which frames (a window from StartFrame to
// EndFrame, a trigger grid), which kind of line (real-time or not, point type 0 or 1) and how
// many lines per channel. The acceptance test gives a rejection type, 0 for an accepted line.
#pragma once

#include "platform/types/wintypes.h"

enum RejectionType : LONG {
  kAccepted = 0,
  kBeforeStartFrame = 1,
  kAfterEndFrame = 2,
  kQuotaReached = 3,
  kOffTriggerGrid = 4,
  kRealTimeLineUnwanted = 6,
  kLineNotRealTime = 7,
};

struct MCaptureSettings {
  static constexpr LONG kChannels = 3;

  LONG mode = 2;  // 0: lines that are not real-time lines; otherwise real-time lines only
  LONG quota[kChannels] = {-1, -1, -1};  // negative: unlimited
  LONG startFrame = -1;
  LONG endFrame = -1;  // negative: no end
  LONG triggerMode = 1;
  LONG triggerFrequency = 1;
  LONG pointType = 1;

  static bool IsChannel(LONG channel) { return channel >= 0 && channel < kChannels; }

  // Whether a real-time flag suits the mode: kAccepted, kRealTimeLineUnwanted or
  // kLineNotRealTime.
  RejectionType TestRealTime(bool realTime) const;
  // The window, quota and grid tests of frame f on a channel that has had `added` lines.
  RejectionType TestFrame(LONG f, LONG channel, LONG added) const;
  // The frame test of channel 0's quota against the caller's count, where a trigger mode of 0
  // takes no frame and any other than -1 applies the grid.
  bool IsFrameValid(LONG f, LONG numCaptured) const;
  // Adds n to a quota; an unlimited quota stays unlimited.
  static void Increment(LONG& quota, LONG n);

 private:
  bool OnGrid(LONG f) const;
};
