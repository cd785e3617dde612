// The measurement facets as clients see them: the channels a facet is initialised with, the
// interface every facet extends, and each facet's interface, events and class identifier.
// Clients obtain facets from the root object's CreateMeasurementFacet with the identifier of the
// facet's main interface; facets have no class factory.
#pragma once

#include "api/interfaces/devicestate.h"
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

// A facet's settings document.
struct IMeasurementFacetConfiguration : IUnknown {
  virtual HRESULT Configure(BSTR facetSettingsXml, IQuorinApiError** error) = 0;

 protected:
  ~IMeasurementFacetConfiguration() = default;
};
QUORIN_DEFINE_IID(IMeasurementFacetConfiguration, 0x892FC640, 0xB845, 0x4A28, 0x92, 0x7E, 0xAF,
                  0x8D, 0x11, 0x02, 0xE8, 0x29);

// Laser line scanning with a hand-held or arm-mounted scanner: patches started and stopped by
// the localiser's buttons once armed.
struct IMeasurementFacetHandheldScanning : IMeasurementFacet {
  virtual HRESULT Arm(IQuorinApiError** error) = 0;
  virtual HRESULT Disarm(IQuorinApiError** error) = 0;
  virtual HRESULT GetNumberOfRemainingTriggerCycles(ULONG* numberOfRemainingCycles) = 0;
  // The oldest cycle of patchNumber or a later patch (those of earlier patches are dropped;
  // 0: any patch), waiting up to blockingTimeoutMs; null with S_OK when none came.
  virtual HRESULT RetrieveTriggerCycle(ULONG blockingTimeoutMs, ULONG patchNumber,
                                       ICycleScanning** cycle, IQuorinApiError** error) = 0;
  virtual HRESULT RetrieveTrackingCycle(ICycleScanning** cycle, IQuorinApiError** error) = 0;
  virtual HRESULT GetLocaliserProperties(BSTR* descriptionXml, IQuorinApiError** error) = 0;
  virtual HRESULT GetScannerProperties(BSTR* descriptionXml, IQuorinApiError** error) = 0;
  // The laser profiles' names, one per line.
  virtual HRESULT GetLaserProfileList(BSTR* profileNames, IQuorinApiError** error) = 0;
  virtual HRESULT ActivateLaserProfile(BSTR profileName, IQuorinApiError** error) = 0;

 protected:
  ~IMeasurementFacetHandheldScanning() = default;
};
QUORIN_DEFINE_IID(IMeasurementFacetHandheldScanning, 0x61255004, 0x978D, 0x44F0, 0x89, 0x14, 0x03,
                  0x98, 0x31, 0xDA, 0x31, 0xF2);

// Events of the hand-held scanning facet:
//   1 OnPatchStarted(LONG patchNumber), 2 OnPatchStopped(LONG patchNumber) on the thread that
//   opens or closes the patch; 3 OnTriggerCycleAvailable(), 4 OnTrackingCycleAvailable() on
//   the channels' threads; 6 OnStateChange(DeviceState newDeviceState), 8 OnStatusMessage(BSTR
//   statusMessage) on the facet's event thread.
struct _IMeasurementFacetHandheldScanningEvents : IDispatch {};
QUORIN_DEFINE_IID(_IMeasurementFacetHandheldScanningEvents, 0x5DD846A4, 0xA996, 0x4FEB, 0x8B,
                  0x9A, 0xD3, 0x39, 0x28, 0x32, 0xE1, 0x4B);
inline constexpr const IID& DIID__IMeasurementFacetHandheldScanningEvents =
    IID__IMeasurementFacetHandheldScanningEvents;
inline constexpr DISPID DISPID_Scanning_OnPatchStarted = 1;
inline constexpr DISPID DISPID_Scanning_OnPatchStopped = 2;
inline constexpr DISPID DISPID_Scanning_OnTriggerCycleAvailable = 3;
inline constexpr DISPID DISPID_Scanning_OnTrackingCycleAvailable = 4;
inline constexpr DISPID DISPID_Scanning_OnStateChange = 6;
inline constexpr DISPID DISPID_Scanning_OnStatusMessage = 8;

inline constexpr CLSID CLSID_CCoMHandheldScanningFacet = {
    0xF13E1A1A, 0x0A29, 0x4591, {0x9F, 0x32, 0x8C, 0x5F, 0x5F, 0x3B, 0xD7, 0xAE}};

// Laser line scanning in which the client starts and stops each patch; the localiser's buttons
// all reach the client. Its events are the hand-held scanning facet's.
struct IMeasurementFacetPassiveScanning : IMeasurementFacetHandheldScanning {
  virtual HRESULT Start(IQuorinApiError** error) = 0;
  virtual HRESULT Stop(IQuorinApiError** error) = 0;

 protected:
  ~IMeasurementFacetPassiveScanning() = default;
};
QUORIN_DEFINE_IID(IMeasurementFacetPassiveScanning, 0x1B91E721, 0xBA94, 0x412D, 0x9A, 0x22, 0xFA,
                  0xBA, 0xC9, 0x8C, 0x66, 0x34);

