// MCaptureRunEventReceiver: the receiver of a capture run's _DCoMCaptureRunEvents2, which only
// sets events: a line event for every accepted or rejected line (auto-reset), an accepted event
// (auto-reset), an end event when a line is rejected for lying after the run's end frame and a
// stopped event when the run stopped by itself (both manual-reset). Its handlers run on
// whatever thread the COM runtime delivers the events on.
//
// It lives inside its owner. Advise subscribes a counted dispatch sink, the receiver's only COM
// surface, that shares the receiver's events, and holds the run's connection point until
// Unadvise, which the owner calls before the run goes. The run fires without its lock, so an
// event under way may still reach that sink after Unadvise and after the receiver is gone: the
// events live until the last of the receiver and its sinks goes.
#pragma once

#include <memory>

#include "scanserver/interfaces/scannerservice.h"
#include "platform/com/comptr.h"
#include "platform/com/connectionpoint.h"

class MCaptureRunEventReceiver {
 public:
  // The cookie of a receiver that is not subscribed.
  static constexpr DWORD kNotAdvised = 0xFEFEFEFE;
  // ms of silence after which WaitForEnd gives up.
  static constexpr DWORD kEndSilence = 4000;

  // The events, not signalled. silence: the wait of WaitForEnd for any line event, in ms.
  explicit MCaptureRunEventReceiver(DWORD silence = kEndSilence);
  ~MCaptureRunEventReceiver();
  MCaptureRunEventReceiver(const MCaptureRunEventReceiver&) = delete;
  MCaptureRunEventReceiver& operator=(const MCaptureRunEventReceiver&) = delete;

  // Subscribes to the run's _DCoMCaptureRunEvents2 (replacing an earlier subscription); the
  // failing HRESULT when the run has no such connection point or refuses the sink.
  HRESULT Advise(IUnknown* run);
  // Ends the subscription, if any; the cookie goes back to kNotAdvised.
  void Unadvise();
  DWORD GetCookie() const { return m_cookie; }

  // 0 once a line was rejected after the end frame; -1 when the run stopped first; -2 after
  // `silence` ms in which no line was accepted or rejected (the wait goes on for as long as
  // lines keep arriving); -3 when the wait itself fails.
  LONG WaitForEnd();

  // The events' handlers, as the sink calls them.
  void OnScanlineRejectedChannel(LONG frame, LONG channel, LONG rejectionType);
  void OnScanlineAcceptedChannel(LONG frame, LONG channel, LONG numberAccepted);
  void OnStopped();

  HANDLE GetAcceptedEvent() const;

 private:
  struct Events;
  class Sink;

  std::shared_ptr<Events> m_events;
  DWORD m_cookie = kNotAdvised;
  CComPtr<IConnectionPoint> m_point;
  CComPtr<IDispatch> m_sink;  // the subscribed sink while advised
};
