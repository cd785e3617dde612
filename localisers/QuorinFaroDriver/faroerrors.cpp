/*
 * Ties failures, named by class, method and step, to the ids of their messages. RegisterFaroErrors
 * hands the whole table and a default id to the formatter resource shared through GetInstance. The
 * keys are plain text that the compiler cannot check, so a method or step renamed where its error
 * is raised needs the same change in its row here.
 */
#include "localisers/QuorinFaroDriver/faroerrors.h"

#include <mutex>

#include "framework/core/merrorformatter.h"

namespace {

// The driver's kClassName comes from this same constant, so the table follows when its value
// changes.
constexpr const TCHAR* D = kFaroDriverClass;
constexpr const TCHAR* C = kFaroClientClass;
// Set on the COMFailed rows and left off the MethodFailed rows, although the two share one id
// within a method.
constexpr auto kCause = MErrorMessageRow::kFilter;

// An id stands for the operation that failed more than for the way it failed: in ApplyToArm both
// COMFailed and MethodFailed give 20009, and just Disconnected has its own, 20008. The two
// ConnectToArm rows are no duplicates, since one carries kCause and the other does not. The array
// has static storage, so its rows stay valid for as long as the module is loaded.
const MErrorMessageRow kFaroErrors[] = {
    {_T("MLocalisationHelper"), _T("LoadSatelliteResources"), _T("LoadLibrary"), 20002},
    {D, _T("CreateCalibrationHandle"), _T("CreateInstance"), 20023, kCause},
    {D, _T("CreateCalibrationHandle"), _T("QueryInterface"), 20023, kCause},
    {D, _T("Initialise"), _T("SignalStartAdding"), 10001, kCause},
    {D, _T("DisableEx"), _T("SignalFinishAdding"), 10002, kCause},
    {D, _T("OnStatusMessageInt"), _T("Raise"), 10004},
    {D, _T("OnButtonEvent"), _T("Raise"), 10005},
    {D, _T("OnNewPosCycle"), _T("AddCycle"), 10006},
    {D, _T("OnStateChangeInt"), _T("Raise"), 10007},
    {D, _T("SetLocale"), _T("ErrorState"), 20026},
    {D, _T("Connect"), _T("ErrorState"), 20027},
    {D, _T("GetProperties"), _T("ErrorState"), 20028},
    {D, _T("CreateCalibrationHandle"), _T("ErrorState"), 20029},
    {D, _T("Initialise"), _T("ErrorState"), 20030},
    {D, _T("DisableEx"), _T("ErrorState"), 20031},
    {D, _T("SpontaneousError"), _T("ConnectionLost"), 11001},
    {D, _T("SpontaneousError"), _T("PositionTimeout"), 11002},
    {D, _T("SpontaneousError"), _T("OccupyArm"), 11003},
    {D, _T("SpontaneousError"), _T("ReleaseArm"), 11004},
    {D, _T("SpontaneousError"), _T("SyncError"), 11005},
    {C, _T("InternalConnect"), _T("ConnectToDriver"), 20003, kCause},
    {C, _T("InternalConnect"), _T("ConnectToArm"), 20004},
    {C, _T("InternalConnect"), _T("ConnectToArm"), 20004, kCause},
    {C, _T("InternalConnect"), _T("ConnectToData"), 20014, kCause},
    {C, _T("InternalConnect"), _T("WaitForData"), 20015},
    {C, _T("InternalConnect"), _T("COMFailed"), 20005, kCause},
    {C, _T("InternalConnect"), _T("MethodFailed"), 20005},
    {C, _T("InternalConnect"), _T("StaticSettings"), 20025, kCause},
    {C, _T("ApplyToArm"), _T("Disconnected"), 20008},
    {C, _T("ApplyToArm"), _T("COMFailed"), 20009, kCause},
    {C, _T("ApplyToArm"), _T("MethodFailed"), 20009},
    {C, _T("PrepareForMeasurement"), _T("Disconnected"), 20010},
    {C, _T("PrepareForMeasurement"), _T("COMFailed"), 20011, kCause},
    {C, _T("PrepareForMeasurement"), _T("MethodFailed"), 20011},
    {C, _T("PopulateActiveDeviceInfo"), _T("Disconnected"), 20020},
    {C, _T("PopulateActiveDeviceInfo"), _T("NumberOfJointsNotCorrect"), 20021},
    {C, _T("PopulateActiveDeviceInfo"), _T("COMFailed"), 20022, kCause},
    {C, _T("PopulateActiveDeviceInfo"), _T("MethodFailed"), 20022},
    {C, _T("RestoreToIdle"), _T("Disconnected"), 20012},
    {C, _T("RestoreToIdle"), _T("COMFailed"), 20013, kCause},
    {C, _T("RestoreToIdle"), _T("MethodFailed"), 20013},
    {C, _T("InternalDisconnect"), _T("DisconnectFromData"), 20016, kCause},
    {C, _T("InternalDisconnect"), _T("COMFailed"), 20017, kCause},
    {C, _T("InternalDisconnect"), _T("MethodFailed"), 20017},
    {C, _T("UpdateProbeInfo"), _T("Disconnected"), 20018},
    {C, _T("UpdateProbeInfo"), _T("COMFailed"), 20019, kCause},
    {C, _T("UpdateProbeInfo"), _T("MethodFailed"), 20019},
    {C, _T("LockConnectionOwnership"), _T("ResourceBusy"), 20024},
    {C, _T("InternalInitialise"), _T("TriggerFrequencyNotSupported"), 20032},
};

}  // namespace

// May be called repeatedly and from several threads: the first call registers, calls made
// meanwhile wait until it has finished, and later ones return at once. Should the registration
// throw, the flag stays unset and the next call tries again from the start.
void RegisterFaroErrors() {
  static std::once_flag once;
  std::call_once(once, [] {
    MErrorFormatterResource* resource = MErrorFormatterResource::GetInstance();
    resource->RegisterErrorMessages(kFaroErrors);
    resource->SetDefaultMessage(kFaroDefaultErrorId);
  });
}
