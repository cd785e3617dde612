// MScanningTrackingChannel: what the raw and the hand-held scanning tracking channels share.
// From its construction on, while enabled, its tracking thread samples the scanner's newest
// line (with the localiser's current pose when there is a driver's data connection) 25 times a
// second and the cycle creator (Creator) keeps the newest sample as a Cycle (patch 0); its
// notification thread has the facet fire OnTrackingCycleAvailable while it waits. Once
// disabled it is never enabled again: the facet's next activation builds a new channel. Errors
// carry the derived channel's class name.
#pragma once

#include <atomic>

#include "api/QuorinApi/facets/mchanneltrace.h"
#include "api/QuorinApi/facets/mfifonotificationthread.h"
#include "api/QuorinApi/facets/mscanningtrackingchannelbase.h"
#include "api/QuorinApi/facets/mtrackingcyclebuffer.h"
#include "api/QuorinApi/pipeline/mscantrackingthread.h"
#include "api/interfaces/localiserdriver.h"
#include "framework/core/finalerrorhandler.h"
#include "framework/core/tracing.h"
#include "framework/qualification/mqualificationinfo.h"

template <class Cycle, class Creator>
class MScanningTrackingChannel : public MScanningTrackingChannelBase {
 public:
  static constexpr double kRate = 25.0;

  ~MScanningTrackingChannel() override {
    static std::atomic<bool> registered{false};
    MFlowTraceScope flowScope_ = m_trace.TracedDestructor(this, registered);
    try {
      Disable();
    } catch (const MException&) {
      FLOW_DISMISSED();
    }
    m_trackingThread.ForceStop();
    m_notificationThread.ForceStop();
  }

  void Enable() override {
    if (IsEnabled()) return;
    MScanningTrackingChannelBase::Enable();
    m_trackingThread.Start();
    SetEnabled(true);
  }
  // Stops sampling, the capture run and the notification thread (on that thread: asks it to
  // stop), then (errors dropped) the run's FinishScanner; the facet hears nothing more.
  void Disable() override {
    if (!IsEnabled()) return;
    static std::atomic<bool> registered{false};
    MFlowTraceScope flowScope_ = m_trace.Traced(this, _T("Disable"), registered);
    m_trackingThread.Stop();
    MScanningTrackingChannelBase::Disable();
    // On the notification thread itself (inside the client's handler) the stop is only asked
    // for.
    m_notificationThread.ForceStop();
    try {
      FinishScanner();
    } catch (const MException&) {
      FLOW_DISMISSED();
    }
    ForgetFacet();
  }
  // The newest cycle (taken), or null when none arrives within the time-out (0: no wait).
  CComPtr<Cycle> RetrieveCycle(DWORD milliseconds = 0) {
    CComPtr<Cycle> cycle;
    if (m_buffer.WaitForData(milliseconds)) m_buffer.Pop(cycle);
    return cycle;
  }

 protected:
  // Its notification thread running; the derived channel enables it once built. className
  // names the derived channel (and its destructor, destroyingText). driverData
  // (null: lines without poses) gives the poses; qualification may be null and is copied.
  // "TrackingThreadRunning", "NotificationThreadRunning" (of className's constructor) and the
  // base's errors.
  MScanningTrackingChannel(const TCHAR* className, const TCHAR* destroyingText,
                           IHandheldTrackingChannelEventHandler* facet,
                           ILocaliserDriverData* driverData,
                           const MQualificationInfo* qualification,
                           IThreadErrorHandler* errorHandler)
      : MScanningTrackingChannelBase(facet),
        m_trace(className, destroyingText),
        m_driverData(driverData),
        m_notificationThread(&m_buffer, [this] { OnFifoNotEmpty(); }, errorHandler),
        m_trackingThread(driverData, &m_cycleCreator, errorHandler) {
    if (!m_trackingThread.SetCaptureRun(GetCaptureRun()) ||
        !m_trackingThread.SetFrequency(kRate) ||
        !m_trackingThread.SetQualification(qualification)) {
      ThrowError(className, className, _T("TrackingThreadRunning"));
    }
    if (m_notificationThread.IsActive()) {
      ThrowError(className, className, _T("NotificationThreadRunning"));
    }
    m_notificationThread.SetRate(kRate);
    m_cycleCreator.SetSink(&m_buffer);
    m_notificationThread.Start();
  }

  Creator& GetCycleCreator() { return m_cycleCreator; }

 private:
  MChannelTrace m_trace;
  CComPtr<ILocaliserDriverData> m_driverData;
  MTrackingCycleBuffer<CComPtr<Cycle>> m_buffer;
  MFifoNotificationThread<CComPtr<Cycle>> m_notificationThread;
  Creator m_cycleCreator;
  MScanTrackingThread m_trackingThread;
};
