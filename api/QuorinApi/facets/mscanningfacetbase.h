// MScanningFacetBase: the base of the scanning facets. It owns the facet's tracking and trigger
// channels, builds them when the measurement device activates the facet and disables them when
// the run ends, opens and closes a patch on the trigger channel together with the device's
// measurement, and serves the scanner operations every scanning facet interface has. It also
// raises the events of the scanning facets' one event interface: state changes and status
// texts (repeated ones dropped) on the facet's outgoing event thread, cycle events at once on
// the channels' threads, patch events now or queued on the event thread.
#pragma once

#include <atomic>
#include <initializer_list>
#include <memory>

#include "api/QuorinApi/facets/facethandlers.h"
#include "api/QuorinApi/facets/mhandheldfacetbase.h"
#include "api/QuorinApi/facets/mscanningtrackingchannelbase.h"
#include "api/QuorinApi/facets/mscanningtriggerchannelbase.h"
#include "api/QuorinApi/device/mdesynceventscheduler.h"
#include "api/interfaces/quorinapifacets.h"
#include "framework/core/mmutex.h"
#include "framework/core/mstring.h"
#include "platform/oleaut/bstr.h"

class MScanningFacetBase : public MHandheldFacetBase,
                           public IHandheldTrackingChannelEventHandler,
                           public IHandheldTriggerChannelEventHandler,
                           public IFacetEventRaiser {
 public:
  // Creates and enables the outgoing event scheduler.
  MScanningFacetBase();
  // The channels go first: their threads call the facet.
  ~MScanningFacetBase() override;

  // Replaces the channels of an earlier run with new ones as wished (the trigger channel
  // enabled) and keeps the run's id; a channel's error propagates and the id is not kept.
  virtual void CommonActivate(LONG measurementId);
  // Disables the channels (closing an open patch); they stay for the client to empty.
  virtual void CommonRevoke();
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
  HRESULT GetScannerProperties(BSTR* descriptionXml, IQuorinApiError** error);
  // The preset names, one per line.
  HRESULT GetLaserProfileList(BSTR* profileNames, IQuorinApiError** error);
  HRESULT ActivateLaserProfile(BSTR profileName, IQuorinApiError** error);

  // Events
  // A new status text is queued for OnStatusMessage; a state change for OnStateChange.
  void OnStatusMessage(const MString& text) override;
  void OnStateChange(DeviceState newState) override;
  void RaiseEventTrackingCycleAvailable() override;
  void RaiseEventTriggerCycleAvailable() override;
  void RaiseEventStateChange(DeviceState state) override;
  void RaiseEventStatusMessage(const MString& text) override;
  // Fires OnPatchStarted or OnPatchStopped (dispid) now, on the calling thread.
  void FirePatchEvent(DISPID dispid, ULONG patchNumber);
  // Fires it on the event thread.
  void SchedulePatchEvent(DISPID dispid, ULONG patchNumber);

 protected:
  // Fires the event at the facet's sinks.
  virtual void FireEvent(DISPID dispid, std::initializer_list<VARIANT> arguments) = 0;
  // The final release (see MHandheldFacetBase) with the facet's run and event thread.
  void ReleaseFacet() { MHandheldFacetBase::ReleaseFacet(m_measurementId, m_scheduler); }
  void DeleteChannels() override;

  // The device, or (className, method, "ApiUnavailable") when the root object is gone.
  MDeviceRef RequireDevice(const TCHAR* className, const TCHAR* method);

  bool m_trackingWanted = false;
  bool m_triggerWanted = false;
  std::unique_ptr<MScanningTrackingChannelBase> m_trackingChannel;
  std::unique_ptr<MScanningTriggerChannelBase> m_triggerChannel;
  // Set by Activate and Revoke under the device's lock; read by a final release on any thread.
  std::atomic<LONG> m_measurementId{0};

 private:
  ULONG m_currentPatch = 0;
  MMutex m_statusLock;
  MString m_lastStatusMessage;
  MDesyncEventScheduler m_scheduler;
};
