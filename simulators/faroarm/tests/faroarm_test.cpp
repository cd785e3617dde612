// The FARO arm server stand-in: its pose conversion against hand-worked values and its own
// composition, the scripted arm behind the COM classes (serial numbers, readiness, failures,
// the call log), its position events in both capture modes, and the dialogs' codes.
#include <gtest/gtest.h>

#include <cmath>
#include <mutex>
#include <vector>

#include "localisers/QuorinFaroDriver/faroarmserver.h"
#include "platform/com/objbase.h"
#include "platform/com/comobject.h"
#include "platform/com/module.h"
#include "platform/oleaut/ccombstr.h"
#include "platform/com/objectroot.h"
#include "platform/oleaut/safearray.h"
#include "platform/oleaut/variant.h"
#include "platform/sync/event.h"
#include "platform/testing/stubs.h"
#include "simulators/faroarm/faroarm_model.h"

extern "C" CAtlModule* FaroArmSimulatorModule();

namespace {

using faroarm::ArmPose;
using faroarm::ArmServer;
using faroarm::Matrix;

constexpr double kDeg = 3.14159265358979323846 / 180.0;

// Row-major product for column vectors, so in Mul(a, b) the transform b acts first. The result has
// to start at zero because the inner loop adds into it.
Matrix Mul(const Matrix& a, const Matrix& b) {
  Matrix m{};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      for (int k = 0; k < 4; ++k) m[4 * i + j] += a[4 * i + k] * b[4 * k + j];
  return m;
}
// Turn about x by d degrees, counterclockwise seen from +x: Rx(90) takes (0, 1, 0) to (0, 0, 1).
Matrix Rx(double d) {
  const double c = std::cos(d * kDeg), s = std::sin(d * kDeg);
  return {1, 0, 0, 0, 0, c, -s, 0, 0, s, c, 0, 0, 0, 0, 1};
}
Matrix Rz(double d) {
  const double c = std::cos(d * kDeg), s = std::sin(d * kDeg);
  return {c, -s, 0, 0, s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
}
// The translation sits in the last column, at indices 3, 7 and 11 of the row-major array.
Matrix T(double x, double y, double z) { return {1, 0, 0, x, 0, 1, 0, y, 0, 0, 1, z, 0, 0, 0, 1}; }

TEST(FaroArmPose, TheIdentityAtAPointIsTheArmsQuarterTurn) {
  // Rx(90°)ᵀ is Rz(180°) · Rx(90°) · Rz(180°), and takes (10, 20, 30) to (10, 30, -20).
  const auto arm = ArmPose(T(10, 20, 30), 25.4);
  EXPECT_NEAR(arm[0], 10, 1e-12);
  EXPECT_NEAR(arm[1], 30, 1e-12);
  EXPECT_NEAR(arm[2], -20, 1e-12);
  // 180 and -180 are the same turn and rounding decides which one comes out, so the magnitude is
  // compared.
  EXPECT_NEAR(std::fabs(arm[3]), 180, 1e-9);
  EXPECT_NEAR(arm[4], 90, 1e-9);
  EXPECT_NEAR(std::fabs(arm[5]), 180, 1e-9);
  // The second argument is the number of length units in an inch: 25.4 keeps millimetres, 1.0
  // gives inches. Here (25.4, 0, -50.8) turns into (25.4, -50.8, 0) in the arm's frame and is then
  // divided by 25.4, giving (1, -2, 0).
  const auto inch = ArmPose(T(25.4, 0, -50.8), 1.0);
  EXPECT_NEAR(inch[0], 1, 1e-12);
  EXPECT_NEAR(inch[1], -2, 1e-12);
  EXPECT_NEAR(inch[2], 0, 1e-12);
}

TEST(FaroArmPose, AnglesComposedByHandComeBack) {
  for (const auto& angles : std::vector<std::array<double, 3>>{
           {30, 40, 50}, {-120, 10, 170}, {0, 179, -45}, {90, 90, 90}}) {
    // Builds Rx(90) · T · Rz(a) · Rx(b) · Rz(c), the composition ArmPose has to take apart. The
    // same turn can also be written as (a + 180, -b, c + 180), so the triples keep b between 0 and
    // 180; a row with a negative b would come back as the other triple and fail.
    const Matrix pose = Mul(Mul(Mul(Mul(Rx(90), T(1, -2, 3)), Rz(angles[0])), Rx(angles[1])),
                            Rz(angles[2]));
    const auto arm = ArmPose(pose, 25.4);
    EXPECT_NEAR(arm[0], 1, 1e-9);
    EXPECT_NEAR(arm[1], -2, 1e-9);
    EXPECT_NEAR(arm[2], 3, 1e-9);
    EXPECT_NEAR(arm[3], angles[0], 1e-7);
    EXPECT_NEAR(arm[4], angles[1], 1e-7);
    EXPECT_NEAR(arm[5], angles[2], 1e-7);
  }
}

TEST(FaroArmPose, AnAxisAlongTheArmsZKeepsOneTurn) {
  // b = 0: Rz(a) · Rz(c) is one turn, given as a.
  const Matrix pose = Mul(Mul(Rx(90), T(0, 0, 0)), Rz(35));
  const auto arm = ArmPose(pose, 25.4);
  // With b = 0 every split with a + c = 35 describes the same turn, so the sum is what the pose
  // determines.
  EXPECT_NEAR(arm[3] + arm[5], 35, 1e-9);
  EXPECT_NEAR(arm[4], 0, 1e-6);
}

// A sink that keeps the arguments of the events it is given.
class Recorder : public CComObjectRootEx<CComMultiThreadModel>, public _IFaroArmEvents {
 public:
  BEGIN_COM_MAP(Recorder)
    COM_INTERFACE_ENTRY(_IFaroArmEvents)
    COM_INTERFACE_ENTRY(IDispatch)
  END_COM_MAP()
  struct Event {
    DISPID dispid;
    std::vector<VARIANT> arguments;  // in call order
  };
  HRESULT GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return stubs::Unexpected(__func__); }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
    return stubs::Unexpected(__func__);
  }
  HRESULT Invoke(DISPID dispid, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                 UINT*) override {
    Event event{dispid, {}};
    // DISPPARAMS holds the arguments last to first, so walking down from cArgs restores call
    // order: of 35 arguments, rgvarg[34] becomes arguments[0]. The VARIANTs are copied bit by bit,
    // which is enough for the numbers read here; a string or interface pointer would not be kept
    // alive after the call.
    for (UINT i = params->cArgs; i > 0; --i) event.arguments.push_back(params->rgvarg[i - 1]);
    std::lock_guard<std::mutex> lock(mutex);
    events.push_back(event);
    // The equality sets the event once, at the wanted-th position. With wanted at 0 it does not
    // fire, as the count is already 1 at the first comparison.
    if (dispid == DISPID_FaroOnPositionUpdate && ++positions == wanted) SetEvent(enough);
    return S_OK;
  }
  // Returns a copy made under the lock, since further events may be appended while the test looks
  // at the result.
  std::vector<Event> Positions() {
    std::lock_guard<std::mutex> lock(mutex);
    std::vector<Event> out;
    for (auto& e : events) if (e.dispid == DISPID_FaroOnPositionUpdate) out.push_back(e);
    return out;
  }
  std::mutex mutex;
  std::vector<Event> events;
  size_t positions = 0;
  size_t wanted = 0;
  // Manual-reset and initially unset: once enough positions have come it stays set, so a wait that
  // begins later returns at once.
  HANDLE enough = CreateEvent(nullptr, TRUE, FALSE, nullptr);
};

