// MScanningFacetBase: the base of the scanning facets. It owns the facet's tracking and trigger
// channels, builds them when the measurement device activates the facet and disables them when
// the run ends, opens and closes a patch on the trigger channel together with the device's
// measurement, and serves the scanner operations every scanning facet interface has. It also
// raises the events of the scanning facets' one event interface: state changes and status
// texts on the facet's outgoing event thread (see MEventFacetBase), cycle events at once on
// the channels' threads, patch events on the calling thread or queued on the event thread, in
// the order the patches started and stopped.
#pragma once

#include <atomic>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "api/QuorinApi/facets/facethandlers.h"
#include "api/QuorinApi/facets/meventfacetbase.h"
#include "api/QuorinApi/facets/mscanningtrackingchannelbase.h"
#include "api/QuorinApi/facets/mscanningtriggerchannelbase.h"
#include "api/interfaces/quorinapifacets.h"
#include "framework/core/mstring.h"
#include "platform/oleaut/bstr.h"

class MScanningFacetBase : public MEventFacetBase,
                           public IHandheldTrackingChannelEventHandler,
                           public IHandheldTriggerChannelEventHandler {
 public:
  MScanningFacetBase();
  // The channels go first: their threads call the facet.
  ~MScanningFacetBase() override;

  // Replaces the channels of an earlier run with new ones as wished (the trigger channel
  // enabled) and keeps the run's id; a channel's error propagates and the id is not kept.
  virtual void CommonActivate(LONG measurementId);
  // Disables the channels (closing an open patch); they stay for the client to empty.
  virtual void CommonRevoke();
  // CommonRevoke (through RunRevoke); a patch that was running is announced (OnPatchStopped
  // with its number) on the event thread, since the device may revoke under its own lock.
  void Revoke() override;
  // Wishes for the scanning channels of the list; false for a null list with entries or a
  // channel of another kind.
  bool ChooseChannels(ULONG channelListSize, const Channel* channelList);
  // Replace the channel with a new one of the facet's kind.
  virtual void CreateTrackingChannel() = 0;
  virtual void CreateTriggerChannel() = 0;

  // Opens a patch on the trigger channel, then starts the device's measurement; a refusal
  // closes the patch again. "NoTriggerChannel" without a trigger channel, "ApiUnavailable"
  // without a device.
  void StartMeasuring();
  // Stops the device's measurement, then closes the patch. "ApiUnavailable" without a device.
  void StopMeasuring();
  ULONG GetCurrentPatch() const { return m_currentPatch; }

  // Bodies of the COM methods every scanning facet has.
  // Ends the facet's run at the device, then Revoke.
  HRESULT Disable(IQuorinApiError** error);
  HRESULT GetNumberOfRemainingTriggerCycles(ULONG* numberOfRemainingCycles);
  HRESULT GetScannerProperties(BSTR* descriptionXml, IQuorinApiError** error);
  // The preset names, one per line.
  HRESULT GetLaserProfileList(BSTR* profileNames, IQuorinApiError** error);
  HRESULT ActivateLaserProfile(BSTR profileName, IQuorinApiError** error);
  // Bodies of the client's Start and Stop of the facets whose client runs the patches.
  // Opens a patch and starts measuring, then OnPatchStarted with its number on the calling
  // thread; "PatchOpen" while a patch is open, "NoTriggerChannel" without a trigger channel.
  HRESULT Start(IQuorinApiError** error);
  // Stops measuring and closes the patch, then OnPatchStopped with its number (0 when none
  // was open) on the calling thread.
  // Either's event goes on the event thread instead while an earlier patch event waits there
  // or on another calling thread.
  HRESULT Stop(IQuorinApiError** error);

  // Events
  void RaiseEventTrackingCycleAvailable() override;
  void RaiseEventTriggerCycleAvailable() override;
  // Fires OnPatchStarted or OnPatchStopped (dispid) now, on the calling thread.
  void FirePatchEvent(DISPID dispid, ULONG patchNumber);
  // Under the activation lock: fires it on the event thread, after every patch event begun
  // before (one still to be fired on its calling thread included).
  void SchedulePatchEvent(DISPID dispid, ULONG patchNumber);

 protected:
  // The final release (see MHandheldFacetBase) with the facet's run and event thread.
  void ReleaseFacet() { MEventFacetBase::ReleaseFacet(m_measurementId); }
  void DeleteChannels() override;

  bool m_trackingWanted = false;
  bool m_triggerWanted = false;
  MFacetChannel<MScanningTrackingChannelBase> m_trackingChannel;
  MFacetChannel<MScanningTriggerChannelBase> m_triggerChannel;
  // Set by Activate and Revoke under the activation lock; read by a final release on any thread.
  std::atomic<LONG> m_measurementId{0};

 private:
  // The patch events reach the client in the order they were begun under the activation lock:
  // one is fired on its calling thread only when no earlier one waits for the event thread,
  // and the ones begun while it is pending wait for it; no thread waits for another.
  // Under the activation lock: true when the caller fires the event itself, then calls
  // EndCallerPatchEvent; else it is scheduled.
  bool BeginCallerPatchEvent(DISPID dispid, ULONG patchNumber);
  // The caller's event is fired: the ones held for it go to the event thread.
  void EndCallerPatchEvent();
  // Start's and Stop's body: body (under the activation lock) returns the patch of the event
  // dispid, which the caller fires after the lock when it may.
  template <class Body>
  HRESULT RunPatchCall(IQuorinApiError** error, DISPID dispid, Body body);
  // A patch event on the event thread; it counts as queued until it is fired.
  class QueuedPatchEvent;
  // Queues the event for the event thread; under m_patchEventsLock.
  void QueuePatchEvent(DISPID dispid, ULONG patchNumber);

  ULONG m_currentPatch = 0;
  std::mutex m_patchEventsLock;
  int m_queuedPatchEvents = 0;      // on the event thread, not fired yet
  bool m_callerPatchEvent = false;  // one is being fired on its calling thread
  std::vector<std::pair<DISPID, ULONG>> m_heldPatchEvents;  // begun while it is
};
