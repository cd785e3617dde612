// The measurement facets as clients see them: the channels a facet is initialised with, the
// interface every facet extends, and each facet's interface, events and class identifier.
// Clients obtain facets from the root object's CreateMeasurementFacet with the identifier of the
// facet's main interface; facets have no class factory.
#pragma once

#include "api/QuorinApi/device/devicestate.h"
#include "api/interfaces/quorinapicycles.h"
#include "platform/com/typelib.h"

// The API's error object (declared with the root object's interfaces).
struct IQuorinApiError;

enum Channel : LONG {
  TactileTracking = 0,
  TactileTrigger = 1,
  ScanningTracking = 2,
  ScanningTrigger = 3,
};

struct IMeasurementFacet : IUnknown {
  virtual HRESULT GetState(DeviceState* state, IQuorinApiError** error) = 0;
  virtual HRESULT Initialise(ULONG channelListSize, Channel* channelList,
                             IQuorinApiError** error) = 0;
  virtual HRESULT Disable(IQuorinApiError** error) = 0;

 protected:
  ~IMeasurementFacet() = default;
};
QUORIN_DEFINE_IID(IMeasurementFacet, 0xDBE398E4, 0xD3E7, 0x4DAA, 0xA8, 0x34, 0x8E, 0xD3, 0x1C,
                  0xF9, 0x2A, 0xFF);

// Tactile points measured with a hand-held or arm-mounted probe.
struct IMeasurementFacetHandheldTactile : IMeasurementFacet {
  virtual HRESULT Start(IQuorinApiError** error) = 0;
  virtual HRESULT Stop(IQuorinApiError** error) = 0;
  virtual HRESULT GetNumberOfRemainingTriggerCycles(ULONG* numberOfRemainingCycles) = 0;
  // Waits up to blockingTimeoutMs (0 polls, 0xFFFFFFFF without limit) for the oldest cycle;
  // null with S_OK when none came.
  virtual HRESULT RetrieveTriggerCycle(ULONG blockingTimeoutMs, ICycleTactile** cycle,
                                       IQuorinApiError** error) = 0;
  // The newest tracking cycle, or null when none came since the last retrieval.
  virtual HRESULT RetrieveTrackingCycle(ICycleTactile** cycle, IQuorinApiError** error) = 0;
  virtual HRESULT GetLocaliserProperties(BSTR* descriptionXml, IQuorinApiError** error) = 0;

 protected:
  ~IMeasurementFacetHandheldTactile() = default;
};
QUORIN_DEFINE_IID(IMeasurementFacetHandheldTactile, 0xA007B151, 0x8059, 0x4EAA, 0x84, 0x25, 0x16,
                  0xC3, 0x2C, 0x15, 0x56, 0x79);

// Events of the tactile facet:
//   1 OnTriggerCycleAvailable(), 2 OnTrackingCycleAvailable() on the channels' threads;
//   4 OnStateChange(DeviceState newDeviceState), 6 OnStatusMessage(BSTR statusMessage) on the
//   facet's event thread.
struct _IMeasurementFacetHandheldTactileEvents : IDispatch {};
QUORIN_DEFINE_IID(_IMeasurementFacetHandheldTactileEvents, 0x239CB601, 0x9202, 0x4EB5, 0x8F, 0x9F,
                  0xE2, 0x35, 0x1F, 0xD5, 0xB6, 0xA5);
inline constexpr const IID& DIID__IMeasurementFacetHandheldTactileEvents =
    IID__IMeasurementFacetHandheldTactileEvents;
inline constexpr DISPID DISPID_Tactile_OnTriggerCycleAvailable = 1;
inline constexpr DISPID DISPID_Tactile_OnTrackingCycleAvailable = 2;
inline constexpr DISPID DISPID_Tactile_OnStateChange = 4;
inline constexpr DISPID DISPID_Tactile_OnStatusMessage = 6;

inline constexpr CLSID CLSID_CCoMHandheldTactileFacet = {
    0x08BEDA77, 0xA41A, 0x4DC4, {0xB1, 0x30, 0x6F, 0xC6, 0x13, 0x84, 0xD0, 0x39}};

// Deprecated. Use calibration handle instead. Kept for old clients: it reports the device's
// state and the localiser's properties and can never be initialised.
struct IMeasurementFacetLocaliserCalibration : IMeasurementFacet {
  virtual HRESULT GetLocaliserProperties(BSTR* descriptionXml, IQuorinApiError** error) = 0;

 protected:
  ~IMeasurementFacetLocaliserCalibration() = default;
};
QUORIN_DEFINE_IID(IMeasurementFacetLocaliserCalibration, 0x93957FC2, 0xAE00, 0x424A, 0x8C, 0xB3,
                  0xE1, 0xF3, 0x32, 0x6A, 0x59, 0x93);

inline constexpr CLSID CLSID_CCoMLocaliserCalibrationFacet = {
    0xA28E9FC4, 0xAB0F, 0x43CC, {0xA0, 0xB1, 0xB8, 0xE9, 0x0A, 0x78, 0xF4, 0xEE}};
