// CCoMHandheldTactileFacet: the facet through which a client takes tactile points with a
// hand-held or arm-mounted probe. Initialise makes the device ready for it with the tactile
// channels asked for; Start and Stop run the measurement, in which every probed point the
// localiser driver reports becomes a trigger cycle kept until retrieved; the tracking channel
// samples the probe's pose 25 times a second and keeps the newest. The facet consumes no button
// event. State and status events are fired on its own event thread, cycle events on the
// channels' notification threads.
#pragma once

#include <atomic>
#include <memory>

#include "api/QuorinApi/device/mdesynceventscheduler.h"
#include "api/QuorinApi/facets/facethandlers.h"
#include "api/QuorinApi/facets/mdeferredrelease.h"
#include "api/QuorinApi/facets/mhandheldfacetbase.h"
#include "api/QuorinApi/facets/mhandheldtactiletrackingchannel.h"
#include "api/QuorinApi/facets/mhandheldtactiletriggerchannel.h"
#include "api/QuorinApi/root/iprovideclassinfoimpl.h"
#include "api/interfaces/quorinapifacets.h"
#include "framework/core/mmutex.h"
#include "platform/com/comobject.h"
#include "platform/com/cpimpl.h"

class CCoMHandheldTactileFacet
    : public MFacetObjectRoot<CCoMHandheldTactileFacet>,
      public MHandheldFacetBase,
      public IMeasurementFacetHandheldTactile,
      public IHandheldTrackingChannelEventHandler,
      public IHandheldTriggerChannelEventHandler,
      public IFacetEventRaiser,
      public IConnectionPointContainerImpl<CCoMHandheldTactileFacet>,
      public IConnectionPointImpl<CCoMHandheldTactileFacet,
                                  &DIID__IMeasurementFacetHandheldTactileEvents>,
      public IConnectionPointImpl<CCoMHandheldTactileFacet, &IID_IPropertyNotifySink>,
      public IProvideClassInfo2Impl<&DIID__IMeasurementFacetHandheldTactileEvents> {
 public:
  BEGIN_COM_MAP(CCoMHandheldTactileFacet)
    COM_INTERFACE_ENTRY(IMeasurementFacetHandheldTactile)
    COM_INTERFACE_ENTRY(IMeasurementFacet)
    COM_INTERFACE_ENTRY(IConnectionPointContainer)
    COM_INTERFACE_ENTRY(IProvideClassInfo2)
    COM_INTERFACE_ENTRY(IProvideClassInfo)
  END_COM_MAP()
  BEGIN_CONNECTION_POINT_MAP(CCoMHandheldTactileFacet)
    CONNECTION_POINT_ENTRY(DIID__IMeasurementFacetHandheldTactileEvents)
    CONNECTION_POINT_ENTRY(IID_IPropertyNotifySink)
  END_CONNECTION_POINT_MAP()

  CCoMHandheldTactileFacet();
  // The channels stop their threads before the scheduler and the base go.
  ~CCoMHandheldTactileFacet() override;
  // Leaves a Ready or Measuring run this facet owns; an error is logged and dropped.
  void FinalRelease() { ReleaseFacet(m_measurementId, m_scheduler); }

  // IMeasurementFacet
  HRESULT GetState(DeviceState* state, IQuorinApiError** error) override;
  HRESULT Initialise(ULONG channelListSize, Channel* channelList,
                     IQuorinApiError** error) override;
  HRESULT Disable(IQuorinApiError** error) override;
  // IMeasurementFacetHandheldTactile
  HRESULT Start(IQuorinApiError** error) override;
  HRESULT Stop(IQuorinApiError** error) override;
  HRESULT GetNumberOfRemainingTriggerCycles(ULONG* numberOfRemainingCycles) override;
  HRESULT RetrieveTriggerCycle(ULONG blockingTimeoutMs, ICycleTactile** cycle,
                               IQuorinApiError** error) override;
  HRESULT RetrieveTrackingCycle(ICycleTactile** cycle, IQuorinApiError** error) override;
  HRESULT GetLocaliserProperties(BSTR* descriptionXml, IQuorinApiError** error) override;

  // From the measurement device
  bool OnLocaliserButtonEvent(BYTE button, ButtonEvent event) override;
  void OnStatusMessage(const MString& text) override;
  void OnStateChange(DeviceState newState) override;
  void Activate(LONG measurementId) override;
  void Revoke() override;
  // From the channels and the event thread
  void RaiseEventTrackingCycleAvailable() override;
  void RaiseEventTriggerCycleAvailable() override;
  void RaiseEventStateChange(DeviceState state) override;
  void RaiseEventStatusMessage(const MString& text) override;

 private:
  using Events =
      IConnectionPointImpl<CCoMHandheldTactileFacet, &DIID__IMeasurementFacetHandheldTactileEvents>;

  // The device, or (method, "ApiUnavailable") when the root object is gone.
  MDeviceRef RequireDevice(const TCHAR* method);
  void DeleteChannels() override;
  // The native sampling tool behind the run's consumer, which must be the one Initialise made.
  IPositionSourceTactile* GetTriggerSource(ILocaliserCycleConsumer* consumer);

  bool m_trackingRequested = false;
  bool m_triggerRequested = false;
  std::unique_ptr<MHandheldTactileTrackingChannel> m_trackingChannel;
  std::unique_ptr<MHandheldTactileTriggerChannel> m_triggerChannel;
  // Set by Activate and Revoke under the device's lock; read by a final release on any thread.
  std::atomic<LONG> m_measurementId{0};
  // The consumer of the last Initialise, known again when the device hands it back.
  CComPtr<ILocaliserCycleConsumer> m_consumer;
  MMutex m_statusLock;
  MString m_lastStatusMessage;
  MDesyncEventScheduler m_scheduler;
};