class FaroArmServer : public testing::Test {
 protected:
  // The order matters: COM must be initialised before the class can be created, and the class must
  // be registered before CoCreateInstance looks it up. S_OK is demanded from CoInitializeEx, which
  // answers S_FALSE on a thread already initialised, so a missing CoUninitialize in an earlier
  // test shows up here.
  void SetUp() override {
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    ASSERT_EQ(FaroArmSimulatorModule()->RegisterServer(platform::ServerKind::LocalServer), S_OK);
    ArmServer::Instance().Reset();
    ASSERT_EQ(CoCreateInstance(CLSID_FaroArm, nullptr, CLSCTX_ALL, IID_IFaroArm,
                               reinterpret_cast<void**>(&arm_)),
              S_OK);
  }
  void TearDown() override {
    // Released by hand because the member's destructor runs after TearDown, when CoUninitialize
    // has already been called.
    arm_.Release();
    ArmServer::Instance().Reset();
    CoUninitialize();
  }
  // The serial number must be in the current script, otherwise the handle returned is 0. It uses
  // EXPECT because gtest's ASSERT macros cannot be used in a function that returns a value.
  LONG OpenArm() {
    LONG device = 0;
    CComBSTR serial(u"U08-05-12-01234");
    EXPECT_EQ(arm_->Open(serial, &device), S_OK);
    return device;
  }
  CComPtr<Recorder> Advise(DWORD& cookie) {
    CComObject<Recorder>* made = nullptr;
    CComObject<Recorder>::CreateInstance(&made);
    // CreateInstance hands out the object with a reference count of zero; this smart pointer takes
    // the first reference and so owns it.
    CComPtr<Recorder> recorder(made);
    CComQIPtr<IConnectionPointContainer> container(arm_.p);
    CComPtr<IConnectionPoint> point;
    EXPECT_EQ(container->FindConnectionPoint(DIID__IFaroArmEvents, &point), S_OK);
    EXPECT_EQ(point->Advise(static_cast<_IFaroArmEvents*>(recorder.p), &cookie), S_OK);
    return recorder;
  }

