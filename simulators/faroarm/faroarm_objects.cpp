/*
 * Turns the COM calls on the three arm classes into calls on the process's one ArmServer, which
 * holds the open device, the settings, the sinks and the script; the COM objects keep none of
 * these. A typical device call refuses null out-pointers, logs itself, lets a scripted failure end
 * it, checks the device handle and only then reads or changes the server. That order matters: a
 * scripted failure wins over a missing device, and it leaves the server's settings as they were.
 * Sinks reach the server through the arm object's connection point, and the dialogs wait in the
 * server's dialog loop before they answer.
 */
#include "simulators/faroarm/faroarm_objects.h"

#include <atomic>

#include "platform/com/registrar.h"
#include "simulators/faroarm/faroarm_model.h"

namespace faroarm {

namespace {

ArmServer& Server() { return ArmServer::Instance(); }

// VARIANT_TRUE is -1 (all bits set), so a C++ true converted directly would give 1 and fail a
// client's comparison with VARIANT_TRUE.
VARIANT_BOOL Flag(bool value) { return value ? VARIANT_TRUE : VARIANT_FALSE; }

// A scripted failure of method: its HRESULT, or S_OK with *success false.
bool Scripted(const char* method, HRESULT& hr, VARIANT_BOOL* success) {
  // TakeFailure uses up one scripted occurrence, so it is asked once per call; a second query in
  // the same method would consume two.
  if (!Server().TakeFailure(method, hr)) return false;
  // The flag is written only when hr is a success code. With a failing HRESULT it stays as the
  // caller left it, and the HRESULT alone tells of the failure.
  if (success && SUCCEEDED(hr)) *success = VARIANT_FALSE;
  return true;
}

// Returns from the enclosing method when a failure is scripted, so it fits only functions that
// return HRESULT. Steps placed before it happen even on a scripted failure, steps after it do not.
// Methods without a flag pass nullptr; a scripted S_OK then ends them early with S_OK. The
// do/while makes the macro a single statement, so it also works as the body of an if.
#define FARO_SCRIPTED(method, success)       \
  do {                                       \
    HRESULT scriptedResult = S_OK;           \
    if (Scripted(method, scriptedResult, success)) return scriptedResult; \
  } while (0)

// A device call on no open device answers a false flag.
#define FARO_DEVICE(device, success)            \
  do {                                          \
    if (!Server().IsDevice(device)) {           \
      if (success) *success = VARIANT_FALSE;    \
      return S_OK;                              \
    }                                           \
  } while (0)

// Fills in what the three classes' registrations share. The threading model "Both" lets COM create
// the object directly in the caller's apartment, so calls can arrive on different threads, which
// is why the classes use CComMultiThreadModel.
platform::ClassRegistration Registration(const CLSID* clsid, const char16_t* progId,
                                         const char16_t* independent, const char16_t* name) {
  // The version-dependent ProgID (ending in .1) goes before the independent one.
  return platform::ClassRegistration{clsid, progId, independent, name, u"Both", nullptr, nullptr,
                                     false};
}

// Shared by the connection points of all arm objects, because their sinks end up in one list in
// the server and are removed by cookie alone. It starts at 1, so 0 can stand for "not connected";
// being atomic, it gives two threads that advise at once different cookies.
std::atomic<DWORD> g_nextCookie{1};

}  // namespace

// The connection point of the arm's events: sinks go to the server.
class CFaroEventPoint : public CComObjectRootEx<CComMultiThreadModel>, public IConnectionPoint {
 public:
  BEGIN_COM_MAP(CFaroEventPoint)
    COM_INTERFACE_ENTRY(IConnectionPoint)
  END_COM_MAP()

