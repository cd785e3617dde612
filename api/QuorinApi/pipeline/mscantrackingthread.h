// MScanTrackingThread: the engine thread ("Scan tracking thread") of a scanning tracking
// channel. At a fixed rate it takes the newest line of the tracking capture run (waiting up to
// 100 ms for one), reads the localiser's current pose from the driver, attaches the pose (and
// the scanner pose, when a qualification is known) to the stripe and hands it to the sink. A
// sample without a new line carries the pose on an empty stripe. The settings change only
// while the thread is inactive, so the thread needs no lock.
#pragma once

#include <memory>

#include "api/QuorinApi/pipeline/mpipeline.h"
#include "api/interfaces/localiserdriver.h"
#include "framework/core/finalerrorhandler.h"
#include "framework/core/menginethread.h"
#include "framework/qualification/mqualificationinfo.h"
#include "framework/scandata/mscanstripe2d.h"
#include "platform/com/comptr.h"
#include "scanserver/interfaces/scannerservice.h"

class MScanTrackingThread : public MEngineThread {
 public:
  // Attitude items offered to the driver.
  static constexpr ULONG kAttitudeCapacity = 64;
  // ms a sample waits for a line.
  static constexpr ULONG kLineWait = 100;

  // driverData may be null (every sample then has the no-data pose); the sink is not owned.
  MScanTrackingThread(ILocaliserDriverData* driverData, MPipeline::ISink<MScanStripe2D*>* sink,
                      IThreadErrorHandler* errorHandler);
  ~MScanTrackingThread() override;

  // Each false while the thread is active. Samples per second (30 at construction).
  bool SetFrequency(double frequency);
  // The run whose captured data keeps only its newest line from now on; false, keeping no
  // run, when its captured data cannot be waited on or sized.
  bool SetCaptureRun(DICaptureRunD* run);
  // A copy of the scanner qualification, or none for null.
  bool SetQualification(const MQualificationInfo* qualification);

  // The whole milliseconds between samples, -1 (no pause) for a frequency of 0 or less.
  static LONG PeriodOf(double frequency);
  // The wait after a sample that took elapsed ms: what is left of the period, else 0.
  static DWORD WaitAfter(LONG period, DWORD elapsed);

 protected:
  void ThreadFunction() override;

 private:
  // One sample: "NoStripe" when no stripe can be made, "InvalidPosition" when the stripe
  // refuses the pose, and the errors of the line's read.
  void ProcessStripe();
  // The newest line as a stripe (empty after a wait without one): "GetArray", "InvalidStripe".
  MScanStripe2D* GetLastCapturedStripe();
  // The driver's current pose into record; its status, or no data when the call fails.
  DWORD GetCurrentPosition(MPositionInfo& record);

  CComPtr<DICaptureRunD> m_run;
  CComPtr<DICapturedDataWait> m_lineWait;
  double m_frequency = 30.0;
  CComPtr<ILocaliserDriverData> m_driverData;
  std::unique_ptr<MQualificationInfo> m_qualification;
  MPipeline::ISink<MScanStripe2D*>* m_sink;
  MPositionInfo m_record;
  MPositionInfoScanning m_scanning;
};