  CComPtr<IFaroArm> arm_;
};

TEST_F(FaroArmServer, TheScriptedArmsAreFoundAndOneOpens) {
  faroarm::ArmScript script;
  script.serialNumbers = {u"M12-00-00-00001", u"U08-05-12-01234"};
  // The arm object already exists at this point. The new script still applies to it, because the
  // object answers from the shared server.
  ArmServer::Instance().Reset(script);
  VARIANT serials;
  VariantInit(&serials);
  ASSERT_EQ(arm_->GetSerialNumbers(&serials), S_OK);
  ASSERT_EQ(serials.vt, VT_ARRAY | VT_BSTR);
  LONG upper = -1;
  SafeArrayGetUBound(serials.parray, 1, &upper);
  EXPECT_EQ(upper, 1);
  VariantClear(&serials);
  LONG device = 0;
  CComBSTR unknown(u"X");
  // An unknown serial number is not a COM error: the call succeeds and the handle 0 tells that
  // nothing was opened.
  EXPECT_EQ(arm_->Open(unknown, &device), S_OK);
  EXPECT_EQ(device, 0);
  device = OpenArm();
  EXPECT_NE(device, 0);
  LONG joints = 0;
  EXPECT_EQ(arm_->GetNumberOfJoints(device, &joints), S_OK);
  EXPECT_EQ(joints, 7);
  VARIANT_BOOL ok = VARIANT_FALSE;
  EXPECT_EQ(arm_->CloseDevice(device, &ok), S_OK);
  EXPECT_EQ(ok, VARIANT_TRUE);
  // Closing twice also succeeds as a call; the refusal is in the flag.
  EXPECT_EQ(arm_->CloseDevice(device, &ok), S_OK);
  EXPECT_EQ(ok, VARIANT_FALSE);
}

TEST_F(FaroArmServer, NoArmsAndNotStringsAreScripted) {
  faroarm::ArmScript script;
  script.serialNumbers.clear();
  ArmServer::Instance().Reset(script);
  VARIANT serials;
  VariantInit(&serials);
  ASSERT_EQ(arm_->GetSerialNumbers(&serials), S_OK);
  LONG upper = 0;
  SafeArrayGetUBound(serials.parray, 1, &upper);
  // The element count is upper - lower + 1, so with a lower bound of 0 an upper bound of -1 means
  // an empty array.
  EXPECT_EQ(upper, -1);
  VariantClear(&serials);
  script.serialNumbers = {u"U1"};
  script.serialNumbersNotStrings = true;
  ArmServer::Instance().Reset(script);
  ASSERT_EQ(arm_->GetSerialNumbers(&serials), S_OK);
  EXPECT_EQ(serials.vt, VT_ARRAY | VT_I4);
  VariantClear(&serials);
}