  HRESULT GetConnectionInterface(IID* iid) override {
    // The events interface is the only one this point serves, and FindConnectionPoint hands the
    // point out for no other IID.
    if (!iid) return E_POINTER;
    *iid = DIID__IFaroArmEvents;
    return S_OK;
  }
  HRESULT GetConnectionPointContainer(IConnectionPointContainer** container) override {
    // The point keeps no pointer back to its arm object, so the two form no reference cycle and
    // there is no container to give.
    if (!container) return E_POINTER;
    *container = nullptr;
    return E_NOTIMPL;
  }
  HRESULT Advise(IUnknown* sink, DWORD* cookie) override {
    // Both pointers are checked before the cookie is cleared, so a refused connection leaves the
    // caller with cookie 0.
    if (!sink || !cookie) return E_POINTER;
    *cookie = 0;
    HRESULT hr = S_OK;
    // There is no success flag here, so a failure scripted with S_OK becomes
    // CONNECT_E_CANNOTCONNECT. It is taken before logging: a refused Advise leaves no entry in the
    // call log.
    if (Server().TakeFailure("Advise", hr)) return FAILED(hr) ? hr : CONNECT_E_CANNOTCONNECT;
    CComPtr<IDispatch> dispatch;
    // The sink must answer for the events interface itself; one that offers only plain IDispatch
    // is refused. A dispinterface has the layout of IDispatch, so the pointer can be kept as one.
    // The query's reference belongs to the CComPtr, which drops it on return.
    if (FAILED(sink->QueryInterface(DIID__IFaroArmEvents, reinterpret_cast<void**>(&dispatch)))) {
      return CONNECT_E_CANNOTCONNECT;
    }
    *cookie = g_nextCookie++;
    // The log entry carries the cookie, so it can be written only once one is assigned: the first
    // sink of the process logs 1, the next 2. It comes before the server learns of the sink, and
    // so before events can reach it.
    Server().Log("Advise", {static_cast<double>(*cookie)});
    Server().Advise(dispatch, *cookie);
    return S_OK;
  }
  HRESULT Unadvise(DWORD cookie) override {
    // Unlike Advise, the call is logged first, so attempts with an unknown cookie and scripted
    // failures show up as well.
    Server().Log("Unadvise", {static_cast<double>(cookie)});
    HRESULT hr = S_OK;
    // A scripted failure returns before the server is asked, so the sink stays connected and may
    // still receive events. S_OK is turned into CONNECT_E_NOCONNECTION for want of a flag.
    if (Server().TakeFailure("Unadvise", hr)) return FAILED(hr) ? hr : CONNECT_E_NOCONNECTION;
    return Server().Unadvise(cookie) ? S_OK : CONNECT_E_NOCONNECTION;
  }
  HRESULT EnumConnections(IEnumConnections** connections) override {
    if (!connections) return E_POINTER;
    *connections = nullptr;
    return E_NOTIMPL;
  }
};

// The arm server.

HRESULT CFaroArm::UpdateRegistry(BOOL bRegister) {
  // Static, so the record is built once, on the first call, and serves both registering and
  // unregistering.
  static const platform::ClassRegistration registration = Registration(
      &CLSID_FaroArm, u"FaroArmUsb.FaroArm.1", u"FaroArmUsb.FaroArm", u"FARO arm server");
  return platform::UpdateClassRegistration(platform::ThisModule(), registration, bRegister);
}

HRESULT CFaroArm::FinalConstruct() {
  CComObject<CFaroEventPoint>* point = nullptr;
  // As in ATL, CreateInstance hands out the object with no reference counted; the assignment to
  // m_point takes the first one. A failure here makes the creation of the arm object fail.
  const HRESULT hr = CComObject<CFaroEventPoint>::CreateInstance(&point);
  if (FAILED(hr)) return hr;
  m_point = point;
  return S_OK;
}

// Drops the point but no sinks: those are held by the server and stay there after the arm object
// is gone, until they are unadvised or the server is reset.
void CFaroArm::FinalRelease() { m_point.Release(); }

HRESULT CFaroArm::GetSerialNumbers(VARIANT* serialNumbers) {
  if (!serialNumbers) return E_POINTER;
  Server().Log("GetSerialNumbers");
  // No flag to clear: a failure scripted with S_OK returns with the caller's VARIANT untouched.
  FARO_SCRIPTED("GetSerialNumbers", nullptr);
  return Server().SerialNumbers(serialNumbers);
}

HRESULT CFaroArm::Open(BSTR serialNumber, LONG* device) {
  if (!device) return E_POINTER;
  *device = 0;
  Server().Log("Open");
  HRESULT hr = S_OK;
  // The handle is already 0 at this point, so a failure scripted with S_OK reads as "no device
  // opened". The macro is not used because there is no success flag.
  if (Server().TakeFailure("Open", hr)) return hr;
  *device = Server().Open(serialNumber ? std::u16string(serialNumber) : std::u16string());
  return S_OK;
}

HRESULT CFaroArm::OpenFirstDetected(LONG* device) {
  if (!device) return E_POINTER;
  *device = 0;
  Server().Log("OpenFirstDetected");
  HRESULT hr = S_OK;
  // The same zero-handle answer as in Open.
  if (Server().TakeFailure("OpenFirstDetected", hr)) return hr;
  *device = Server().OpenFirst();
  return S_OK;
}

HRESULT CFaroArm::CloseDevice(LONG device, VARIANT_BOOL* success) {
  if (!success) return E_POINTER;
  // The handle is logged here, which the setters below leave out, so a test can check which device
  // was closed.
  Server().Log("CloseDevice", {static_cast<double>(device)});
  // A scripted false flag leaves the device open in the server. The handle check is left to Close,
  // whose result becomes the flag.
  FARO_SCRIPTED("CloseDevice", success);
  *success = Flag(Server().Close(device));
  return S_OK;
}

HRESULT CFaroArm::SetMachineMode(LONG device, LONG mode, VARIANT_BOOL* success) {
  if (!success) return E_POINTER;
  Server().Log("SetMachineMode", {static_cast<double>(mode)});
  FARO_SCRIPTED("SetMachineMode", success);
  // False has two sources here: no such open device, or a server that is not ready yet
  // (deviceReadyAfterMs after Open). Both come with S_OK, so a client has to look at the flag.
  FARO_DEVICE(device, success);
  *success = Flag(Server().SetMachineMode(mode));
  return S_OK;
}

HRESULT CFaroArm::EnableProbe(LONG device, VARIANT_BOOL enable, VARIANT_BOOL* success) {
  if (!success) return E_POINTER;
  // Logged as 1 or 0, not as the raw VARIANT_BOOL, in which true is -1.
  Server().Log("EnableProbe", {enable ? 1.0 : 0.0});
  FARO_SCRIPTED("EnableProbe", success);
  FARO_DEVICE(device, success);
  // From here on the server's positions are the probe's tip pose instead of the mount pose.
  // Comparing with VARIANT_FALSE counts any non-zero value as on.
  Server().SetProbeEnabled(enable != VARIANT_FALSE);
  *success = VARIANT_TRUE;
  return S_OK;
}

HRESULT CFaroArm::EnableMouseMove(LONG device, VARIANT_BOOL enable, VARIANT_BOOL* success) {
  if (!success) return E_POINTER;
  Server().Log("EnableMouseMove", {enable ? 1.0 : 0.0});
  FARO_SCRIPTED("EnableMouseMove", success);
  // Nothing is kept beyond the log entry; the setting has no effect on the server.
  FARO_DEVICE(device, success);
  *success = VARIANT_TRUE;
  return S_OK;
}

HRESULT CFaroArm::EnableReferenceDlg(LONG device, VARIANT_BOOL enable, VARIANT_BOOL* success) {
  if (!success) return E_POINTER;
  Server().Log("EnableReferenceDlg", {enable ? 1.0 : 0.0});
  FARO_SCRIPTED("EnableReferenceDlg", success);
  FARO_DEVICE(device, success);
  // Kept by the server only so that a test can read it back with ReferenceDialogEnabled.
  Server().SetReferenceDialog(enable != VARIANT_FALSE);
  *success = VARIANT_TRUE;
  return S_OK;
}

HRESULT CFaroArm::EnableErrorDlg(LONG device, VARIANT_BOOL enable, VARIANT_BOOL* success) {
  if (!success) return E_POINTER;
  Server().Log("EnableErrorDlg", {enable ? 1.0 : 0.0});
  FARO_SCRIPTED("EnableErrorDlg", success);
  // Log-only, like EnableMouseMove.
  FARO_DEVICE(device, success);
  *success = VARIANT_TRUE;
  return S_OK;
}

HRESULT CFaroArm::SetMouseParameters(LONG device, LONG sensitivity, LONG flipAxis,
                                     LONG backButtonMode, VARIANT_BOOL* success) {
  if (!success) return E_POINTER;
  // The log is the one place where these three values can be checked; the server does not receive
  // them.
  Server().Log("SetMouseParameters", {static_cast<double>(sensitivity),
                                      static_cast<double>(flipAxis),
                                      static_cast<double>(backButtonMode)});
  FARO_SCRIPTED("SetMouseParameters", success);
  FARO_DEVICE(device, success);
  *success = VARIANT_TRUE;
  return S_OK;
}

HRESULT CFaroArm::SetUnitScale(LONG device, DOUBLE scale, VARIANT_BOOL* success) {
  if (!success) return E_POINTER;
  Server().Log("SetUnitScale", {scale});
  FARO_SCRIPTED("SetUnitScale", success);
  FARO_DEVICE(device, success);
  // Written as a negation so that NaN is refused along with zero and negative values. The earlier
  // scale then stays in force.
  if (!(scale > 0)) {
    *success = VARIANT_FALSE;
    return S_OK;
  }
  Server().SetUnitScale(scale);
  *success = VARIANT_TRUE;
  return S_OK;
}

HRESULT CFaroArm::SetStressStopsEnable(LONG device, VARIANT_BOOL enable, VARIANT_BOOL* success) {
  if (!success) return E_POINTER;
  Server().Log("SetStressStopsEnable", {enable ? 1.0 : 0.0});
  FARO_SCRIPTED("SetStressStopsEnable", success);
  // Stress stops exist only as log entries, here and in SetStressStopsMultiplier.
  FARO_DEVICE(device, success);
  *success = VARIANT_TRUE;
  return S_OK;
}

HRESULT CFaroArm::SetStressStopsMultiplier(LONG device, DOUBLE multiplier, LONG reserved,
                                           VARIANT_BOOL* success) {
  if (!success) return E_POINTER;
  Server().Log("SetStressStopsMultiplier", {multiplier, static_cast<double>(reserved)});
  FARO_SCRIPTED("SetStressStopsMultiplier", success);
  FARO_DEVICE(device, success);
  *success = VARIANT_TRUE;
  return S_OK;
}

HRESULT CFaroArm::SetMaxEventUpdatesPerSecond(LONG device, LONG count, LONG* actual,
                                              VARIANT_BOOL* success) {
  if (!success || !actual) return E_POINTER;
  *actual = 0;
  // The requested count is logged, while actual receives the rate the server answers. On a
  // scripted failure or an unknown device actual stays 0.
  Server().Log("SetMaxEventUpdatesPerSecond", {static_cast<double>(count)});
  FARO_SCRIPTED("SetMaxEventUpdatesPerSecond", success);
  FARO_DEVICE(device, success);
  *actual = Server().SetEventRate(count);
  *success = VARIANT_TRUE;
  return S_OK;
}

HRESULT CFaroArm::SetAuxiliaryProbe(LONG device, VARIANT_BOOL enable, LONG debounce,
                                    DOUBLE minimumAssertTime, VARIANT_BOOL* success) {
  if (!success) return E_POINTER;
  Server().Log("SetAuxiliaryProbe",
               {enable ? 1.0 : 0.0, static_cast<double>(debounce), minimumAssertTime});
  FARO_SCRIPTED("SetAuxiliaryProbe", success);
  FARO_DEVICE(device, success);
  // Only the switch reaches the server, where it decides whether trigger pulses give events in
  // external capture. The debounce and the minimum assert time are just logged.
  Server().SetAuxiliaryProbe(enable != VARIANT_FALSE);
  *success = VARIANT_TRUE;
  return S_OK;
}

HRESULT CFaroArm::GetNumberOfJoints(LONG device, LONG* count) {
  if (!count) return E_POINTER;
  *count = 0;
  Server().Log("GetNumberOfJoints");
  HRESULT hr = S_OK;
  if (Server().TakeFailure("GetNumberOfJoints", hr)) return hr;
  // Without a success flag, an unknown device shows as a count of 0 with S_OK.
  if (Server().IsDevice(device)) *count = Server().Script().joints;
  return S_OK;
}

HRESULT CFaroArm::GetSerialNumber(LONG device, BSTR* serialNumber, VARIANT_BOOL* success) {
  if (!serialNumber || !success) return E_POINTER;
  *serialNumber = nullptr;
  Server().Log("GetSerialNumber");
  // On either early return the string stays null, so the caller has nothing to free. On success
  // the caller owns the BSTR and must release it with SysFreeString.
  FARO_SCRIPTED("GetSerialNumber", success);
  FARO_DEVICE(device, success);
  *serialNumber = SysAllocString(Server().OpenSerial().c_str());
  *success = VARIANT_TRUE;
  return S_OK;
}

HRESULT CFaroArm::GetCalibrationDate(LONG device, LONG* date, VARIANT_BOOL* success) {
  if (!date || !success) return E_POINTER;
  *date = 0;
  Server().Log("GetCalibrationDate");
  FARO_SCRIPTED("GetCalibrationDate", success);
  FARO_DEVICE(device, success);
  *date = Server().Script().calibrationDate;
  *success = VARIANT_TRUE;
  return S_OK;
}

HRESULT CFaroArm::GetCertificationDate(LONG device, LONG* date, VARIANT_BOOL* success) {
  if (!date || !success) return E_POINTER;
  *date = 0;
  Server().Log("GetCertificationDate");
  FARO_SCRIPTED("GetCertificationDate", success);
  FARO_DEVICE(device, success);
  *date = Server().Script().certificationDate;
  *success = VARIANT_TRUE;
  return S_OK;
}

HRESULT CFaroArm::GetProbeDetails(LONG device, BSTR* name, DOUBLE* diameter, LONG* type,
                                  LONG* calibrationDate, DOUBLE* twoSigma, DOUBLE* maximumError,
                                  DOUBLE* offsetX, DOUBLE* offsetY, DOUBLE* offsetZ,
                                  LONG* probeNumber, LONG* serialNumber, DOUBLE* length,
                                  BSTR* description, LONG* calibrations, VARIANT_BOOL* success) {
  // A null pointer is refused before the call is logged, so such a call leaves no trace in the
  // log.
  if (!name || !diameter || !type || !calibrationDate || !twoSigma || !maximumError || !offsetX ||
      !offsetY || !offsetZ || !probeNumber || !serialNumber || !length || !description ||
      !calibrations || !success) {
    return E_POINTER;
  }
  *name = *description = nullptr;
  Server().Log("GetProbeDetails");
  FARO_SCRIPTED("GetProbeDetails", success);
  FARO_DEVICE(device, success);
  // One copy is taken, so the fields below belong to the same probe even if SetProbe changes it
  // meanwhile.
  const ProbeDetails probe = Server().Probe();
  // Converts the script's mm to the client's unit: mm / 25.4 gives inches, times the scale. At
  // scale 25.4 the factor is 1 and the 6 mm ball stays 6; at scale 1 it becomes about 0.236
  // inches. Lengths and error figures are scaled, numbers and dates are not.
  const double unit = Server().UnitScale() / 25.4;
  *name = SysAllocString(probe.name.c_str());
  *diameter = probe.diameter * unit;
  *type = probe.type;
  *calibrationDate = probe.calibrationDate;
  *twoSigma = probe.twoSigma * unit;
  *maximumError = probe.maxError * unit;
  *offsetX = probe.offset[0] * unit;
  *offsetY = probe.offset[1] * unit;
  *offsetZ = probe.offset[2] * unit;
  *probeNumber = probe.number;
  *serialNumber = probe.serialNumber;
  *length = probe.length * unit;
  *description = SysAllocString(probe.description.c_str());
  *calibrations = probe.calibrations;
  *success = VARIANT_TRUE;
  return S_OK;
}

HRESULT CFaroArm::ReadDevice(LONG device, DOUBLE* x, DOUBLE* y, DOUBLE* z, DOUBLE* a, DOUBLE* b,
                             DOUBLE* c, DOUBLE* joint1, DOUBLE* joint2, DOUBLE* joint3,
                             DOUBLE* joint4, DOUBLE* joint5, DOUBLE* joint6, DOUBLE* joint7,
                             DOUBLE* offsetX, DOUBLE* offsetY, DOUBLE* offsetZ, LONG* timeStamp,
                             LONG* status, LONG* buttons, LONG* error, VARIANT_BOOL* success) {
  // The arrays keep the parameters' order, which has to match the order in which ReadNow fills its
  // own arrays.
  DOUBLE* pose[] = {x, y, z, a, b, c};
  DOUBLE* joints[] = {joint1, joint2, joint3, joint4, joint5, joint6, joint7};
  DOUBLE* offsets[] = {offsetX, offsetY, offsetZ};
  for (DOUBLE* out : pose) if (!out) return E_POINTER;
  for (DOUBLE* out : joints) if (!out) return E_POINTER;
  for (DOUBLE* out : offsets) if (!out) return E_POINTER;
  if (!timeStamp || !status || !buttons || !error || !success) return E_POINTER;
  Server().Log("ReadDevice");
  FARO_SCRIPTED("ReadDevice", success);
  FARO_DEVICE(device, success);
  std::array<double, 6> now;
  std::array<double, 7> angles;
  // The pose arrives already in the client's unit, so it is copied unscaled below. The time stamp
  // and the three words go straight into the caller's variables.
  Server().ReadNow(now, angles, *timeStamp, *status, *buttons, *error);
  for (size_t i = 0; i < 6; ++i) *pose[i] = now[i];
  // All seven joints are written, whatever joint count the script gives.
  for (size_t i = 0; i < 7; ++i) *joints[i] = angles[i];
  const ProbeDetails probe = Server().Probe();
  const double unit = Server().UnitScale() / 25.4;
  // The offsets come from the probe record in mm and do need scaling: the default 120 becomes
  // about 4.724 at scale 1. They are filled in whether or not the probe is enabled.
  for (size_t i = 0; i < 3; ++i) *offsets[i] = probe.offset[i] * unit;
  *success = VARIANT_TRUE;
  return S_OK;
}

HRESULT CFaroArm::SetHandleOfDeviceAboutToBeAdvised(LONG device, VARIANT_BOOL* success) {
  if (!success) return E_POINTER;
  Server().Log("SetHandleOfDeviceAboutToBeAdvised", {static_cast<double>(device)});
  FARO_SCRIPTED("SetHandleOfDeviceAboutToBeAdvised", success);
  // The handle is checked but not remembered: Advise connects a sink without regard to a device. A
  // client's order of the two calls can be checked in the log.
  FARO_DEVICE(device, success);
  *success = VARIANT_TRUE;
  return S_OK;
}

HRESULT CFaroArm::EnumConnectionPoints(IEnumConnectionPoints** ppEnum) {
  if (!ppEnum) return E_POINTER;
  *ppEnum = nullptr;
  return E_NOTIMPL;
}

HRESULT CFaroArm::FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) {
  if (!ppCP) return E_POINTER;
  *ppCP = nullptr;
  // Asking for any other interface leaves the out-pointer null. On success the caller gets its own
  // reference, added by hand because the raw pointer is copied out of the CComPtr.
  if (riid != DIID__IFaroArmEvents) return CONNECT_E_NOCONNECTION;
  *ppCP = m_point;
  (*ppCP)->AddRef();
  return S_OK;
}

