// CCoMScannerCalibrationFacet: exclusive control of the line scanner for a calibration tool.
// When the device accepts its Initialise, the facet blocks the scanner for its run and keeps the
// scanner connection's raw control interface for GetControl until the run ends; a scanning
// tracking channel (when asked for) goes on delivering tracking cycles. It unblocks and ends
// only what it holds itself: the scanner block of its own run and the run it owns. State events
// are fired on the facet's own event thread (never under the device's lock), cycle events on
// the tracking channel's notification thread.
#pragma once

#include <atomic>
#include <memory>

#include "api/QuorinApi/facets/facethandlers.h"
#include "api/QuorinApi/facets/mdeferredrelease.h"
#include "api/QuorinApi/facets/meventfacetbase.h"
#include "api/QuorinApi/facets/mhandheldscanningtrackingchannel.h"
#include "api/interfaces/quorinapifacets.h"
#include "framework/core/mmutex.h"
#include "platform/com/comobject.h"
#include "platform/com/cpimpl.h"
#include "platform/com/provideclassinfo.h"

class CCoMScannerCalibrationFacet
    : public MFacetObjectRoot<CCoMScannerCalibrationFacet>,
      public MEventFacetBase,
      public IMeasurementFacetScannerCalibration,
      public IHandheldTrackingChannelEventHandler,
      public IConnectionPointContainerImpl<CCoMScannerCalibrationFacet>,
      public IConnectionPointImpl<CCoMScannerCalibrationFacet,
                                  &DIID__IMeasurementFacetScannerCalibrationEvents>,
      public IConnectionPointImpl<CCoMScannerCalibrationFacet, &IID_IPropertyNotifySink>,
      public IProvideClassInfo2Impl<&CLSID_CCoMScannerCalibrationFacet,
                                    &IID_IMeasurementFacetScannerCalibration,
                                    &DIID__IMeasurementFacetScannerCalibrationEvents> {
 public:
  BEGIN_COM_MAP(CCoMScannerCalibrationFacet)
    COM_INTERFACE_ENTRY(IMeasurementFacetScannerCalibration)
    COM_INTERFACE_ENTRY(IMeasurementFacet)
    COM_INTERFACE_ENTRY(IConnectionPointContainer)
    COM_INTERFACE_ENTRY(IProvideClassInfo2)
    COM_INTERFACE_ENTRY(IProvideClassInfo)
  END_COM_MAP()
  BEGIN_CONNECTION_POINT_MAP(CCoMScannerCalibrationFacet)
    CONNECTION_POINT_ENTRY(DIID__IMeasurementFacetScannerCalibrationEvents)
    CONNECTION_POINT_ENTRY(IID_IPropertyNotifySink)
  END_CONNECTION_POINT_MAP()

  CCoMScannerCalibrationFacet();
  ~CCoMScannerCalibrationFacet() override;
  // Unblocks the scanner when this facet holds it and leaves a Ready or Measuring run it owns;
  // errors are logged and dropped.
  void FinalRelease();

  // IMeasurementFacet
  HRESULT GetState(DeviceState* state, IQuorinApiError** error) override;
  // ScanningTracking asks for a tracking channel, ScanningTrigger is refused at activation
  // ("NoTriggerChannelSupported"), other channels are ignored.
  HRESULT Initialise(ULONG channelListSize, Channel* channelList,
                     IQuorinApiError** error) override;
  // Unblocks the scanner when this facet holds it, then ends the run it owns.
  HRESULT Disable(IQuorinApiError** error) override;
  // IMeasurementFacetScannerCalibration
  // A new reference to the scanner's control; "BadState" unless this facet holds it.
  HRESULT GetControl(IUnknown** scannerMetal, IQuorinApiError** error) override;
  HRESULT RetrieveTrackingCycle(ICycleScanning** cycle, IQuorinApiError** error) override;
  HRESULT GetScannerProperties(BSTR* descriptionXml, IQuorinApiError** error) override;

  // From the measurement device
  bool OnLocaliserButtonEvent(BYTE, ButtonEvent) override { return false; }
  // The calibration facet has no status event.
  void OnStatusMessage(const MString&) override {}
  // Builds the tracking channel asked for, then blocks the scanner for the run and keeps its
  // control ("BlockScanner" over the device's error).
  void Activate(LONG measurementId) override;
  // Stops tracking and lets the control go; the channel stays until the next activation.
  void Revoke() override;
  // From the channel
  void RaiseEventTrackingCycleAvailable() override;

 private:
  using Events = IConnectionPointImpl<CCoMScannerCalibrationFacet,
                                      &DIID__IMeasurementFacetScannerCalibrationEvents>;

  void FireEvent(DISPID dispid, std::initializer_list<VARIANT> arguments) override {
    Events::FireDispatch(dispid, arguments);
  }

  // Blocks the scanner and keeps its control; a failure of the block itself is undone, while
  // a block that another holder keeps ("AlreadyBlocked") is left alone.
  void BlockScanner(IHandheldMeasurementDevice* device, LONG measurementId);
  // The device's UnblockScanner when this facet holds the scanner.
  void UnblockHeldScanner(IHandheldMeasurementDevice* device);
  void ReleaseControl();
  bool IsControlHeld();
  void DeleteChannels() override { DeleteChannel(m_trackingChannel); }

  bool m_trackingRequested = false;
  bool m_triggerRequested = false;
  MFacetChannel<MHandheldScanningTrackingChannel> m_trackingChannel;
  // Set by Activate and Revoke under the activation lock; read by a final release on any thread.
  std::atomic<LONG> m_measurementId{0};
  // Guards the control: GetControl runs on client threads while the device revokes the facet.
  MMutex m_controlLock;
  bool m_controlHeld = false;
  CComPtr<IUnknown> m_scannerControl;
};
