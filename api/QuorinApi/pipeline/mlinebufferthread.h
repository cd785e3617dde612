// MLinebufferThread: the engine thread ("Linebuffer thread") of the plate qualification that
// stores every filtered stripe with a valid position into one scan line of the qualification's
// data, which keeps its own copy; every stripe taken is deleted. A stop request ends the work
// between two stripes.
#pragma once

#include "api/QuorinApi/mplatequalificationdata.h"
#include "framework/core/finalerrorhandler.h"
#include "framework/core/menginethread.h"
#include "framework/core/mthreadsafefifo.h"

class MLinebufferThread : public MEngineThread {
 public:
  MLinebufferThread(MThreadSafeFifoOutput<MScanStripe2D*>* input,
                    IThreadErrorHandler* errorHandler);
  ~MLinebufferThread() override;

  // The data the stripes go to (not owned; without it nothing is stored), and the line they go
  // to. Both "ThreadRunning" while the thread is active.
  void SetScancloud(MPlateQualificationData* data);
  void SetScancloud(LONG line);

 protected:
  void ThreadFunction() override;
  void OnFlush() override { ProcessStripe(); }

 private:
  void ProcessStripe();

  MThreadSafeFifoOutput<MScanStripe2D*>* m_input;
  MPlateQualificationData* m_data = nullptr;
  LONG m_line = 0;
};