// The extended object.

HRESULT CFaroArmExtended::UpdateRegistry(BOOL bRegister) {
  static const platform::ClassRegistration registration =
      Registration(&CLSID_FaroArmExtended, u"FaroArmUsb.FaroArmExtended.1",
                   u"FaroArmUsb.FaroArmExtended", u"FARO arm server, extended");
  return platform::UpdateClassRegistration(platform::ThisModule(), registration, bRegister);
}

HRESULT CFaroArmExtended::GetTimeStampResolution(LONG device, DOUBLE* secondsPerTick,
                                                 VARIANT_BOOL* success) {
  if (!secondsPerTick || !success) return E_POINTER;
  *secondsPerTick = 0;
  Server().Log("GetTimeStampResolution");
  FARO_SCRIPTED("GetTimeStampResolution", success);
  // A handle opened through the arm object is valid here too, since both classes ask the same
  // server.
  FARO_DEVICE(device, success);
  *secondsPerTick = Server().Script().secondsPerTick;
  *success = VARIANT_TRUE;
  return S_OK;
}

// The dialogs object: every showing is logged with its device and parent window.

HRESULT CFaroArmDialogs::UpdateRegistry(BOOL bRegister) {
  static const platform::ClassRegistration registration =
      Registration(&CLSID_FaroArmDialogs, u"FaroArmUsb.FaroArmDialogs.1",
                   u"FaroArmUsb.FaroArmDialogs", u"FARO arm server, dialogs");
  return platform::UpdateClassRegistration(platform::ThisModule(), registration, bRegister);
}