inline constexpr CLSID CLSID_CCoMPassiveScanningFacet = {
    0x72D1CD80, 0x76A0, 0x4A78, {0xBD, 0xD1, 0xE0, 0x9F, 0x47, 0xDD, 0x57, 0xF5}};

// The scanner's lines as they come, without localiser poses: tracking cycles from
// initialisation on, trigger cycles per patch between Start and Stop. Its events are the
// hand-held scanning facet's (OnPatchStarted, OnPatchStopped on the calling thread).
struct IMeasurementFacetScanningRaw : IMeasurementFacet {
  virtual HRESULT GetNumberOfRemainingTriggerCycles(ULONG* numberOfRemainingCycles) = 0;
  // As the hand-held scanning facet's, for raw cycles.
  virtual HRESULT RetrieveTriggerCycle(ULONG blockingTimeoutMs, ULONG patchNumber,
                                       ICycleScanningRaw** cycle, IQuorinApiError** error) = 0;
  virtual HRESULT RetrieveTrackingCycle(ICycleScanningRaw** cycle, IQuorinApiError** error) = 0;
  virtual HRESULT GetScannerProperties(BSTR* descriptionXml, IQuorinApiError** error) = 0;
  virtual HRESULT GetLaserProfileList(BSTR* profileNames, IQuorinApiError** error) = 0;
  virtual HRESULT ActivateLaserProfile(BSTR profileName, IQuorinApiError** error) = 0;
  virtual HRESULT Start(IQuorinApiError** error) = 0;
  virtual HRESULT Stop(IQuorinApiError** error) = 0;

 protected:
  ~IMeasurementFacetScanningRaw() = default;
};
QUORIN_DEFINE_IID(IMeasurementFacetScanningRaw, 0x53AB7DAB, 0x0DB5, 0x49C1, 0x9C, 0x2D, 0x43, 0x8C,
                  0x0F, 0x1C, 0x1F, 0x51);

inline constexpr CLSID CLSID_CCoMScanningRawFacet = {
    0xBFFB35A5, 0x8308, 0x4241, {0xA8, 0xAA, 0x07, 0x76, 0x92, 0x59, 0x44, 0x04}};

// Quorin API internal interface. Subject to change without notice. Exclusive control of the
// line scanner for a calibration tool, which keeps receiving scanning tracking cycles.
struct IMeasurementFacetScannerCalibration : IMeasurementFacet {
  // The scanner's raw control interface while this facet holds the scanner.
  virtual HRESULT GetControl(IUnknown** scannerMetal, IQuorinApiError** error) = 0;
  virtual HRESULT RetrieveTrackingCycle(ICycleScanning** cycle, IQuorinApiError** error) = 0;
  virtual HRESULT GetScannerProperties(BSTR* descriptionXml, IQuorinApiError** error) = 0;

 protected:
  ~IMeasurementFacetScannerCalibration() = default;
};
QUORIN_DEFINE_IID(IMeasurementFacetScannerCalibration, 0x27D87645, 0x3BED, 0x42C5, 0xB1, 0xD1, 0xCD,
                  0xBA, 0x60, 0x3A, 0xA6, 0x58);

// Events of the scanner calibration facet: 1 OnTrackingCycleAvailable() on the tracking
// channel's thread; 2 OnStateChange(DeviceState newDeviceState).
struct _IMeasurementFacetScannerCalibrationEvents : IDispatch {};
QUORIN_DEFINE_IID(_IMeasurementFacetScannerCalibrationEvents, 0x9D57E1BF, 0x6369, 0x45A0, 0x90,
                  0x4B, 0xC2, 0x32, 0x63, 0x31, 0x06, 0xE6);
inline constexpr const IID& DIID__IMeasurementFacetScannerCalibrationEvents =
    IID__IMeasurementFacetScannerCalibrationEvents;
inline constexpr DISPID DISPID_ScannerCalibration_OnTrackingCycleAvailable = 1;
inline constexpr DISPID DISPID_ScannerCalibration_OnStateChange = 2;

inline constexpr CLSID CLSID_CCoMScannerCalibrationFacet = {
    0x8327C40D, 0x668D, 0x4D4F, {0xA0, 0x7C, 0x4B, 0x62, 0x4C, 0x10, 0x68, 0xDF}};

// Quorin API internal interface. Subject to change without notice. The plate qualification: a
// guided sequence of scans of a flat plate of known width (Configure's "Settings" document,
// "PlateWidth" in mm) that computes where the line scanner sits on its localiser. The client
// presses the controls (OnControlActivated) and the localiser's buttons (button 0 Down: the
// step's primary action, button 1 Down: back), mirrors the control states it is told of, and
// draws the coverage cells when their events come.
enum QualificationControl : LONG {
  QualificationControlStartButton = 0,
  QualificationControlBackButton = 1,
  QualificationControlAcceptButton = 2,
  QualificationControlContinueButton = 3,
  QualificationControlCancelButton = 4,
  QualificationControlRetryButton = 5,
  QualificationControlUserHint = 6,
  QualificationControlFovCoverage = 7,
  QualificationControlLinearCoverage = 8,
  QualificationControlStepProgress = 9,
};

