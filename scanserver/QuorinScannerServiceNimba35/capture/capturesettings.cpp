/*
 * Tests a scan line against a run's settings. The first test that fails names the rejection, so a
 * line both over quota and outside the window reports the quota.
 */
#include "scanserver/QuorinScannerServiceNimba35/capture/capturesettings.h"

RejectionType MCaptureSettings::TestRealTime(bool realTime) const {
  if (mode == 0 && realTime) return kRealTimeLineUnwanted;
  if (mode != 0 && !realTime) return kLineNotRealTime;
  return kAccepted;
}

RejectionType MCaptureSettings::TestFrame(LONG f, LONG channel, LONG added) const {
  if (quota[channel] >= 0 && added >= quota[channel]) return kQuotaReached;
  if (f < startFrame) return kBeforeStartFrame;
  if (endFrame >= 0 && f > endFrame) return kAfterEndFrame;
  if (triggerMode > 0 && !OnGrid(f)) return kOffTriggerGrid;
  return kAccepted;
}

bool MCaptureSettings::IsFrameValid(LONG f, LONG numCaptured) const {
  if (quota[0] >= 0 && numCaptured >= quota[0]) return false;
  if (f < startFrame || (endFrame >= 0 && f > endFrame)) return false;
  if (triggerMode == 0) return false;
  return triggerMode == -1 || OnGrid(f);
}

void MCaptureSettings::Increment(LONG& quota, LONG n) {
  if (quota >= 0) quota += n;
}

bool MCaptureSettings::OnGrid(LONG f) const {
  // A spacing of 0 or below puts every frame on the grid.
  if (triggerFrequency <= 0) return true;
  // Widened to 64 bits because f - startFrame can overflow a LONG. The grid begins at startFrame:
  // with 10 and a spacing of 4, frames 10 and 14 pass, while 15 leaves 1.
  const long long offset = static_cast<long long>(f) - startFrame;
  return offset % triggerFrequency == 0;
}