TEST_F(FaroArmServer, TheDeviceIsReadyOnlyAfterItsDelay) {
  faroarm::ArmScript script;
  // A minute is far longer than the test runs, so the device is certain to be unready at the next
  // call.
  script.deviceReadyAfterMs = 60000;
  ArmServer::Instance().Reset(script);
  const LONG device = OpenArm();
  VARIANT_BOOL ok = VARIANT_TRUE;
  EXPECT_EQ(arm_->SetMachineMode(device, kFaroInternalCapture, &ok), S_OK);
  EXPECT_EQ(ok, VARIANT_FALSE);
  ArmServer::Instance().Reset();
  const LONG ready = OpenArm();
  EXPECT_EQ(arm_->SetMachineMode(ready, kFaroExternalCapture, &ok), S_OK);
  EXPECT_EQ(ok, VARIANT_TRUE);
  EXPECT_EQ(ArmServer::Instance().MachineMode(), kFaroExternalCapture);
}

TEST_F(FaroArmServer, ScriptedFailuresAnswerAndTheCallsAreLogged) {
  const LONG device = OpenArm();
  // A failure is an HRESULT with a number of calls. E_UNEXPECTED with 1 spoils the first
  // SetUnitScale and lets the second through; S_OK for EnableProbe lets the call succeed but
  // clears its flag, the other way a client can be refused.
  ArmServer::Instance().SetFailure("SetUnitScale", {E_UNEXPECTED, 1});
  ArmServer::Instance().SetFailure("EnableProbe", {S_OK, -1});
  VARIANT_BOOL ok = VARIANT_TRUE;
  EXPECT_EQ(arm_->SetUnitScale(device, 1.0, &ok), E_UNEXPECTED);
  EXPECT_EQ(arm_->SetUnitScale(device, 1.0, &ok), S_OK);
  EXPECT_EQ(ok, VARIANT_TRUE);
  EXPECT_EQ(arm_->EnableProbe(device, VARIANT_TRUE, &ok), S_OK);
  EXPECT_EQ(ok, VARIANT_FALSE);
  EXPECT_FALSE(ArmServer::Instance().ProbeEnabled());
  // The failed call counts too, so two attempts are logged although one succeeded.
  EXPECT_EQ(ArmServer::Instance().CountCalls("SetUnitScale"), 2u);
  const auto calls = ArmServer::Instance().Calls();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.back().method, "EnableProbe");
  // The log keeps the arguments as doubles without the device handle, and a true flag is logged as
  // 1.0, not as VARIANT_TRUE's -1.
  EXPECT_EQ(calls.back().arguments, std::vector<double>{1.0});
}

TEST_F(FaroArmServer, ReadDeviceGivesTheSampleInTheSetUnit) {
  const LONG device = OpenArm();
  faroarm::ArmSample sample;
  sample.mountPose = T(254, 0, 0);
  sample.buttons = 2;
  ArmServer::Instance().SetSample(sample);
  VARIANT_BOOL ok = VARIANT_FALSE;
  ASSERT_EQ(arm_->SetUnitScale(device, 1.0, &ok), S_OK);
  double v[16] = {};
  LONG stamp = 0, status = 0, buttons = 0, error = 0;
  ASSERT_EQ(arm_->ReadDevice(device, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7],
                             &v[8], &v[9], &v[10], &v[11], &v[12], &v[13], &v[14], &v[15], &stamp,
                             &status, &buttons, &error, &ok),
            S_OK);
  EXPECT_EQ(ok, VARIANT_TRUE);
  EXPECT_NEAR(v[0], 10.0, 1e-12);  // 254 mm are 10 inch
  EXPECT_EQ(status, 1);
  EXPECT_EQ(buttons, 2);
  EXPECT_NEAR(v[15], 120.0 / 25.4, 1e-12);  // the probe's offset, in inch
}

