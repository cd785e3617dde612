/*
 * Ties errors, each known by a class, an operation and a name, to the string numbers of their
 * message texts, and hands the pairing to the shared formatter. The table is constant data; one
 * registration function passes it on together with the default number. That function has to run
 * before an error is formatted, or these texts are not there to be found.
 */
#include "localisers/QuorinOcmmDriver/ocmmerrors.h"

#include <mutex>

#include "framework/core/merrorformatter.h"
#include "framework/driverfw/mdevicedriverstatushelper.h"

namespace {

constexpr const TCHAR* kOcmmDriverName = _T("MOcmmDriver");
constexpr const TCHAR* kCommunicationName = _T("MOcmmCommunication");
constexpr const TCHAR* Z = kServerErrorClass;

// A row is keyed by its three texts: MOcmmCommunication, StartOrBis, CreateProcess gives 10040.
// Two server codes may share a number, as 98015 and 97908 both give 10042.
const MErrorMessageRow kOcmmErrors[] = {
    {_T("MLocalisationHelper"), _T("LoadSatelliteResources"), _T("LoadLibrary"), 10001},
    {kOcmmDriverName, _T("ConnectToDevice"), _T("DriverInUse"), 10002},
    {kOcmmDriverName, _T("ParseMeasurementSettings"), _T("ReadFailed"), 10003},
    {_T("MOcmmCommunicationStateActiveScanning"), _T("ConfigureOrbisSettings"),
     _T("NoVexscanProbe"), 10012},
    {kCommunicationName, _T("StartOrBis"), _T("CreateProcess"), 10040},
    {kCommunicationName, _T("ConnectToHardware"), _T("OrBisNotInstalled"), 10041},
    {_T("MOcmmCommunicationStateActiveTactile"), _T("ConfigureOrbisSettings"), _T("NoHalcy"),
     10043},
    // The server's codes.
    {Z, _T("4008"), _T(""), 10016},
    {Z, _T("4024"), _T(""), 10019},
    {Z, _T("9402"), _T(""), 10020},
    {Z, _T("96914"), _T(""), 10007},
    {Z, _T("96924"), _T(""), 10021},
    {Z, _T("96925"), _T(""), 10022},
    {Z, _T("96927"), _T(""), 10023},
    {Z, _T("96929"), _T(""), 10024},
    {Z, _T("96930"), _T(""), 10025},
    {Z, _T("96931"), _T(""), 10026},
    {Z, _T("96942"), _T(""), 10027},
    {Z, _T("96957"), _T(""), 10028},
    {Z, _T("96963"), _T(""), 10029},
    {Z, _T("96975"), _T(""), 10014},
    {Z, _T("97421"), _T(""), 10015},
    {Z, _T("97422"), _T(""), 10010},
    {Z, _T("98001"), _T(""), 10039},
    {Z, _T("98015"), _T(""), 10042},
    {Z, _T("97908"), _T(""), 10042},
    {Z, _T("98220"), _T(""), 10013},
    {Z, _T("98229"), _T(""), 10030},
    {Z, _T("101907"), _T(""), 10031},
    {Z, _T("134407"), _T(""), 10032},
    {Z, _T("135223"), _T(""), 10033},
    {Z, _T("135224"), _T(""), 10009},
    {Z, _T("130805"), _T(""), 10011},
    {Z, _T("153709"), _T(""), 10008},
    {Z, _T("158113"), _T(""), 10034},
    {Z, _T("158129"), _T(""), 10035},
    {Z, _T("158128"), _T(""), 10036},
    {Z, _T("170517"), _T(""), 10037},
};

}  // namespace

void RegisterOcmmErrors() {
  static std::once_flag once;
  // Concurrent callers wait here until the first has finished, so none returns with the
  // registration half done. Should the lambda throw, the flag stays unset and the next call tries
  // again.
  std::call_once(once, [] {
    MErrorFormatterResource* resource = MErrorFormatterResource::GetInstance();
    resource->RegisterErrorMessages(kOcmmErrors);
    resource->SetDefaultMessage(kOcmmDefaultErrorId);
    // These three numbers go to the status helper and have no row in the table above; a new row
    // should not reuse them.
    MDeviceDriverStatusHelper::RegisterErrorMessages(10004, 10005, 10006);
  });
}
