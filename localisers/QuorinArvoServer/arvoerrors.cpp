/*
 * Turns driver failures into messages for the user. RegisterArvoErrors hands the table of (class,
 * method, error) triples and their message ids to the process's formatter; Arvo_LowLevel turns an
 * arm-library status into an error name and throws the triple built from it. The two halves meet
 * through text alone, so a name returned by ArvoLowLevelErrorName must be spelled as in its table
 * row.
 */
#include "localisers/QuorinArvoServer/arvoerrors.h"

#include <mutex>

#include "framework/core/merror.h"
#include "framework/core/merrorformatter.h"
#include "framework/core/mexception.h"
#include "framework/core/tracing.h"
#include "localisers/QuorinArvoServer/ccomarvodriver.h"

namespace {

// A triple raised without a row here has no id of its own and gets the default message, so a new
// error name in the driver needs a new row.
const MErrorMessageRow kErrors[] = {
    {_T("MLocalisationHelper"), _T("LoadSatelliteResources"), _T("LoadLibrary"), 20002},
    {D, _T("InternalDisconnect"), _T("DisconnectFromArm"), 20004},
    {D, _T("ChangeState"), _T("Raise"), 1003},
    {D, _T("OnButtonEvent"), _T("Raise"), 1004},
    {D, _T("SetLocale"), _T("ErrorState"), 10000},
    {D, _T("Connect"), _T("ErrorState"), 10003},
    {D, _T("Initialise"), _T("ErrorState"), 10004},
    {D, _T("Initialise"), _T("SignalStartAdding"), 10001},
    {D, _T("Initialise"), _T("TriggerFrequencyNotSupported"), 10009},
    {D, _T("GetProperties"), _T("ErrorState"), 10005},
    {D, _T("Disable"), _T("ErrorState"), 10006},
    {D, _T("Disable"), _T("SignalFinishAdding"), 10002},
    {D, _T("ReadSettingsFile"), _T("Failed"), 20008},
    {D, _T("InternalConnect"), _T("PosForwarderStart"), 20009},
    {D, _T("InternalConnect"), _T("StartWorkThread"), 20010},
    {D, _T("InternalConnect"), _T("ConnectToArm"), 20003},
    {D, _T("InternalConnect"), _T("Redatum"), 20021},
    {D, _T("InternalConnect"), _T("NoActiveProbe"), 20022},
    {D, _T("InternalConnect"), _T("ArmTypeNotSupported"), 20036},
    {D, _T("InternalCheckProbes"), _T("NoAccessToProbes"), 20027},
    {D, _T("InternalCheckProbes"), _T("ProbeSelectionFailed"), 20028},
    {D, _T("InternalCheckProbes"), _T("NoActiveProbe"), 20029},
    {D, _T("InternalCheckProbes"), _T("ApplyProbeDB"), 20030},
    {D, _T("InternalCheckProbes"), _T("ProbeNotCalibrated"), 20039},
    {D, _T("EnableExternalTriggering"), _T("DisableTriggering"), 20011},
    {D, _T("EnableExternalTriggering"), _T("EnableTriggering"), 20012},
    {D, _T("Arvo_LowLevel"), _T("Timeout"), 20024},
    {D, _T("Arvo_LowLevel"), _T("Checksum"), 20025},
    {D, _T("Arvo_LowLevel"), _T("NoData"), 20026},
    {D, _T("Arvo_LowLevel"), _T("SerialPortError"), 20033},
    {D, _T("Arvo_LowLevel"), _T("ParameterFileIncorrect"), 20034},
    {D, _T("Arvo_LowLevel"), _T("Error"), 20023},
    {D, _T("Arvo_LowLevel"), _T("ProtocolTimeout"), 20040},
    {D, _T("LockConnectionOwnership"), _T("ResourceBusy"), 20035},
    {D, _T("OnNewPos"), _T("SetActiveProbe"), 20037},
    {D, _T("OnNewPos"), _T("ProbeChangeNotAllowed"), 20038},
};

}  // namespace

// Callers that arrive while the first one is still registering wait for it, so the table is in
// place for whoever returns from here.
void RegisterArvoErrors() {
  static std::once_flag once;
  std::call_once(once, [] {
    MErrorFormatterResource* resource = MErrorFormatterResource::GetInstance();
    resource->RegisterErrorMessages(kErrors);
    resource->SetDefaultMessage(kArvoDefaultErrorId);
  });
}

// Status 10, for example, gives SerialPortError, which the table maps to message 20033. Codes
// without a case, negative ones included, become Error, so the result is not null for any input.
const TCHAR* ArvoLowLevelErrorName(int code) {
  switch (code) {
    case 2:
      return _T("Timeout");
    case 3:
      return _T("Checksum");
    case 5:
      return _T("NoData");
    case 10:
      return _T("SerialPortError");
    case 11:
      return _T("ParameterFileIncorrect");
    default:
      return _T("Error");
  }
}

void Arvo_LowLevel(int code) {
  // The number is traced before the throw because the exception is built from the name: statuses 4
  // and 7 would both read Error there.
  FLOW_METHOD_VALUES(CCoMArvoDriver, "Arvo_LowLevel", code, 0, nullptr);
  ThrowError(kArvoDriverClass, _T("Arvo_LowLevel"), ArvoLowLevelErrorName(code));
}
