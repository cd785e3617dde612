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

#include "api/QuorinApi/facets/facethandlers.h"
#include "api/QuorinApi/facets/mdeferredrelease.h"
#include "api/QuorinApi/facets/meventfacetbase.h"
#include "api/QuorinApi/facets/mhandheldtactiletrackingchannel.h"
#include "api/QuorinApi/facets/mhandheldtactiletriggerchannel.h"
#include "api/interfaces/quorinapifacets.h"
#include "platform/com/comobject.h"
#include "platform/com/cpimpl.h"
#include "platform/com/provideclassinfo.h"

class CCoMHandheldTactileFacet
    : public MFacetObjectRoot<CCoMHandheldTactileFacet>,
      public MEventFacetBase,
      public IMeasurementFacetHandheldTactile,
      public IHandheldTrackingChannelEventHandler,
      public IHandheldTriggerChannelEventHandler,
      public IConnectionPointContainerImpl<CCoMHandheldTactileFacet>,
      public IConnectionPointImpl<CCoMHandheldTactileFacet,
                                  &DIID__IMeasurementFacetHandheldTactileEvents>,
      public IConnectionPointImpl<CCoMHandheldTactileFacet, &IID_IPropertyNotifySink>,
      public IProvideClassInfo2Impl<&CLSID_CCoMHandheldTactileFacet, &IID_IMeasurementFacetHandheldTactile,
                                    &DIID__IMeasurementFacetHandheldTactileEvents> {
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
  // The channels stop their threads before the base goes.
  ~CCoMHandheldTactileFacet() override;
  // Leaves a Ready or Measuring run this facet owns; an error is logged and dropped.
  void FinalRelease() { ReleaseFacet(m_measurementId); }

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
  void Activate(LONG measurementId) override;
  void Revoke() override;
  // From the channels
  void RaiseEventTrackingCycleAvailable() override;
  void RaiseEventTriggerCycleAvailable() override;

 private:
  using Events =
      IConnectionPointImpl<CCoMHandheldTactileFacet, &DIID__IMeasurementFacetHandheldTactileEvents>;

  void FireEvent(DISPID dispid, std::initializer_list<VARIANT> arguments) override {
    Events::FireDispatch(dispid, arguments);
  }
  void DeleteChannels() override;
  // The native sampling tool behind the run's consumer, which must be the one Initialise made.
  IPositionSourceTactile* GetTriggerSource(ILocaliserCycleConsumer* consumer);

  bool m_trackingRequested = false;
  bool m_triggerRequested = false;
  MFacetChannel<MHandheldTactileTrackingChannel> m_trackingChannel;
  MFacetChannel<MHandheldTactileTriggerChannel> m_triggerChannel;
  // Set by Activate and Revoke under the activation lock; read by a final release on any thread.
  std::atomic<LONG> m_measurementId{0};
  // The consumer of the last Initialise, known again when the device hands it back.
  CComPtr<ILocaliserCycleConsumer> m_consumer;
};