TEST_F(FaroArmServer, InternalCaptureFiresThirtyFiveArgumentsAtTheRate) {
  const LONG device = OpenArm();
  VARIANT_BOOL ok = VARIANT_FALSE;
  LONG actual = 0;
  ASSERT_EQ(arm_->SetMaxEventUpdatesPerSecond(device, 500, &actual, &ok), S_OK);
  EXPECT_EQ(actual, 500);
  faroarm::ArmSample sample;
  // In the arm's frame (x, y, z) becomes (x, z, -y), so this point is expected as (1, 3, -2) in
  // arguments 3 to 5.
  sample.mountPose = T(1, 2, 3);
  sample.status = 1;
  sample.error = 0x10;
  ArmServer::Instance().SetSample(sample);
  DWORD cookie = 0;
  CComPtr<Recorder> recorder = Advise(cookie);
  {
    std::lock_guard<std::mutex> lock(recorder->mutex);
    recorder->wanted = 5;
  }
  ASSERT_EQ(WaitForSingleObject(recorder->enough, 10000), WAIT_OBJECT_0);
  const auto positions = recorder->Positions();
  // The capture keeps running after the fifth event, so there may be more than five.
  ASSERT_GE(positions.size(), 5u);
  const auto& args = positions.front().arguments;
  ASSERT_EQ(args.size(), kFaroPositionArguments);
  EXPECT_EQ(args[0].vt, VT_I4);
  EXPECT_EQ(args[0].lVal, device);
  for (size_t i = 3; i < 17; ++i) EXPECT_EQ(args[i].vt, VT_R8) << i;
  for (size_t i = 17; i < 21; ++i) EXPECT_EQ(args[i].vt, VT_I4) << i;
  for (size_t i = 21; i < 35; ++i) EXPECT_EQ(args[i].vt, VT_R8) << i;
  EXPECT_NEAR(args[3].dblVal, 1, 1e-12);
  EXPECT_NEAR(args[4].dblVal, 3, 1e-12);
  EXPECT_NEAR(args[5].dblVal, -2, 1e-12);
  EXPECT_NEAR(args[16].dblVal, 6.0, 1e-12);  // the probe's diameter
  EXPECT_EQ(args[18].lVal, 1);
  EXPECT_EQ(args[20].lVal, 0x10);
  EXPECT_NEAR(args[21].dblVal, 1 / 25.4, 1e-12);
  // Time stamps grow by about 2 ms of 1 µs ticks.
  const LONG first = positions[1].arguments[17].lVal;
  const LONG second = positions[2].arguments[17].lVal;
  // At 500 events a second the nominal step is 2000 ticks; the bound of 500 leaves room for uneven
  // scheduling.
  EXPECT_GT(second - first, 500);
  EXPECT_EQ(ArmServer::Instance().SinkCount(), 1u);
}

TEST_F(FaroArmServer, ExternalCaptureFiresOnePositionPerPulse) {
  const LONG device = OpenArm();
  VARIANT_BOOL ok = VARIANT_FALSE;
  ASSERT_EQ(arm_->SetMachineMode(device, kFaroExternalCapture, &ok), S_OK);
  DWORD cookie = 0;
  CComPtr<Recorder> recorder = Advise(cookie);
  ArmServer::Instance().Pulse(1.0);  // without the auxiliary probe: nothing
  ASSERT_EQ(arm_->SetAuxiliaryProbe(device, VARIANT_TRUE, 1, 0.1, &ok), S_OK);
  for (double t : {2.0, 2.02, 2.04}) ArmServer::Instance().Pulse(t);
  // Pulse does not wait for delivery, so the positions are read after the server reports its
  // events as fired.
  ASSERT_TRUE(ArmServer::Instance().WaitForEventsFired(10000));
  const auto positions = recorder->Positions();
  // Four pulses were given; the one at 1.0 s came before the auxiliary probe was switched on and
  // left no event. Stamps are the pulse times in microseconds, so 2.02 s is 2020000.
  ASSERT_EQ(positions.size(), 3u);
  EXPECT_EQ(positions[0].arguments[17].lVal, 2000000);
  EXPECT_EQ(positions[1].arguments[17].lVal, 2020000);
  EXPECT_EQ(positions[2].arguments[17].lVal, 2040000);
  CComQIPtr<IConnectionPointContainer> container(arm_.p);
  CComPtr<IConnectionPoint> point;
  container->FindConnectionPoint(DIID__IFaroArmEvents, &point);
  EXPECT_EQ(point->Unadvise(cookie), S_OK);
  // The first Unadvise used up the cookie, so the second finds no connection.
  EXPECT_EQ(point->Unadvise(cookie), CONNECT_E_NOCONNECTION);
}