HRESULT CFaroArmDialogs::ShowFaroDiagnosticsDialog(LONG device, LONG, LONG parent, DOUBLE scale) {
  // The dialogs do not check the device handle; they log it with the parent window, so a test can
  // see what was passed.
  Server().Log("ShowFaroDiagnosticsDialog",
               {static_cast<double>(device), static_cast<double>(parent), scale});
  FARO_SCRIPTED("ShowFaroDiagnosticsDialog", nullptr);
  // Blocks while dialogs are held and pumps messages on the calling thread until released. A
  // scripted failure returns before this, so no dialog shows.
  Server().RunDialogLoop();
  return S_OK;
}

HRESULT CFaroArmDialogs::ShowExtraDialog(LONG device, LONG, LONG parent, LONG* value) {
  if (!value) return E_POINTER;
  Server().Log("ShowExtraDialog", {static_cast<double>(device), static_cast<double>(parent)});
  FARO_SCRIPTED("ShowExtraDialog", nullptr);
  // The value is written only after the loop, once the dialog counts as closed.
  Server().RunDialogLoop();
  *value = 7;
  return S_OK;
}

HRESULT CFaroArmDialogs::ShowProbeSelectionDialog(LONG device, LONG parent, LONG, LONG, LONG,
                                                  DOUBLE scale, LONG* value, BSTR, LONG* code) {
  if (!value || !code) return E_POINTER;
  Server().Log("ShowProbeSelectionDialog",
               {static_cast<double>(device), static_cast<double>(parent), scale});
  FARO_SCRIPTED("ShowProbeSelectionDialog", nullptr);
  // The code is fetched after the loop, so codes scripted while the dialog is held still count.
  // Each showing uses up one: with {2, 1} the first answers 2, the second 1, and later ones 1. A
  // scripted failure uses none.
  Server().RunDialogLoop();
  *value = 0;
  *code = Server().NextSelectionCode();
  return S_OK;
}

