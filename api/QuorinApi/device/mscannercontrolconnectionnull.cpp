/*
 * Stands in for a scanner connection without touching a driver or keeping any state, so no call
 * depends on an earlier one. Operations that can be met by doing nothing return quietly or with an
 * empty result, which lets callers run their usual shutdown steps. The others go through one macro
 * that raises an error under the calling method's name.
 */
#include "api/QuorinApi/device/mscannercontrolconnectionnull.h"

#include "api/QuorinApi/device/deviceflow.h"
#include "framework/core/merrorformatter.h"
#include "framework/driverfw/mcommonproperties.h"

FLOW_CLASS(MScannerControlConnectionNull);

namespace {

// The variable exists so that its initialiser runs during static initialisation and registers the
// message. The table has an entry for Connect only.
const bool g_nullScannerConnectionMessages = MErrorFormatterResource::GetInstance()->RegisterErrorMessages({
    {_T("MScannerControlConnectionNull"), _T("Connect"), _T("NotSupported"), 1096},
});

}  // namespace

// Expands to two statements, so it has to be the content of a braced body. FLOW_METHOD comes first
// because the raise uses flowScope_. Methods with a return value have no return after it and rely
// on RaiseError not coming back.
#define QUORIN_NOT_SUPPORTED(method)                             \
  FLOW_METHOD(MScannerControlConnectionNull, method);            \
  RaiseError(flowScope_, __LINE__, _T("NotSupported"))

void MScannerControlConnectionNull::Connect(const MString&) { QUORIN_NOT_SUPPORTED("Connect"); }

void MScannerControlConnectionNull::Disconnect() {
  FLOW_METHOD(MScannerControlConnectionNull, "Disconnect");
}

MString MScannerControlConnectionNull::GetProperties() {
  FLOW_METHOD(MScannerControlConnectionNull, "GetProperties");
  MString document;
  // The empty driver properties are a temporary that lives until WriteXML has finished; the null
  // pointer stands for the absent device part.
  MPropertiesHelper(MCommonDriverProperties(), nullptr).WriteXML(document);
  return document;
}

bool MScannerControlConnectionNull::IsDriverConnectionOk() {
  FLOW_METHOD(MScannerControlConnectionNull, "IsDriverConnectionOk");
  return false;
}

void MScannerControlConnectionNull::Reset() { QUORIN_NOT_SUPPORTED("Reset"); }

void MScannerControlConnectionNull::PowerOn() { QUORIN_NOT_SUPPORTED("PowerOn"); }

void MScannerControlConnectionNull::PowerOff() {
  FLOW_METHOD(MScannerControlConnectionNull, "PowerOff");
}

void MScannerControlConnectionNull::StartAcquisition(const MString&) {
  QUORIN_NOT_SUPPORTED("StartAcquisition");
}

void MScannerControlConnectionNull::StopAcquisition() {
  FLOW_METHOD(MScannerControlConnectionNull, "StopAcquisition");
}

void MScannerControlConnectionNull::StartTriggering(ULONG) {
  QUORIN_NOT_SUPPORTED("StartTriggering");
}

void MScannerControlConnectionNull::StopTriggering() {
  FLOW_METHOD(MScannerControlConnectionNull, "StopTriggering");
}

double MScannerControlConnectionNull::GetMeasurementFrequency() {
  QUORIN_NOT_SUPPORTED("GetMeasurementFrequency");
}

std::vector<MString> MScannerControlConnectionNull::EnumerateDynamicSettingsPresets() {
  FLOW_METHOD(MScannerControlConnectionNull, "EnumerateDynamicSettingsPresets");
  // An empty list, not an error, so callers can list presets without first asking whether there is
  // a scanner.
  return {};
}

std::unique_ptr<IScannerDynamicSettings> MScannerControlConnectionNull::GetDynamicSettingsPreset(
    const MString&) {
  QUORIN_NOT_SUPPORTED("GetDynamicSettingsPreset");
}

void MScannerControlConnectionNull::ActivateDynamicSettings(IScannerDynamicSettings&) {
  QUORIN_NOT_SUPPORTED("ActivateDynamicSettings");
}

CComPtr<IUnknown> MScannerControlConnectionNull::GetRawControlInterface() {
  QUORIN_NOT_SUPPORTED("GetRawControlInterface");
}

ScannerTriggerProperties MScannerControlConnectionNull::GetScannerTriggerProperties() {
  QUORIN_NOT_SUPPORTED("GetScannerTriggerProperties");
}
