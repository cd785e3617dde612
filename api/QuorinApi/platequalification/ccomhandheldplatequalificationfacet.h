// CCoMHandheldPlateQualificationFacet: the facet through which a client runs a plate
// qualification, a guided sequence of scans of a flat plate of known width that computes where
// the line scanner sits on its localiser. It owns the twelve states of the procedure and the
// id of the current one, the control states the client mirrors, the scan lines collected, the
// plate reference the steps share, the qualification engine and an optional tracking channel.
// The client's controls and the localiser's buttons (0 Down: the step's primary action, 1 Down:
// back) become calls on the current state under the facet's activation lock; a button pressed
// while the lock is held is dropped. The engine's stripe outcomes go to the current state on
// the stripe filter thread.
//
// Events: OnControlUpdate, OnQualificationFinished, OnStateChange and OnStatusMessage are fired
// on the facet's own event thread; the others on the thread that raised them (the client's
// call, the device's event thread for a button, the stripe filter thread, the tracking
// channel's thread). A sink's failure is logged; on a client's call it fails the call
// ("Raise"), on a worker thread it goes no further.
#pragma once

#include <atomic>
#include <memory>

#include "api/QuorinApi/facets/facethandlers.h"
#include "api/QuorinApi/facets/mdeferredrelease.h"
#include "api/QuorinApi/facets/meventfacetbase.h"
#include "api/QuorinApi/facets/mhandheldscanningtrackingchannel.h"
#include "api/QuorinApi/mplatequalificationdata.h"
#include "api/QuorinApi/platequalification/iplatequalificationfacet.h"
#include "api/QuorinApi/platequalification/mplatequalificationcontrolstate.h"
#include "api/QuorinApi/platequalification/mplatequalificationstate.h"
#include "api/QuorinApi/platequalification/mplatereference.h"
#include "platform/com/provideclassinfo.h"
#include "api/interfaces/quorinapifacets.h"
#include "platform/com/comobject.h"
#include "platform/com/cpimpl.h"