TEST_F(FaroArmServer, TheDisconnectEventReachesTheSinks) {
  const LONG device = OpenArm();
  DWORD cookie = 0;
  CComPtr<Recorder> recorder = Advise(cookie);
  ArmServer::Instance().FireDisconnect();
  ASSERT_TRUE(ArmServer::Instance().WaitForEventsFired(10000));
  std::vector<Recorder::Event> others;  // besides the positions of the internal capture
  {
    std::lock_guard<std::mutex> lock(recorder->mutex);
    for (auto& e : recorder->events) {
      if (e.dispid != DISPID_FaroOnPositionUpdate) others.push_back(e);
    }
  }
  ASSERT_EQ(others.size(), 2u);
  // The sink was advised after the device had been opened, and it still receives the connect
  // event, ahead of the disconnect.
  EXPECT_EQ(others[0].dispid, DISPID_FaroOnConnect);
  EXPECT_EQ(others[1].dispid, DISPID_FaroOnDisconnect);
  EXPECT_EQ(others[1].arguments[0].lVal, device);
}

TEST_F(FaroArmServer, TheSelectionAnswersItsScriptedCodesAndSelectsTheProbe) {
  CComPtr<IFaroArmDialogs> dialogs;
  ASSERT_EQ(CoCreateInstance(CLSID_FaroArmDialogs, nullptr, CLSCTX_ALL, IID_IFaroArmDialogs,
                             reinterpret_cast<void**>(&dialogs)),
            S_OK);
  faroarm::ProbeDetails selected;
  selected.name = u"3mm ball";
  selected.diameter = 3.0;
  ArmServer::Instance().SetSelectableProbe(selected);
  // The codes are used one per dialog call, in order: 11 leaves the current probe in place, 1
  // makes the selectable probe the current one.
  ArmServer::Instance().ScriptSelectionCodes({11, 1});
  LONG value = 0, code = 0;
  CComBSTR empty(u"");
  EXPECT_EQ(dialogs->ShowProbeSelectionDialog(1, 5, 0, 0, 0, 1.0, &value, empty, &code), S_OK);
  EXPECT_EQ(code, 11);
  EXPECT_EQ(ArmServer::Instance().Probe().name, u"6mm ball");
  EXPECT_EQ(dialogs->ShowProbeSelectionDialog(1, 5, 0, 0, 0, 1.0, &value, empty, &code), S_OK);
  EXPECT_EQ(code, 1);
  EXPECT_EQ(ArmServer::Instance().Probe().name, u"3mm ball");
  ArmServer::Instance().SetFailure("ShowFaroDiagnosticsDialog", {E_FAIL, 1});
  EXPECT_EQ(dialogs->ShowFaroDiagnosticsDialog(1, 0, 5, 1.0), E_FAIL);
  CComPtr<IFaroArmExtended> extended;
  ASSERT_EQ(CoCreateInstance(CLSID_FaroArmExtended, nullptr, CLSCTX_ALL, IID_IFaroArmExtended,
                             reinterpret_cast<void**>(&extended)),
            S_OK);
  double resolution = 0;
  VARIANT_BOOL ok = VARIANT_TRUE;
  EXPECT_EQ(extended->GetTimeStampResolution(1, &resolution, &ok), S_OK);
  EXPECT_EQ(ok, VARIANT_FALSE);  // no open device
  const LONG device = OpenArm();
  EXPECT_EQ(extended->GetTimeStampResolution(device, &resolution, &ok), S_OK);
  EXPECT_EQ(resolution, 1e-6);
}

}  // namespace
