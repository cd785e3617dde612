// MHandheldScanningTriggerChannel: per patch, a hand-held scanning engine pairs every scan line
// of the patch's capture run with the localiser poses of the facet's position source; each
// stripe becomes a cycle stamped with the patch number and waits, without bound, until the
// client retrieves it. Its notification thread has the facet fire OnTriggerCycleAvailable ten
// times a second while cycles wait.
#pragma once

#include "api/QuorinApi/facets/mfifonotificationthread.h"
#include "api/QuorinApi/facets/mhandheldscanningcyclecreator.h"
#include "api/QuorinApi/facets/mscanningtriggerchannelbase.h"
#include "api/QuorinApi/mqualificationinfo.h"
#include "api/QuorinApi/mvelocityinfo.h"
#include "api/QuorinApi/pipeline/iscanningenginesettings.h"
#include "api/QuorinApi/pipeline/mhandheldscanningengine.h"
#include "api/QuorinApi/pipeline/mpipeline.h"
#include "framework/core/finalerrorhandler.h"
#include "framework/scandata/mpositioninfo.h"

class MHandheldScanningTriggerChannel : public MScanningTriggerChannelBase {
 public:
  static constexpr double kRate = 10.0;

  // The engine reads settings now; the source delivers into the engine from now on.
  // qualification and velocity may be null; both are copied. Built disabled.
  MHandheldScanningTriggerChannel(IHandheldTriggerChannelEventHandler* facet,
                                  IScanningEngineSettings& settings,
                                  MPipeline::ISource<MPositionInfo>* positionSource,
                                  const MQualificationInfo* qualification,
                                  const MVelocityInfo* velocity,
                                  IThreadErrorHandler* errorHandler);
  ~MHandheldScanningTriggerChannel() override;

  ULONG GetNumberOfRemainingCycles() override { return m_fifo.GetCount(); }
  // "TriggerChannelDisabled", "PatchOpen" while a patch is open; readies a new capture run
  // and starts the engine on it.
  ULONG StartPatch() override;
  // Ends the engine's run at the current frame, delivers what is left, finishes the run.
  void StopPatch() override;
  // With patch 0 the oldest cycle; else the oldest of that patch, discarding earlier patches.
  CComPtr<ICycleScanning> RetrieveCycle(DWORD timeoutMs, ULONG patch);

 private:
  MHandheldScanningCycleCreator m_cycleCreator;
  MHandheldScanningEngine m_engine;
  MPipeline::MThreadSafeFifoSink<CComPtr<ICycleScanning>> m_fifo{1};
  MFifoNotificationThread<CComPtr<ICycleScanning>> m_notificationThread;
};
