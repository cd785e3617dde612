// MScanningRawTrackingChannel: from its construction on, samples the scanner's newest line 25
// times a second, without localiser poses, and keeps the newest sample as a raw cycle (patch
// 0); its notification thread has the facet fire OnTrackingCycleAvailable while it waits.
// Once disabled it is never enabled again: the facet's next activation builds a new channel.
#pragma once

#include "api/QuorinApi/facets/mfifonotificationthread.h"
#include "api/QuorinApi/facets/mscanningrawcyclecreator.h"
#include "api/QuorinApi/facets/mscanningtrackingchannelbase.h"
#include "api/QuorinApi/facets/mtrackingcyclebuffer.h"
#include "api/QuorinApi/pipeline/mscantrackingthread.h"
#include "framework/core/finalerrorhandler.h"

class MScanningRawTrackingChannel : public MScanningTrackingChannelBase {
 public:
  static constexpr double kRate = 25.0;

  // "TrackingThreadRunning", "NotificationThreadRunning" and the base's errors.
  MScanningRawTrackingChannel(IHandheldTrackingChannelEventHandler* facet,
                              IThreadErrorHandler* errorHandler);
  ~MScanningRawTrackingChannel() override;

  void Enable() override;
  // Stops the notification thread (on that thread: asks it to stop), the capture run and the
  // sampling, then (errors logged and dropped) the run's FinishScanner; the facet hears
  // nothing more.
  void Disable() override;
  // The newest cycle (taken), or null; does not wait.
  CComPtr<ICycleScanningRaw> RetrieveCycle();

 private:
  MTrackingCycleBuffer<CComPtr<ICycleScanningRaw>> m_buffer;
  MFifoNotificationThread<CComPtr<ICycleScanningRaw>> m_notificationThread;
  MScanTrackingThread m_trackingThread;
  MScanningRawCycleCreator m_cycleCreator;
};