HRESULT CFaroArmDialogs::ShowFollowUpDialog11(LONG device, VARIANT_BOOL scanMode, LONG parent,
                                              LONG, LONG, LONG* value) {
  if (!value) return E_POINTER;
  Server().Log("ShowFollowUpDialog11", {static_cast<double>(device), scanMode ? 1.0 : 0.0,
                                        static_cast<double>(parent)});
  // The follow-up dialogs never enter the dialog loop, so holding dialogs does not stop them; they
  // return at once with value 0.
  FARO_SCRIPTED("ShowFollowUpDialog11", nullptr);
  *value = 0;
  return S_OK;
}

HRESULT CFaroArmDialogs::ShowFollowUpDialog12(LONG device, VARIANT_BOOL scanMode, LONG parent,
                                              LONG, LONG, LONG* value) {
  if (!value) return E_POINTER;
  Server().Log("ShowFollowUpDialog12", {static_cast<double>(device), scanMode ? 1.0 : 0.0,
                                        static_cast<double>(parent)});
  // Logged and scripted under its own name, so a test can tell which of the three follow-ups was
  // called.
  FARO_SCRIPTED("ShowFollowUpDialog12", nullptr);
  *value = 0;
  return S_OK;
}

HRESULT CFaroArmDialogs::ShowFollowUpDialog1011(LONG device, VARIANT_BOOL scanMode, LONG parent,
                                                LONG, LONG, LONG* value) {
  if (!value) return E_POINTER;
  Server().Log("ShowFollowUpDialog1011", {static_cast<double>(device), scanMode ? 1.0 : 0.0,
                                          static_cast<double>(parent)});
  // Same course as the other two follow-ups, under its own name.
  FARO_SCRIPTED("ShowFollowUpDialog1011", nullptr);
  *value = 0;
  return S_OK;
}

}  // namespace faroarm