class CCoMHandheldPlateQualificationFacet
    : public MFacetObjectRoot<CCoMHandheldPlateQualificationFacet>,
      public MEventFacetBase,
      public IMeasurementFacetHandheldPlateQualification,
      public IMeasurementFacetConfiguration,
      public IHandheldTrackingChannelEventHandler,
      public IPlateQualificationFacetEventHandler,
      public IPlateQualificationFacet,
      public IFilterStripeProgress,
      public IConnectionPointContainerImpl<CCoMHandheldPlateQualificationFacet>,
      public IConnectionPointImpl<CCoMHandheldPlateQualificationFacet,
                                  &DIID__IMeasurementFacetHandheldPlateQualificationEvents>,
      public IConnectionPointImpl<CCoMHandheldPlateQualificationFacet, &IID_IPropertyNotifySink>,
      public IProvideClassInfo2Impl<&CLSID_CCoMHandheldPlateQualificationFacet,
                                    &IID_IMeasurementFacetHandheldPlateQualification,
                                    &DIID__IMeasurementFacetHandheldPlateQualificationEvents> {
 public:
  BEGIN_COM_MAP(CCoMHandheldPlateQualificationFacet)
    COM_INTERFACE_ENTRY(IMeasurementFacetHandheldPlateQualification)
    COM_INTERFACE_ENTRY(IMeasurementFacet)
    COM_INTERFACE_ENTRY(IMeasurementFacetConfiguration)
    COM_INTERFACE_ENTRY(IConnectionPointContainer)
    COM_INTERFACE_ENTRY(IProvideClassInfo2)
    COM_INTERFACE_ENTRY(IProvideClassInfo)
  END_COM_MAP()
  BEGIN_CONNECTION_POINT_MAP(CCoMHandheldPlateQualificationFacet)
    CONNECTION_POINT_ENTRY(DIID__IMeasurementFacetHandheldPlateQualificationEvents)
    CONNECTION_POINT_ENTRY(IID_IPropertyNotifySink)
  END_CONNECTION_POINT_MAP()

  CCoMHandheldPlateQualificationFacet();
  ~CCoMHandheldPlateQualificationFacet() override;
  // Leaves a Ready or Measuring run this facet owns (an error is logged and dropped) and stops
  // the engine, the tracking channel and the event thread before the states go.
  void FinalRelease() { ReleaseFacet(m_measurementId); }

  // The binding, then the twelve states (which read the tolerances of the persistence path).
  void HookDeviceStateChange(DWORD contextId) override;

  // IMeasurementFacet
  HRESULT GetState(DeviceState* state, IQuorinApiError** error) override;
  // Only ScanningTracking (a tracking channel) may be asked for; the facet then enters Initial.
  HRESULT Initialise(ULONG channelListSize, Channel* channelList,
                     IQuorinApiError** error) override;
  HRESULT Disable(IQuorinApiError** error) override;
  // IMeasurementFacetConfiguration: "<Settings><PlateWidth type="float">...</PlateWidth>
  // </Settings>", the plate's width in mm; "Missing plate width setting" without it.
  HRESULT Configure(BSTR facetSettingsXml, IQuorinApiError** error) override;
  // IMeasurementFacetHandheldPlateQualification
  // Start, Back, Accept, Continue and Retry go to the current state; Cancel ends the run and
  // raises OnQualificationFinished; "ControlUnknown" for the others.
  HRESULT OnControlActivated(QualificationControl control, IQuorinApiError** error) override;
  HRESULT RetrieveTrackingCycle(ICycleScanning** cycle, IQuorinApiError** error) override;
  HRESULT GetFovCoverage(ULONG size, ULONG* length, QualificationFovCoverageCell* cells,
                         ULONG* requiredSize) override;
  HRESULT GetLinearCoverage(ULONG size, ULONG* length, QualificationLinearCoverageCell* cells,
                            ULONG* requiredSize) override;

  // From the measurement device
  bool OnLocaliserButtonEvent(BYTE button, ButtonEvent event) override;
  // A new engine attached to the run's position source and the tracking channel asked for.
  void Activate(LONG measurementId) override;
  // Stops tracking and enters Inactive; the engine and the channel stay until the next
  // activation.
  void Revoke() override;
  // From the tracking channel
  void RaiseEventTrackingCycleAvailable() override;
  // From the engine's stripe filter thread: to the current state.
  void OnFilterStripeMessage(DWORD code, bool accepted) override;

  // IPlateQualificationFacetEventHandler
  void RaiseEventUserMessage(const MString& text, LONG messageType) override;
  void RaiseEventControlUpdate(LONG control, LONG controlState) override;
  void RaiseEventUserHint(LONG hint) override;
  void RaiseEventGlobalProgress(LONG step, LONG totalSteps) override;
  void RaiseEventFovCoverageUpdate() override;
  void RaiseEventLinearCoverage() override;
  void RaiseEventStepProgress(LONG percentage) override;
  void RaiseEventQualificationFinished() override;
  // The queued events, on the event thread; the firing's result is dropped.
  void FireControlUpdate(LONG control, LONG controlState);
  void FireQualificationFinished();

  // IPlateQualificationFacet
  // The current state's exit, the target's check of the move (which may refuse it with the
  // current state kept), the target made current, its entry.
  void ChangeState(LONG stateId) override;
  LONG GetCurrentStateId() const override { return m_currentStateId.load(); }
  void StartDevice() override;
  void StopDevice() override;
  std::shared_ptr<MQualificationLinebufferEngine> GetEngine() override;
  MString GetPersistencePath() override;
  MString GetLocaleName() override;
  void LogErrorEvent(const MException& exception) override {
    MHandheldFacetBase::LogErrorEvent(exception);
  }
  void GetDeviceProperties(MString& localiser, MString& scanner) override;
  MPlateReference& GetPlateReference() override { return m_plateReference; }

  // The state of the id (one of the twelve), for the tests.
  MPlateQualificationState* GetStateObject(LONG stateId) const;
  MPlateQualificationData& GetData() { return m_data; }

 private:
  using Events = IConnectionPointImpl<CCoMHandheldPlateQualificationFacet,
                                      &DIID__IMeasurementFacetHandheldPlateQualificationEvents>;

  void FireEvent(DISPID dispid, std::initializer_list<VARIANT> arguments) override {
    Events::FireDispatch(dispid, arguments);
  }
  // A direct event: fired on this thread; a failure is logged, and raised as "Raise" of method
  // unless this is one of the framework's worker threads.
  void FireDirect(const TCHAR* method, DISPID dispid, std::initializer_list<VARIANT> arguments);
  void DeleteChannels() override;
  void CreateQualificationStates();
  // Steps 4 and 5 of ChangeState: the state made current and entered.
  void EnterState(LONG stateId);
  MPlateQualificationState& CurrentState() const;
  // The current state's cells, copied under its cells lock by the coverage protocol.
  template <class Cell, class Get>
  HRESULT CopyCoverage(ULONG size, ULONG* length, Cell* cells, ULONG* requiredSize, Get get);
  // The native position source behind the run's consumer, which must be the one Initialise
  // made.
  MPipeline::ISource<MPositionInfo>* GetTriggerSource(ILocaliserCycleConsumer* consumer);

  // Set by Activate and Revoke under the activation lock; read by a final release on any thread.
  std::atomic<LONG> m_measurementId{0};
  // Written by Activate under the activation lock, read by the final state under it.
  MString m_localiserProperties;
  MString m_scannerProperties;
  MPlateQualificationControlState m_controlStates{this};
  MPlateReference m_plateReference;
  MPlateQualificationData m_data;
  std::unique_ptr<MPlateQualificationState> m_states[kStateCount];
  std::atomic<LONG> m_currentStateId{kStateInactive};
  bool m_trackingRequested = false;
  MFacetChannel<MHandheldScanningTrackingChannel> m_trackingChannel;
  MFacetChannel<MQualificationLinebufferEngine> m_engine;
  // The consumer of the last Initialise, known again when the device hands it back.
  CComPtr<ILocaliserCycleConsumer> m_consumer;
};

// A new plate qualification facet bound to the root object entered under contextId, as
// IUnknown with one reference in *facet; the creation's HRESULT when it fails.
HRESULT CreatePlateQualificationFacet(DWORD contextId, IUnknown** facet);
