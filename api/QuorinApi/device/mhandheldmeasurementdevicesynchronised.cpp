/*
 * Puts the device operations behind one mutex and leaves their work to the base class. Each
 * override expands the same macro: it traces the entry, locks m_deviceMutex, sets a timing point
 * and returns the base class's result. The base call is qualified with its class name, so it does
 * not dispatch back to the override. Virtual calls that the base makes while it works do come back
 * through these overrides and lock again on the same thread, which is why the mutex has to be
 * recursive.
 */
#include "api/QuorinApi/device/mhandheldmeasurementdevicesynchronised.h"

#include "framework/core/tracing.h"

FLOW_CLASS(MHandheldMeasurementDeviceSynchronised);

// The body of a wrapped operation: the entry is traced, the mutex taken (the trace point after
// it shows how long the call waited), the base operation called, and the mutex released also
// when it throws.
#define QUORIN_SYNCHRONISED(method, call)                            \
  FLOW_METHOD(MHandheldMeasurementDeviceSynchronised, method);       \
  MMutexLock lock(m_deviceMutex);                                    \
  FLOW_TIMING_POINT(0, 0);                                           \
  return MHandheldMeasurementDevice::call

// No lock is taken here. m_deviceMutex is destroyed before the base destructor runs, and virtual
// calls made from there reach the base's own versions. No other thread may still be inside an
// operation at this point.
MHandheldMeasurementDeviceSynchronised::~MHandheldMeasurementDeviceSynchronised() = default;

void MHandheldMeasurementDeviceSynchronised::Connect(const GUID& localiserClsid,
                                                     const GUID& scannerDriverId,
                                                     const MString& localiserConnectionSettings,
                                                     const MString& scannerConnectionSettings) {
  // The macro ends in a return of the base call, which C++ also allows in a void function. It
  // declares locals, so it is used once per body and as the last statement.
  QUORIN_SYNCHRONISED("Connect", Connect(localiserClsid, scannerDriverId,
                                         localiserConnectionSettings, scannerConnectionSettings));
}

void MHandheldMeasurementDeviceSynchronised::ForgetFacet(IHandheldFacet* facet) {
  QUORIN_SYNCHRONISED("ForgetFacet", ForgetFacet(facet));
}

void MHandheldMeasurementDeviceSynchronised::Disconnect() {
  QUORIN_SYNCHRONISED("Disconnect", Disconnect());
}

// The returned pointer is constructed before the lock is released, so its reference is taken under
// the mutex. What the caller then does through it runs without the mutex.
CComPtr<ILocaliserDriverData>
MHandheldMeasurementDeviceSynchronised::GetLocaliserTrackingDataConnection() {
  QUORIN_SYNCHRONISED("GetLocaliserTrackingDataConnection", GetLocaliserTrackingDataConnection());
}

CComPtr<ILocaliserCycleConsumer>
MHandheldMeasurementDeviceSynchronised::GetLocaliserTriggerDataConnection() {
  QUORIN_SYNCHRONISED("GetLocaliserTriggerDataConnection", GetLocaliserTriggerDataConnection());
}

// The lock spans the whole base call: a Stop or Disconnect from another thread waits until
// Initialise has returned or thrown.
void MHandheldMeasurementDeviceSynchronised::Initialise(
    const MString& localiserReadySettings, const MString& localiserMeasurementSettings,
    const MString& scannerMeasurementSettings, ILocaliserCycleConsumer* triggerDataConnection,
    IHandheldFacet* facet) {
  QUORIN_SYNCHRONISED("Initialise",
                      Initialise(localiserReadySettings, localiserMeasurementSettings,
                                 scannerMeasurementSettings, triggerDataConnection, facet));
}

void MHandheldMeasurementDeviceSynchronised::Disable() { QUORIN_SYNCHRONISED("Disable", Disable()); }

void MHandheldMeasurementDeviceSynchronised::Start(LONG measurementId) {
  QUORIN_SYNCHRONISED("Start", Start(measurementId));
}

void MHandheldMeasurementDeviceSynchronised::Stop(LONG measurementId) {
  QUORIN_SYNCHRONISED("Stop", Stop(measurementId));
}

void MHandheldMeasurementDeviceSynchronised::Resume() { QUORIN_SYNCHRONISED("Resume", Resume()); }

CComPtr<IUnknown> MHandheldMeasurementDeviceSynchronised::BlockScanner() {
  QUORIN_SYNCHRONISED("BlockScanner", BlockScanner());
}

void MHandheldMeasurementDeviceSynchronised::UnblockScanner() {
  QUORIN_SYNCHRONISED("UnblockScanner", UnblockScanner());
}

MString MHandheldMeasurementDeviceSynchronised::GetLocaliserProperties() {
  QUORIN_SYNCHRONISED("GetLocaliserProperties", GetLocaliserProperties());
}

MString MHandheldMeasurementDeviceSynchronised::GetScannerProperties() {
  QUORIN_SYNCHRONISED("GetScannerProperties", GetScannerProperties());
}

// The mutex covers fetching the pointer, not later reads through it; the shared ownership keeps
// the object alive for the caller.
std::shared_ptr<MHandheldTriggerProperties>
MHandheldMeasurementDeviceSynchronised::GetHandheldTriggerProperties() {
  QUORIN_SYNCHRONISED("GetHandheldTriggerProperties", GetHandheldTriggerProperties());
}

CComPtr<IUnknown> MHandheldMeasurementDeviceSynchronised::CreateLocaliserCalibrationHandle() {
  QUORIN_SYNCHRONISED("CreateLocaliserCalibrationHandle", CreateLocaliserCalibrationHandle());
}

CComPtr<IUnknown> MHandheldMeasurementDeviceSynchronised::CreateScannerCalibrationHandle() {
  QUORIN_SYNCHRONISED("CreateScannerCalibrationHandle", CreateScannerCalibrationHandle());
}

std::vector<MString> MHandheldMeasurementDeviceSynchronised::EnumerateScannerDynamicSettingsPresets() {
  QUORIN_SYNCHRONISED("EnumerateScannerDynamicSettingsPresets",
                      EnumerateScannerDynamicSettingsPresets());
}

void MHandheldMeasurementDeviceSynchronised::ActivateScannerDynamicSettings(
    const MString& presetName) {
  QUORIN_SYNCHRONISED("ActivateScannerDynamicSettings", ActivateScannerDynamicSettings(presetName));
}

// An error delivered while another thread is inside an operation waits for it, and is then handled
// in the state that operation left.
void MHandheldMeasurementDeviceSynchronised::HandleSpontaneousError(const MException& error) {
  QUORIN_SYNCHRONISED("HandleSpontaneousError", HandleSpontaneousError(error));
}

bool MHandheldMeasurementDeviceSynchronised::HandleLocaliserButtonEvent(BYTE button,
                                                                        ButtonEvent event) {
  QUORIN_SYNCHRONISED("HandleLocaliserButtonEvent", HandleLocaliserButtonEvent(button, event));
}

void MHandheldMeasurementDeviceSynchronised::BlockLocaliser() {
  QUORIN_SYNCHRONISED("BlockLocaliser", BlockLocaliser());
}

// Both overloads are overridden, because overriding only one would hide the other for callers that
// use this class.
void MHandheldMeasurementDeviceSynchronised::BlockLocaliser(bool blocked) {
  QUORIN_SYNCHRONISED("BlockLocaliser", BlockLocaliser(blocked));
}

void MHandheldMeasurementDeviceSynchronised::UnblockLocaliser() {
  QUORIN_SYNCHRONISED("UnblockLocaliser", UnblockLocaliser());
}
