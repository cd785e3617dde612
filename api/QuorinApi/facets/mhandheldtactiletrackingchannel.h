// MHandheldTactileTrackingChannel: samples the localiser driver's current probe pose 25 times a
// second while enabled and keeps the newest sample as a tactile cycle; its notification thread
// has the facet fire OnTrackingCycleAvailable ten times a second while that cycle waits.
#pragma once

#include "api/QuorinApi/facets/facethandlers.h"
#include "api/QuorinApi/facets/mfifonotificationthread.h"
#include "api/QuorinApi/facets/mhandheldtactilecyclecreator.h"
#include "api/QuorinApi/facets/mtrackingcyclebuffer.h"
#include "api/QuorinApi/pipeline/mtactiletrackingthread.h"
#include "api/interfaces/localiserdriver.h"
#include "api/interfaces/quorinapicycles.h"
#include "framework/core/finalerrorhandler.h"
#include "platform/com/comptr.h"

class MHandheldTactileTrackingChannel final {
 public:
  static constexpr double kSamplingFrequency = 25.0;
  static constexpr double kNotificationRate = 10.0;

  // Starts the notification thread; the sampling starts with Enable. The handler may be null.
  MHandheldTactileTrackingChannel(IHandheldTrackingChannelEventHandler* handler,
                                  ILocaliserDriverData* driverData,
                                  IThreadErrorHandler* errorHandler);
  ~MHandheldTactileTrackingChannel();
  MHandheldTactileTrackingChannel(const MHandheldTactileTrackingChannel&) = delete;
  MHandheldTactileTrackingChannel& operator=(const MHandheldTactileTrackingChannel&) = delete;

  // Start and stop the sampling; each does nothing when already done. The last cycle stays
  // retrievable after Disable.
  void Enable();
  void Disable();
  // The newest cycle (taken), or null when none arrives within the time-out.
  CComPtr<ICycleTactile> RetrieveCycle(DWORD milliseconds);

  void OnFifoNotEmpty();

 private:
  bool m_enabled = false;
  IHandheldTrackingChannelEventHandler* m_handler;
  MTrackingCycleBuffer<CComPtr<ICycleTactile>> m_buffer;
  MFifoNotificationThread<CComPtr<ICycleTactile>> m_notificationThread;
  CComPtr<ILocaliserDriverData> m_driverData;
  MHandheldTactileCycleCreator m_cycleCreator;
  MTactileTrackingThread m_trackingThread;
};