enum QualificationControlState : LONG {
  QualificationControlStateHidden = 0,
  QualificationControlStateEnabled = 1,
  QualificationControlStateDisabled = 2,
};

enum QualificationUserMessageType : LONG {
  QualificationUserMessageTypeInstruction = 0,
  QualificationUserMessageTypeWarning = 1,
  QualificationUserMessageTypeError = 2,
};

enum QualificationUserHint : LONG {
  QualificationUserHintScanSide1 = 0,
  QualificationUserHintScanSide2 = 1,
  QualificationUserHintScanHorizontal = 2,
  QualificationUserHintScanHorizontal90 = 3,
  QualificationUserHintScanFront45Inclined = 4,
  QualificationUserHintScanBack45Inclined = 5,
  QualificationUserHintScanLeft45Inclined = 6,
  QualificationUserHintScanRight45Inclined = 7,
  QualificationUserHintScanVerticalFast = 8,
};

// A cell of the scanner's field of view (its four corners) and its coverage, 0 to 1.
struct QualificationFovCoverageCell {
  float x1, y1, x2, y2, x3, y3, x4, y4;
  float covered;
};

// An interval along the plate and its coverage, 0 to 1.
struct QualificationLinearCoverageCell {
  float from, to;
  float covered;
};

struct IMeasurementFacetHandheldPlateQualification : IMeasurementFacet {
  virtual HRESULT OnControlActivated(QualificationControl control, IQuorinApiError** error) = 0;
  // The newest tracking cycle, or null when none waits.
  virtual HRESULT RetrieveTrackingCycle(ICycleScanning** cycle, IQuorinApiError** error) = 0;
  // The current step's cells: requiredSize (when given) receives their count; E_INVALIDARG when
  // size is smaller, E_POINTER without length or cells; else length cells are copied.
  virtual HRESULT GetFovCoverage(ULONG size, ULONG* length, QualificationFovCoverageCell* cells,
                                 ULONG* requiredSize) = 0;
  virtual HRESULT GetLinearCoverage(ULONG size, ULONG* length,
                                    QualificationLinearCoverageCell* cells,
                                    ULONG* requiredSize) = 0;

 protected:
  ~IMeasurementFacetHandheldPlateQualification() = default;
};
QUORIN_DEFINE_IID(IMeasurementFacetHandheldPlateQualification, 0x364C70B5, 0x4E60, 0x42F3, 0x9F,
                  0xFF, 0xA6, 0xDF, 0x56, 0x30, 0x8A, 0x1F);

// Events of the plate qualification facet: 1 OnUserMessage(BSTR message,
// QualificationUserMessageType messageType), 3 OnUserHint(QualificationUserHint hintID),
// 4 OnGlobalProgress(LONG step, LONG totalSteps), 5 OnFovCoverageUpdate(),
// 6 OnLinearCoverageUpdate(), 7 OnStepProgress(LONG progressPercentage) on the thread of the
// step's work (the client's call or the stripe filter thread); 8 OnTrackingCycleAvailable() on
// the tracking channel's thread; 2 OnControlUpdate(QualificationControl control,
// QualificationControlState controlState), 9 OnQualificationFinished(), 10 OnStateChange(
// DeviceState newDeviceState), 11 OnStatusMessage(BSTR statusMessage) on the facet's event
// thread.
struct _IMeasurementFacetHandheldPlateQualificationEvents : IDispatch {};
QUORIN_DEFINE_IID(_IMeasurementFacetHandheldPlateQualificationEvents, 0xFEEA532E, 0x48A9, 0x4F19,
                  0x8D, 0x45, 0xD3, 0x9A, 0x46, 0x5D, 0x01, 0xAB);
inline constexpr const IID& DIID__IMeasurementFacetHandheldPlateQualificationEvents =
    IID__IMeasurementFacetHandheldPlateQualificationEvents;
inline constexpr DISPID DISPID_Plate_OnUserMessage = 1;
inline constexpr DISPID DISPID_Plate_OnControlUpdate = 2;
inline constexpr DISPID DISPID_Plate_OnUserHint = 3;
inline constexpr DISPID DISPID_Plate_OnGlobalProgress = 4;
inline constexpr DISPID DISPID_Plate_OnFovCoverageUpdate = 5;
inline constexpr DISPID DISPID_Plate_OnLinearCoverageUpdate = 6;
inline constexpr DISPID DISPID_Plate_OnStepProgress = 7;
inline constexpr DISPID DISPID_Plate_OnTrackingCycleAvailable = 8;
inline constexpr DISPID DISPID_Plate_OnQualificationFinished = 9;
inline constexpr DISPID DISPID_Plate_OnStateChange = 10;
inline constexpr DISPID DISPID_Plate_OnStatusMessage = 11;

inline constexpr CLSID CLSID_CCoMHandheldPlateQualificationFacet = {
    0x90509D41, 0x6AA2, 0x4264, {0x98, 0x2A, 0xFE, 0xA0, 0xC9, 0xDF, 0x44, 0x1D}};
