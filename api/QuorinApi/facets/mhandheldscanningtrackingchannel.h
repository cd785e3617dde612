// MHandheldScanningTrackingChannel: while enabled, samples the scanner's newest line with the
// localiser's current pose 25 times a second and keeps the newest sample as a cycle (patch 0);
// its notification thread has the facet fire OnTrackingCycleAvailable while it waits. It works
// from its construction on.
#pragma once

#include "api/QuorinApi/facets/mfifonotificationthread.h"
#include "api/QuorinApi/facets/mhandheldscanningcyclecreator.h"
#include "api/QuorinApi/facets/mscanningtrackingchannelbase.h"
#include "api/QuorinApi/facets/mtrackingcyclebuffer.h"
#include "api/QuorinApi/mqualificationinfo.h"
#include "api/QuorinApi/mvelocityinfo.h"
#include "api/QuorinApi/pipeline/mscantrackingthread.h"
#include "api/interfaces/localiserdriver.h"
#include "framework/core/finalerrorhandler.h"

class MHandheldScanningTrackingChannel : public MScanningTrackingChannelBase {
 public:
  static constexpr double kRate = 25.0;

  // "LocaliserDriverDataNull", "TrackingThreadRunning", "NotificationThreadRunning" and the
  // base's errors. qualification and velocity may be null; both are copied.
  MHandheldScanningTrackingChannel(IHandheldTrackingChannelEventHandler* facet,
                                   ILocaliserDriverData* driverData,
                                   const MQualificationInfo* qualification,
                                   const MVelocityInfo* velocity,
                                   IThreadErrorHandler* errorHandler);
  ~MHandheldScanningTrackingChannel() override;

  void Enable() override;
  // Stops sampling, the capture run and the notification thread (on that thread: asks it to
  // stop), then (errors logged and dropped) the run's FinishScanner; the facet hears nothing
  // more.
  void Disable() override;
  // The newest cycle (taken), or null when none arrives within the time-out.
  CComPtr<ICycleScanning> RetrieveCycle(DWORD milliseconds);

 private:
  CComPtr<ILocaliserDriverData> m_driverData;
  MTrackingCycleBuffer<CComPtr<ICycleScanning>> m_buffer;
  MFifoNotificationThread<CComPtr<ICycleScanning>> m_notificationThread;
  MHandheldScanningCycleCreator m_cycleCreator;
  MScanTrackingThread m_trackingThread;
};
