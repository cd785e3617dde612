// MHandheldTactileTriggerChannel: while a measurement runs, turns every localiser cycle that
// the driver pushed into the run's sampling tool (one per probing event) into a tactile cycle
// and queues it without bound until the client retrieves it; nothing is dropped. Its
// notification thread has the facet fire OnTriggerCycleAvailable ten times a second while
// cycles wait.
#pragma once

#include "api/QuorinApi/facets/facethandlers.h"
#include "api/QuorinApi/facets/mfifonotificationthread.h"
#include "api/QuorinApi/facets/mhandheldtactilecyclecreator.h"
#include "api/QuorinApi/pipeline/ccomcycleconsumersamplingtool.h"
#include "api/QuorinApi/pipeline/mpipeline.h"
#include "api/QuorinApi/pipeline/mtactiletriggerthread.h"
#include "api/interfaces/quorinapicycles.h"
#include "framework/core/finalerrorhandler.h"
#include "framework/core/mmutex.h"
#include "platform/com/comptr.h"

class MHandheldTactileTriggerChannel final {
 public:
  static constexpr double kNotificationRate = 10.0;

  // Holds a reference to the run's cycle consumer, whose native source is source; starts the
  // notification thread. The trigger thread starts with StartMeasurement.
  MHandheldTactileTriggerChannel(IHandheldTriggerChannelEventHandler* handler,
                                 ILocaliserCycleConsumer* triggerDataConnection,
                                 IPositionSourceTactile* source,
                                 IThreadErrorHandler* errorHandler);
  ~MHandheldTactileTriggerChannel();
  MHandheldTactileTriggerChannel(const MHandheldTactileTriggerChannel&) = delete;
  MHandheldTactileTriggerChannel& operator=(const MHandheldTactileTriggerChannel&) = delete;

  bool Enable();
  // "TriggerChannelDisabled" before Enable, "AlreadyStarted" while measuring.
  void StartMeasurement();
  // Converts every cycle still waiting in the consumer, then stops; nothing when not measuring.
  void StopMeasurement();
  // StopMeasurement and not enabled; nothing when not enabled.
  bool Disable();
  // The oldest cycle (taken), or null when none arrives within the time-out.
  CComPtr<ICycleTactile> RetrieveCycle(DWORD milliseconds);
  ULONG GetNumberOfRemainingCycles() { return m_fifo.GetCount(); }

  void OnFifoNotEmpty();

 private:
  void StopTriggerThread();

  MPipeline::MThreadSafeFifoSink<CComPtr<ICycleTactile>> m_fifo{1};
  CComPtr<ILocaliserCycleConsumer> m_triggerDataConnection;
  MMutex m_lock;
  MHandheldTactileCycleCreator m_cycleCreator;
  MTactileTriggerThread m_triggerThread;
  bool m_enabled = false;
  IHandheldTriggerChannelEventHandler* m_handler;
  MFifoNotificationThread<CComPtr<ICycleTactile>> m_notificationThread;
};
