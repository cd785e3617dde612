// MStripeFilterWorker: filters pixel stripes on a thread of its own. Stripes put into the
// input queue (in ascending image number) go to the stripe filter of their channel; every
// stripe a filter releases goes to the output queue, whose event wakes the conversion thread.
// Flush, on the calling thread, filters what is queued and empties the filters.
//
// Locks are taken in the order worker, input queue, output queue; the worker thread holds the
// worker lock from taking a stripe to handing it on, so stripes are filtered in their order
// also while another thread flushes.
#pragma once

#include "framework/core/mmutex.h"
#include "framework/core/mthreadbase.h"
#include "framework/scandata/mfiltersettings.h"
#include "scanserver/KeskDscanner/acquisition/mprofilefilter3d.h"
#include "scanserver/KeskDscanner/acquisition/mstripequeue.h"

class MStripeFilterWorker : private MThreadBase {
 public:
  static constexpr int kChannels = 3;

  // Starts the worker thread.
  MStripeFilterWorker();
  // Shuts the thread down, then destroys the queues' stripes and the filters.
  ~MStripeFilterWorker();
  MStripeFilterWorker(const MStripeFilterWorker&) = delete;
  MStripeFilterWorker& operator=(const MStripeFilterWorker&) = delete;

  // Both take effect at the next Reset; a step other than 1, 2 or 3 is refused with false.
  void SetFilterSettings(const MSpeckle3DSettings& settings);
  bool SetFrameNumberStep(int step);
  // Empties both queues and rebuilds the three filters from the settings and the step.
  void Reset();
  // One stripe of the input queue through its filter; false when the queue is empty, the
  // stripe's channel has no filter (the stripe is dropped) or the filter fails.
  bool ProcessNextStripe();
  // Filters every queued stripe and empties the filters into the output queue; false when a
  // filter fails.
  bool Flush();

  MStripeQueue& GetInputQueue() { return m_input; }
  MStripeQueue& GetOutputQueue() { return m_output; }

 private:
  void Run() override;

  MSpeckle3DSettings m_settings;
  int m_frameNumberStep = 1;
  MSpeckleFilter3D m_filters[kChannels];
  MMutex m_lock;
  MStripeQueue m_input;
  MStripeQueue m_output;
};
