// MTactileTrackingThread: the engine thread ("Tactile tracking thread") of a tactile tracking
// channel: at a fixed rate (25 Hz at construction) it reads the localiser driver's current
// position and hands it to the sink as a tactile record. A flush or stop served by its wait
// uses up that round.
#pragma once

#include "api/QuorinApi/mpositioninfotactile.h"
#include "api/QuorinApi/pipeline/mpipeline.h"
#include "api/interfaces/localiserdriver.h"
#include "framework/core/finalerrorhandler.h"
#include "framework/core/menginethread.h"
#include "platform/com/comptr.h"

class MTactileTrackingThread : public MEngineThread {
 public:
  static constexpr ULONG kAttitudeCapacity = 64;

  // Holds a reference to the driver data; the sink is not owned.
  MTactileTrackingThread(ILocaliserDriverData* driverData,
                         MPipeline::ISink<MPositionInfoTactile>* sink,
                         IThreadErrorHandler* errorHandler);
  ~MTactileTrackingThread() override;

  // Samples per second, read when the thread starts; false, nothing changed, while the thread
  // is active or for a frequency that is not positive.
  bool SetFrequency(double frequency);
  // The whole milliseconds between samples.
  static DWORD PeriodOf(double frequency);

 protected:
  void ThreadFunction() override;

 private:
  // "GetCurrentPosition" (parameter "result") when the driver's call fails.
  void GetLastCapturedPosition();

  CComPtr<ILocaliserDriverData> m_driverData;
  double m_frequency = 25.0;
  MPipeline::ISink<MPositionInfoTactile>* m_sink;
  MPositionInfoTactile m_record;
};
