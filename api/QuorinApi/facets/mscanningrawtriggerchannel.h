// MScanningRawTriggerChannel: per patch, a raw scanning engine turns every accepted line of the
// patch's capture run into a stripe; each becomes a raw cycle stamped with the patch number and
// waits, without bound, until the client retrieves it. Its notification thread has the facet
// fire OnTriggerCycleAvailable ten times a second while cycles wait.
#pragma once

#include "api/QuorinApi/facets/mfifonotificationthread.h"
#include "api/QuorinApi/facets/mscanningrawcyclecreator.h"
#include "api/QuorinApi/facets/mscanningtriggerchannelbase.h"
#include "api/QuorinApi/pipeline/mpipeline.h"
#include "api/QuorinApi/pipeline/mscanningrawengine.h"
#include "framework/core/finalerrorhandler.h"

class MScanningRawTriggerChannel : public MScanningTriggerChannelBase {
 public:
  static constexpr double kRate = 10.0;

  // Built disabled, its notification thread running.
  MScanningRawTriggerChannel(IHandheldTriggerChannelEventHandler* facet,
                             IThreadErrorHandler* errorHandler);
  ~MScanningRawTriggerChannel() override;

  ULONG GetNumberOfRemainingCycles() override { return m_fifo.GetCount(); }
  // "TriggerChannelDisabled", "PatchOpen" while a patch is open; readies a new capture run
  // and starts the engine on it.
  ULONG StartPatch() override;
  // Ends the engine's run at the current frame, delivers what is left, finishes the run; a
  // failing engine stop leaves the run held.
  void StopPatch() override;
  // With patch 0 the oldest cycle; else the oldest of that patch, discarding earlier patches.
  CComPtr<ICycleScanningRaw> RetrieveCycle(DWORD timeoutMs, ULONG patch);

 private:
  MScanningRawCycleCreator m_cycleCreator;
  MScanningRawEngine m_engine;
  MPipeline::MThreadSafeFifoSink<CComPtr<ICycleScanningRaw>> m_fifo{1};
  MFifoNotificationThread<CComPtr<ICycleScanningRaw>> m_notificationThread;
};
