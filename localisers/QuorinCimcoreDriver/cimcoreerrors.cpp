/*
 * Ties the errors raised in this driver to numbered messages, by handing a fixed table to the
 * process-wide error formatter. RegisterCimcoreErrors may be called for each driver object, but
 * its work is done once.
 */
#include "localisers/QuorinCimcoreDriver/cimcoreerrors.h"

#include <mutex>

#include "framework/core/merrorformatter.h"
#include "framework/driverfw/mdevicedriverstatushelper.h"

namespace {

constexpr const TCHAR* A = _T("MCimcoreAcquisitionThread");
constexpr const TCHAR* D = _T("MCimcoreDriver");
constexpr const TCHAR* W = _T("Cimcore.WinRds");

// Each row maps class, method and cause to a message id, so the strings must match those of the
// raising code exactly. The method counts too: RdsValidateCurrentProbe gives 10002 from
// UpdateTipProbeInfo, 10007 from GetProbeInfo and 10008 from SetManualProbeNumber.
const MErrorMessageRow kErrors[] = {
    {_T("MLocalisationHelper"), _T("LoadSatelliteResources"), _T("LoadLibrary"), 10001},
    {A, _T("UpdateTipProbeInfo"), _T("RdsValidateCurrentProbe"), 10002},
    {A, _T("UpdateTipProbeInfo"), _T("RdsGetProbeData"), 10003},
    {D, _T("GetProbeInfo"), _T("RdsValidateCurrentProbe"), 10007},
    {D, _T("SetManualProbeNumber"), _T("RdsValidateCurrentProbe"), 10008},
    {D, _T("CalibrateActiveProbe"), _T("RdsPointProbeCalibration"), 10009},
    {D, _T("EditProfileSettings"), _T("RdsEditProfileSettings"), 10010},
    {D, _T("ConnectToDevice"), _T("RdsInitializeAndConnect"), 10011},
    {D, _T("ConnectToDevice"), _T("RdsResetArm"), 10012},
    {D, _T("ConnectToDevice"), _T("RdsSetCommunicationTimeout"), 10013},
    {D, _T("ConnectToDevice"), _T("FirmwareUpgradeRequired"), 10014},
    {D, _T("ParseMeasurementSettings"), _T("ReadFailed"), 10015},
    {D, _T("GatherDeviceProperties"), _T("RdsGetArmSerialNumber"), 10019},
    {D, _T("ConnectToDevice"), _T("DriverInUse"), 10020},
    {A, _T("AcquireData"), _T("WinRdsProbeFileFormat"), 10021},
    {W, _T("Initialise"), _T("WinRdsNotFound"), 10022, MErrorMessageRow::kFilter},
    {W, _T("Initialise"), _T("Cascade"), 10023, MErrorMessageRow::kFilter},
    {W, _T("RequireVersion"), _T("WinRdsVersionTooLow"), 10024},
    {D, _T("ParseMeasurementSettings"), _T("TriggerFrequencyNotSupported"), 10025},
};

}  // namespace

void RegisterCimcoreErrors() {
  static std::once_flag once;
  // Callers on other threads wait until the first has finished. If the registration throws, the
  // flag stays unset and the next call tries again.
  std::call_once(once, [] {
    MErrorFormatterResource* resource = MErrorFormatterResource::GetInstance();
    resource->RegisterErrorMessages(kErrors);
    resource->SetDefaultMessage(kCimcoreDefaultErrorId);
    // These three ids go to the status helper and are therefore absent from kErrors; do not reuse
    // them there.
    MDeviceDriverStatusHelper::RegisterErrorMessages(10016, 10017, 10018);
  });
}
