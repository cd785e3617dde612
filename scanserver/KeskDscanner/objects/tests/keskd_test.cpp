// Sensor device object against the simulated controller on loopback: its interfaces, the
// channel properties with their checks, commands, events and errors, the server address, the
// keep-alive flag and the scanner power, the information provider and the debug entry.
#include <gtest/gtest.h>

#include <string>

#include "framework/core/exceptionchain.h"
#include "framework/filers/mregistryfiler.h"
#include "platform/com/errorinfo.h"
#include "platform/oleaut/ccombstr.h"
#include "scanserver/KeskDscanner/acquisition/acquisitionlog.h"
#include "scanserver/KeskDscanner/objects/ccokeskd.h"
#include "scanserver/KeskDscanner/objects/tests/support/commandids.h"
#include "scanserver/KeskDscanner/objects/tests/support/errorinfonames.h"
#include "scanserver/interfaces/testing/eventsink.h"
#include "simulators/scancontroller/scancontroller_simulator.h"

namespace {

using objtest::ErrorInfoNames;
using objtest::kSetReadChannelIndex;
using objtest::kSetWriteChannelsMask;

// Runs the device object against a controller simulator and judges each call from several sides:
// the result code, the commands the simulator received, the events a sink collected and the names
// in the thread's error information. The base fixture starts the simulator and creates the object
// but leaves it disconnected, so a test chooses the moment of Connect and can look at behaviour
// before it. Controller answers are altered through WithModel; what belongs to the sensor record
// must be altered before Connect, a command status also afterwards. The power fixture adds the
// protocol version and a firmware setting in the registry, which together decide whether power
// commands are sent at all.
constexpr std::uint16_t kGetReadChannelIndex = 2727, kSetCaptureChannelSequence = 2728,
                        kGetVideoWindow = 2529, kSetLaserEnabled = 2681;

class KeskD : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string reason;
    // A failed assertion here skips the test body, but TearDown still runs, which is why it checks
    // object for null.
    ASSERT_TRUE(simulator.Start(&reason)) << reason;
    ASSERT_EQ(CComObject<CCoKeskD>::CreateInstance(&object), S_OK);
    object->AddRef();
    ASSERT_EQ(object->QueryInterface(IID_DICoKeskDstsBrioD, reinterpret_cast<void**>(&brio)),
              S_OK);
    // This sink hears the settings events alone; tests interested in status events advise a second
    // one of their own.
    settings.Advise(object->GetUnknown(), DIID__DCoKeskDSettingsEvents);
  }
  void TearDown() override {
    // Must tolerate a second call, because SetterWithoutSinksSucceeds has already detached the
    // sink in its body.
    settings.Unadvise();
    brio.Release();
    if (object) {
      // The client is disconnected while the object is still referenced, since the last Release
      // may destroy both.
      object->GetClient()->Disconnect();
      object->Release();
    }
  }
  // Connects through the client rather than through the object's own interface, so the object's
  // side of a connection has to be completed by hand at the end. An assertion that fails in here
  // returns from this helper alone; the calling test goes on.
  void Connect() {
    cKeskDClient* client = object->GetClient();
    // The simulator chooses its ports at run time, so they must be handed to the client before it
    // connects.
    client->SetServerPorts(simulator.ControlPort(), simulator.DataPort());
    ASSERT_TRUE(client->SetServerAddress("127.0.0.1"));
    SensorInfoRecord record;
    ASSERT_EQ(client->Connect(&record), 0);
    // Without this step the object would have no sensor information, and questions such as the
    // scanner type or the protocol version would be answered as if no sensor were there.
    object->GetSensorInfo().Init(record);
  }
  std::size_t Count(std::uint16_t classId) const {
    std::size_t n = 0;
    // The comparison adds 1 or 0. The list covers the whole life of the simulator, including
    // whatever the connection itself sent.
    for (const auto& c : simulator.Commands()) n += c.classId == classId;
    return n;
  }

  scansim::ScanControllerSimulator simulator;
  CComObject<CCoKeskD>* object = nullptr;
  CComPtr<DICoKeskDstsBrioD> brio;
  objtest::EventSink settings;
};

TEST_F(KeskD, InterfacesAndErrorInfoSupport) {
  IUnknown* unknown = object->GetUnknown();
  for (const IID* iid : {&IID_ISupportErrorInfo, &IID_DICoKeskD, &IID_IConnectionPointContainer,
                         &IID_DICoKeskDstsBrioD, &IID_DICoInfoProvider, &IID_IKeskDDebug}) {
    CComPtr<IUnknown> p;
    EXPECT_EQ(unknown->QueryInterface(*iid, reinterpret_cast<void**>(&p)), S_OK);
  }
  CComPtr<IUnknown> translator;
  // The translator is not offered by this object, and the query has to say so with the standard
  // code.
  EXPECT_EQ(unknown->QueryInterface(IID_DICoMDiagnosticsTranslator,
                                    reinterpret_cast<void**>(&translator)),
            E_NOINTERFACE);
  CComPtr<ISupportErrorInfo> support;
  ASSERT_EQ(unknown->QueryInterface(IID_ISupportErrorInfo, reinterpret_cast<void**>(&support)),
            S_OK);
  EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_DICoKeskDstsBrioD), S_OK);
  EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_DICoKeskDControl), S_OK);
  // The information provider can be queried, as the loop above shows, but does not claim error
  // information, unlike the two interfaces before it.
  EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_DICoInfoProvider), S_FALSE);
  CComPtr<IConnectionPointContainer> container;
  ASSERT_EQ(unknown->QueryInterface(IID_IConnectionPointContainer,
                                    reinterpret_cast<void**>(&container)),
            S_OK);
  for (const IID* iid : {&DIID__DCoKeskDSettingsEvents, &DIID__DCoKeskDStatusEvents,
                         &DIID__DCoKeskDDiagnosticsEvents, &DIID__DCoKeskDErrorEvents}) {
    CComPtr<IConnectionPoint> point;
    EXPECT_EQ(container->FindConnectionPoint(*iid, &point), S_OK);
  }
}

// The thread's error information as text.
std::u16string ErrorDescription() {
  CComPtr<IErrorInfo> info;
  // GetErrorInfo hands over the thread's error object and clears it, so a failure can be read
  // once; a second read gives the empty string.
  if (GetErrorInfo(0, &info) != S_OK) return {};
  CComBSTR description;
  info->GetDescription(&description);
  return std::u16string(description.View());
}

TEST_F(KeskD, ErrorInformationIsTheDriversOwnDocuments) {
  CComPtr<DICoKeskDstsCapture> capture;
  ASSERT_EQ(object->QueryInterface(IID_DICoKeskDstsCapture, reinterpret_cast<void**>(&capture)),
            S_OK);
  EXPECT_EQ(capture->GetRowDelay(nullptr), E_POINTER);
  // The whole document is compared, down to the line break after the declaration, because clients
  // receive this text as it is. A null argument yields a chain with a single error named after
  // method and cause.
  EXPECT_EQ(ErrorDescription(),
            u"<?xml version=\"1.0\"?>\n<ExceptionChain><Exception><Error><Code type=\"string\">"
            u"CCoKeskD.GetRowDelay:ArgumentNull</Code></Error></Exception></ExceptionChain>");

  CComPtr<DICoKeskDstsLaserPower> laser;
  ASSERT_EQ(object->QueryInterface(IID_DICoKeskDstsLaserPower, reinterpret_cast<void**>(&laser)),
            S_OK);
  VARIANT notATable;
  VariantInit(&notATable);
  // A plain integer stands where a table is required, so the call fails on the variant's type.
  notATable.vt = VT_I4;
  EXPECT_EQ(laser->SetLinearisationLPLUT(notATable), E_INVALIDARG);
  const std::u16string text = ErrorDescription();
  // Searching backwards from position 0 can match only at the start, which makes this a prefix
  // test. The first error carries the result code as hexadecimal text, 80070057h being
  // E_INVALIDARG.
  EXPECT_EQ(text.rfind(u"<?xml version=\"1.0\"?>\n<ExceptionChain><Exception><Error><Code "
                       u"type=\"string\">MErrorCom.MErrorCom:</Code><Parameter><Name "
                       u"type=\"string\">hresult</Name><Value type=\"string\">80070057h</Value>",
                       0),
            0u);
  // The method's own error closes the chain; what lies between the two checked pieces is left
  // open.
  EXPECT_NE(text.find(u"<Error><Code type=\"string\">CCoKeskD.SetLinearisationLPLUT:"
                      u"InvalidArgumentType</Code></Error></Exception></ExceptionChain>"),
            std::u16string::npos);
}

TEST_F(KeskD, ChannelArgumentsAreCheckedBeforeAnythingIsSent) {
  Connect();
  // Connecting may already have sent commands, so the comparison at the end is with this count and
  // not with zero.
  const std::size_t before = simulator.Commands().size();
  // The valid value 6 is missing from the list on purpose; the next test sends it.
  for (ULONG sequence : {3u, 4u, 5u, 7u}) {
    EXPECT_EQ(brio->SetCaptureChannelSequence(sequence), E_INVALIDARG) << sequence;
  }
  // Four calls have failed by now, yet one name is expected: a new failure replaces the error
  // information of the one before.
  EXPECT_EQ(ErrorInfoNames(),
            std::vector<std::string>{"CCoKeskD.SetCaptureChannelSequence:InvalidArgument"});
  // The mask has to select something and fit in three bits: 0 and 8 lie just outside the range 1
  // to 7.
  EXPECT_EQ(brio->SetWriteChannelsMask(0), E_INVALIDARG);
  EXPECT_EQ(brio->SetWriteChannelsMask(8), E_INVALIDARG);
  EXPECT_EQ(brio->SetReadChannelIndex(4), E_INVALIDARG);
  USHORT x1, y1, x2;
  // Channel 9 is wrong too, so E_POINTER shows that null outputs are checked ahead of the channel
  // number.
  EXPECT_EQ(brio->GetChannelVideoWindow(9, &x1, &y1, &x2, nullptr), E_POINTER);
  EXPECT_EQ(ErrorInfoNames(),
            std::vector<std::string>{"CCoKeskD.GetChannelVideoWindow:ArgumentNull"});
  EXPECT_EQ(brio->GetCaptureChannelSequence(nullptr), E_POINTER);
  EXPECT_EQ(brio->GetReadChannelIndex(nullptr), E_POINTER);
  EXPECT_EQ(brio->GetWriteChannelsMask(nullptr), E_POINTER);
  EXPECT_EQ(simulator.Commands().size(), before);
  EXPECT_TRUE(settings.Events().empty());
}

TEST_F(KeskD, ChannelSettersSendAndRaiseTheirSettingCodes) {
  Connect();
  EXPECT_EQ(brio->SetCaptureChannelSequence(6), S_OK);
  EXPECT_EQ(brio->SetReadChannelIndex(3), S_OK);
  EXPECT_EQ(brio->SetWriteChannelsMask(7), S_OK);
  EXPECT_EQ(Count(kSetCaptureChannelSequence), 1u);
  EXPECT_EQ(Count(kSetReadChannelIndex), 1u);
  EXPECT_EQ(Count(kSetWriteChannelsMask), 1u);
  const auto events = settings.Events();
  // Has to stop the test on a different count, because the loop below indexes arrays of three
  // elements by event.
  ASSERT_EQ(events.size(), 3u);
  // The codes follow the order of the calls above: sequence 51, read index 52, write mask 53. Both
  // arguments arrive as VT_I4, although the setters take unsigned types.
  const int codes[] = {51, 52, 53};
  const LONG values[] = {6, 3, 7};
  for (std::size_t i = 0; i < events.size(); ++i) {
    EXPECT_EQ(events[i].dispid, 1);
    ASSERT_EQ(events[i].args.size(), 2u);
    EXPECT_EQ(events[i].args[0].vt, VT_I4);
    EXPECT_EQ(events[i].args[0].lVal, codes[i]);
    EXPECT_EQ(events[i].args[1].vt, VT_I4);
    EXPECT_EQ(events[i].args[1].lVal, values[i]);
  }
  ULONG sequence = 0, mask = 0;
  // Starts at a value the setter did not send, so that the 3 expected below must come from the
  // getter.
  USHORT index = 9;
  EXPECT_EQ(brio->GetCaptureChannelSequence(&sequence), S_OK);
  EXPECT_EQ(brio->GetReadChannelIndex(&index), S_OK);
  EXPECT_EQ(brio->GetWriteChannelsMask(&mask), S_OK);
  EXPECT_EQ(sequence, 6u);
  EXPECT_EQ(index, 3u);
  EXPECT_EQ(mask, 7u);
  EXPECT_EQ(settings.Events().size(), 3u);  // getters raise nothing
}

TEST_F(KeskD, ChannelVideoWindowSelectsTheChannelThenReads) {
  Connect();
  USHORT x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  ASSERT_EQ(brio->GetChannelVideoWindow(2, &x1, &y1, &x2, &y2), S_OK);
  // The ends are inclusive: a sensor of 1280 by 1024 reads as 1279 and 1023.
  EXPECT_EQ(x2, 1279);
  EXPECT_EQ(y2, 1023);
  std::vector<std::uint16_t> classes;
  for (const auto& c : simulator.Commands()) {
    // Keeps the two commands of interest in their order of arrival and drops the rest, such as
    // those sent while connecting.
    if (c.classId == kSetReadChannelIndex || c.classId == kGetVideoWindow) {
      classes.push_back(c.classId);
    }
  }
  EXPECT_EQ(classes, (std::vector<std::uint16_t>{kSetReadChannelIndex, kGetVideoWindow}));
  USHORT index = 0;
  ASSERT_EQ(brio->GetReadChannelIndex(&index), S_OK);
  // The selection is a lasting side effect: channel 2 stays the read channel after the call. It is
  // made without the event that SetReadChannelIndex would raise.
  EXPECT_EQ(index, 2);
  EXPECT_TRUE(settings.Events().empty());
}

TEST_F(KeskD, ControllerRefusalsMapToResultsWithTheCommandInTheChain) {
  Connect();
  simulator.WithModel([](scansim::ControllerModel& m) {
    // Two kinds of refusal are prepared: status 290000 has a result of its own,
    // M_ERR_NOT_SUPPORTED, while 1234 ends as a general E_FAIL.
    m.SetStatus(kSetReadChannelIndex, 290000);
    m.SetStatus(kGetReadChannelIndex, 1234);
  });
  EXPECT_EQ(brio->SetReadChannelIndex(1), M_ERR_NOT_SUPPORTED);
  auto names = ErrorInfoNames();
  ASSERT_FALSE(names.empty());
  EXPECT_GT(names.size(), 1u);  // the link's own errors come first
  // The method's error is added last, so the end of the chain tells which command failed.
  EXPECT_EQ(names.back(), "CCoKeskD.SetReadChannelIndex:CmdSetReadChannelIndex");
  USHORT index = 77;
  EXPECT_EQ(brio->GetReadChannelIndex(&index), E_FAIL);
  // A failed getter leaves the caller's variable as it was.
  EXPECT_EQ(index, 77);
  EXPECT_EQ(ErrorInfoNames().back(), "CCoKeskD.GetReadChannelIndex:CmdGetReadChannelIndex");
  EXPECT_TRUE(settings.Events().empty());
}

TEST_F(KeskD, ChannelCommandsFailWhileDisconnected) {
  // Mask 1 is valid, so the argument check passes and the failure comes from the command itself,
  // as the name in the chain confirms.
  EXPECT_EQ(brio->SetWriteChannelsMask(1), E_FAIL);
  EXPECT_EQ(ErrorInfoNames().back(), "CCoKeskD.SetWriteChannelsMask:CmdSetWriteChannelsMask");
  EXPECT_TRUE(settings.Events().empty());
}

TEST_F(KeskD, InformationProvider) {
  CComPtr<DICoInfoProvider> info;
  ASSERT_EQ(object->QueryInterface(IID_DICoInfoProvider, reinterpret_cast<void**>(&info)), S_OK);
  CComBSTR keys;
  // The null check comes before the connection check: with no connection the same method gives
  // E_FAIL once its pointer is valid.
  EXPECT_EQ(info->EnumInfoKeys(nullptr), E_POINTER);
  EXPECT_EQ(info->EnumInfoKeys(&keys), E_FAIL);
  CComVariant value;
  EXPECT_EQ(info->GetInfo(CComBSTR(u"fpga_id"), &value), E_FAIL);

  Connect();
  ASSERT_EQ(info->EnumInfoKeys(&keys), S_OK);
  // The keys follow one another with nothing visible between them: 7 characters of fpga_id and 13
  // of fpga_buildver make the 20 compared.
  EXPECT_EQ(keys.View().substr(0, 20), u"fpga_idfpga_buildver");
  EXPECT_EQ(info->GetInfo(CComBSTR(u"serialNo"), &value), S_OK);
  // The type of the variant depends on the key: the serial number is an unsigned integer, the
  // sensor type further down a string.
  EXPECT_EQ(value.vt, VT_UI4);
  EXPECT_EQ(value.ulVal, 12345u);
  EXPECT_EQ(info->GetInfo(CComBSTR(u"noSuchKey"), &value), E_FAIL);

  // The table of the last connection stays after a disconnection; the key list does not.
  object->GetClient()->Disconnect();
  CComBSTR again;
  EXPECT_EQ(info->EnumInfoKeys(&again), E_FAIL);
  EXPECT_EQ(info->GetInfo(CComBSTR(u"sensorType"), &value), S_OK);
  EXPECT_EQ(value.vt, VT_BSTR);
}

TEST_F(KeskD, DebugEntryDoesNothing) {
  CComPtr<IKeskDDebug> debug;
  ASSERT_EQ(object->QueryInterface(IID_IKeskDDebug, reinterpret_cast<void**>(&debug)), S_OK);
  VARIANT args;
  VariantInit(&args);
  // The preset integer reveals whether the call touches its result; its type must still be VT_I4
  // afterwards.
  CComVariant result(LONG{5});
  EXPECT_EQ(debug->ExecDebug(1, args, &result), E_NOTIMPL);
  EXPECT_EQ(result.vt, VT_I4);
  EXPECT_EQ(debug->ExecDebug(0, args, nullptr), E_NOTIMPL);
}

TEST_F(KeskD, SetterWithoutSinksSucceeds) {
  Connect();
  // Detaching after Connect leaves a working link with no listener, so the setter has to cope with
  // an empty list of sinks.
  settings.Unadvise();
  EXPECT_EQ(brio->SetWriteChannelsMask(2), S_OK);
}

}  // namespace

namespace {

TEST_F(KeskD, SensorTypeOfTheConnectedSensor) {
  try {
    object->GetSensorType();
    // Reached when nothing was thrown; it records the failure and lets the connected half of the
    // test run.
    ADD_FAILURE() << "no error while disconnected";
  } catch (const MException& e) {
    // The last entry of the chain belongs to the outermost method, so the index is the count minus
    // one.
    EXPECT_EQ(MString(e.GetError(e.GetCount() - 1)->GetName()),
              MString(_T("CCoKeskD.GetSensorType:GetSensorInfo")));
  }
  simulator.WithModel([](scansim::ControllerModel& m) {
    m.Sensor().sensorType = "Vinta D 10";
    // The major number sits in the upper sixteen bits and the rest in the lower ones. The model
    // has to be changed before Connect, which reads the sensor record.
    m.Sensor().serverBuildVer = (4u << 16) | 2000u;  // 4.2.0, recent enough for a Vinta head
  });
  Connect();
  EXPECT_EQ(object->GetSensorType(), CCoKeskD::kSensorVinta);
  EXPECT_TRUE(object->IsVintaSensor());
}

}  // namespace

TEST_F(KeskD, AnUnknownScannerTypeIsAFailure) {
  CComPtr<DICoKeskDstsSensor> sensor;
  ASSERT_EQ(object->QueryInterface(IID_DICoKeskDstsSensor, reinterpret_cast<void**>(&sensor)),
            S_OK);
  LONG type = -1;
  EXPECT_EQ(sensor->GetScannerType(&type), E_FAIL) << "no sensor information while disconnected";
  // The type is written even though the call fails: -1 becomes 5. That differs from the read index
  // getter, which leaves its output alone on failure.
  EXPECT_EQ(type, 5);
  EXPECT_EQ(ErrorInfoNames().front(), "CCoKeskD.GetScannerType:InvalidTypeString");
  Connect();
  EXPECT_EQ(sensor->GetScannerType(&type), S_OK);
  // After Connect the same getter finds a type string it knows and gives 0.
  EXPECT_EQ(type, 0);
}

TEST_F(KeskD, DisconnectSwitchesTheLaserOffFirst) {
  CComPtr<DICoKeskD> keskD;
  ASSERT_EQ(object->QueryInterface(IID_DICoKeskD, reinterpret_cast<void**>(&keskD)), S_OK);
  CComPtr<IDispatch> dispatch;
  ASSERT_EQ(object->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch)), S_OK);
  // IDispatch resolves to the DICoKeskD part of the object, so late-bound callers reach the
  // methods of that interface.
  EXPECT_EQ(static_cast<IUnknown*>(dispatch.p), static_cast<IUnknown*>(keskD.p));
  objtest::EventSink status;
  status.Advise(object->GetUnknown(), DIID__DCoKeskDStatusEvents);
  EXPECT_EQ(keskD->Disconnect(), S_OK);  // not connected: nothing happens
  EXPECT_TRUE(status.Events().empty());

  Connect();
  // With the laser command refused, Disconnect has to give up: the link stays open and no event is
  // raised. This is what proves that the laser is dealt with before the link.
  simulator.WithModel([](scansim::ControllerModel& m) { m.SetStatus(kSetLaserEnabled, 1234); });
  EXPECT_EQ(keskD->Disconnect(), E_FAIL);
  EXPECT_EQ(ErrorInfoNames().back(), "CCoKeskD.Disconnect:SetSensorLaser");
  VARIANT_BOOL connected = VARIANT_FALSE;
  EXPECT_EQ(keskD->IsConnected(&connected), S_OK);
  EXPECT_EQ(connected, VARIANT_TRUE);
  EXPECT_TRUE(status.Events().empty());

  // Status 0 lets the laser command succeed again, so the second attempt can go through.
  simulator.WithModel([](scansim::ControllerModel& m) { m.SetStatus(kSetLaserEnabled, 0); });
  EXPECT_EQ(keskD->Disconnect(), S_OK);
  EXPECT_EQ(keskD->IsConnected(&connected), S_OK);
  EXPECT_EQ(connected, VARIANT_FALSE);
  const auto events = status.Events();
  // One event for three calls: neither the idle call at the start nor the refused one added any.
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].args[0].lVal, M_KeskDSTC_DISCONNECT);
  EXPECT_EQ(events[0].args[1].vt, VT_BOOL);
  EXPECT_EQ(events[0].args[1].boolVal, VARIANT_TRUE);
  // The sink is a local variable and the object lives on until TearDown, so the connection between
  // them is ended here.
  status.Unadvise();
}

TEST_F(KeskD, ServerAddressIsTheClientsAndTheSettings) {
  CComQIPtr<DICoKeskD> sensor(object->GetUnknown());
  CComBSTR address(u"127.0.0.1");
  EXPECT_EQ(sensor->SetServerIP(address), S_OK);
  // The address is kept in two places, the scanner settings checked here and the client checked by
  // the connection below.
  EXPECT_EQ(MString(_T("127.0.0.1")).Compare(object->GetDeviceInfo().GetScannerSettings().SensorIP),
            0);
  cKeskDClient* client = object->GetClient();
  client->SetServerPorts(simulator.ControlPort(), simulator.DataPort());
  EXPECT_EQ(client->Connect(), 0);  // at the address given
  // Null is a valid argument and empties the stored address; it is not treated as a missing
  // pointer.
  EXPECT_EQ(sensor->SetServerIP(nullptr), S_OK);
  EXPECT_EQ(object->GetDeviceInfo().GetScannerSettings().SensorIP.Compare(_T("")), 0);
  // Four ways of not being a dotted address: a host name, three parts instead of four, a part
  // above 255, and text after a complete address.
  for (const char16_t* refused : {u"controller.example", u"1.2.3", u"256.1.1.1", u"1.2.3.4; x"}) {
    EXPECT_EQ(sensor->SetServerIP(CComBSTR(refused)), E_INVALIDARG);
    EXPECT_EQ(ErrorInfoNames().front(), "CCoKeskD.SetServerIP:InvalidArgument");
    EXPECT_EQ(object->GetDeviceInfo().GetScannerSettings().SensorIP.Compare(_T("")), 0)
        << "the address stays as it was";
  }
}

TEST_F(KeskD, KeepAliveTakesOnlyVariantTrueAndRaisesTheFlag) {
  objtest::EventSink status;
  ASSERT_TRUE(status.Advise(object->GetUnknown(), DIID__DCoKeskDStatusEvents));
  CComQIPtr<DICoKeskD> sensor(object->GetUnknown());
  // VARIANT_TRUE is -1, so the 1 that C code would call true counts as false here. The call still
  // succeeds and raises an event carrying VARIANT_FALSE.
  EXPECT_EQ(sensor->EnableKeepAlive(1), S_OK);
  EXPECT_FALSE(object->GetClient()->IsKeepAliveEnabled());
  EXPECT_EQ(sensor->EnableKeepAlive(VARIANT_TRUE), S_OK);
  EXPECT_TRUE(object->GetClient()->IsKeepAliveEnabled());
  const auto events = status.Events();
  // Detached before the assertions, since a failing ASSERT leaves the test at once and would skip
  // a later call.
  status.Unadvise();
  ASSERT_EQ(events.size(), 2u);
  const VARIANT_BOOL flags[] = {VARIANT_FALSE, VARIANT_TRUE};
  for (std::size_t i = 0; i < events.size(); ++i) {
    ASSERT_EQ(events[i].args.size(), 2u);
    EXPECT_EQ(events[i].args[0].lVal, M_KeskDSTC_KEEP_ALIVE);
    EXPECT_EQ(events[i].args[1].vt, VT_BOOL);
    EXPECT_EQ(events[i].args[1].boolVal, flags[i]);
  }
}

// The scanner power against controllers of either protocol and both firmware settings.
class KeskDPower : public KeskD {
 protected:
  static constexpr std::uint16_t kSetPower = 2720, kGetPower = 2721;
  void SetUp() override {
    // The base must run first, because the lines below need the object it creates.
    KeskD::SetUp();
    // The registry keeps its values between tests, so a version left by an earlier one is reset to
    // 0 here.
    SetFirmwareVersion(0);
    sensor = object->GetUnknown();
    ASSERT_TRUE(status.Advise(object->GetUnknown(), DIID__DCoKeskDStatusEvents));
  }
  void TearDown() override {
    status.Unadvise();
    // Gives up this extra reference before the base fixture releases the object.
    sensor.Release();
    KeskD::TearDown();
  }
  // Tests call this after connecting and the new value still takes effect, so the object must not
  // keep a copy taken at connection time.
  static void SetFirmwareVersion(USHORT version) {
    IOutFilerTaggedRegistry registry(MString(kScannerServiceKey) + _T("\\Scanner Service"));
    registry.SetRootKey(1);
    ASSERT_TRUE(registry.WriteUShort(_T("FPGA Firmware version"), version));
  }
  // Packs the version as the controller reports it: 3 and 3000 give 3 * 65536 + 3000 = 199608. It
  // is set ahead of Connect because the record is read during connection.
  void ConnectWithProtocol(std::uint32_t major, std::uint32_t minor) {
    simulator.WithModel([&](scansim::ControllerModel& m) {
      m.Sensor().serverBuildVer = (major << 16) | minor;
    });
    Connect();
  }
  std::vector<LONG> PowerEvents() {
    std::vector<LONG> values;
    for (const auto& e : status.Events()) {
      // The size is tested first so that the two arguments may be indexed; status events of other
      // kinds are skipped.
      if (e.args.size() == 2 && e.args[0].lVal == M_KeskDSTC_POWER) {
        EXPECT_EQ(e.args[1].vt, VT_I4);
        values.push_back(e.args[1].lVal);
      }
    }
    return values;
  }

  CComQIPtr<DICoKeskD> sensor;
  objtest::EventSink status;
};

TEST_F(KeskDPower, OldControllerHasNoPowerCommands) {
  // 2999 is the last value below the limit of 3000. The firmware version is set as well, to show
  // that it does not help an old protocol.
  ConnectWithProtocol(3, 2999);
  SetFirmwareVersion(5);
  EXPECT_EQ(sensor->SetScannerPowerEnabled(0), S_OK);
  USHORT powered = 0;
  EXPECT_EQ(sensor->GetScannerPowerEnabled(&powered), S_OK);
  // The request to switch off succeeded, yet the getter still reports 1: such a scanner counts as
  // powered.
  EXPECT_EQ(powered, 1);
  EXPECT_EQ(Count(kSetPower) + Count(kGetPower), 0u);
  EXPECT_TRUE(PowerEvents().empty());
}

TEST_F(KeskDPower, WithoutFirmwareVersionNothingIsSentButTheEventIsRaised) {
  // The protocol is just new enough, but the registry holds the 0 written by SetUp.
  ConnectWithProtocol(3, 3000);
  EXPECT_EQ(sensor->SetScannerPowerEnabled(1), S_OK);
  USHORT powered = 0;
  EXPECT_EQ(sensor->GetScannerPowerEnabled(&powered), S_OK);
  EXPECT_EQ(powered, 1);
  EXPECT_EQ(Count(kSetPower) + Count(kGetPower), 0u);
  // The event is the one difference from the old controller: listeners are told the requested
  // value although nothing was sent.
  EXPECT_EQ(PowerEvents(), std::vector<LONG>{1});
}

TEST_F(KeskDPower, NewControllerSwitchesAndReportsThePower) {
  ConnectWithProtocol(3, 3500);
  SetFirmwareVersion(3);
  // 9 is neither answer, so the 0 expected below has to be written by the getter.
  USHORT powered = 9;
  EXPECT_EQ(sensor->SetScannerPowerEnabled(0), S_OK);
  EXPECT_EQ(sensor->GetScannerPowerEnabled(&powered), S_OK);
  EXPECT_EQ(powered, 0);
  EXPECT_EQ(sensor->SetScannerPowerEnabled(1), S_OK);
  EXPECT_EQ(sensor->GetScannerPowerEnabled(&powered), S_OK);
  EXPECT_EQ(powered, 1);
  // With protocol and firmware version both present, the calls reach the controller one command
  // each, two for setting and two for reading.
  EXPECT_EQ(Count(kSetPower), 2u);
  EXPECT_EQ(Count(kGetPower), 2u);
  EXPECT_EQ(PowerEvents(), (std::vector<LONG>{0, 1}));
}

TEST_F(KeskDPower, AlreadySetCountsAsSuccessOnlyForTheSetter) {
  ConnectWithProtocol(3, 3000);
  SetFirmwareVersion(3);
  simulator.WithModel([](scansim::ControllerModel& m) {
    // Status 300006 is given to both commands to show the difference: the setter takes it as done
    // and raises its event, the getter reports a failure and leaves 7 in place.
    m.SetStatus(kSetPower, 300006);
    m.SetStatus(kGetPower, 300006);
  });
  EXPECT_EQ(sensor->SetScannerPowerEnabled(1), S_OK);
  EXPECT_EQ(PowerEvents(), std::vector<LONG>{1});
  USHORT powered = 7;
  EXPECT_EQ(sensor->GetScannerPowerEnabled(&powered), E_FAIL);
  EXPECT_EQ(powered, 7);
  EXPECT_EQ(ErrorInfoNames().back(), "CCoKeskD.GetScannerPowerEnabled:CmdGetScannerPowerEnabled");
}

TEST_F(KeskDPower, RefusedPowerCommandRaisesNoEvent) {
  ConnectWithProtocol(3, 3000);
  SetFirmwareVersion(3);
  // 290000 is not among the codes forgiven by the setter, so its result is passed on and listeners
  // hear nothing.
  simulator.WithModel([](scansim::ControllerModel& m) { m.SetStatus(kSetPower, 290000); });
  EXPECT_EQ(sensor->SetScannerPowerEnabled(1), M_ERR_NOT_SUPPORTED);
  EXPECT_EQ(ErrorInfoNames().back(), "CCoKeskD.SetScannerPowerEnabled:CmdSetScannerPowerEnabled");
  EXPECT_TRUE(PowerEvents().empty());
}

TEST_F(KeskDPower, DisconnectedNewControllerIsUnpowered) {
  ConnectWithProtocol(3, 3000);
  SetFirmwareVersion(3);
  // Connecting first leaves the protocol version known, so the getter takes the path for new
  // controllers and then finds no link. It answers 0 with S_OK, neither an error nor the 1 of an
  // old controller.
  object->GetClient()->Disconnect();
  USHORT powered = 7;
  EXPECT_EQ(sensor->GetScannerPowerEnabled(&powered), S_OK);
  EXPECT_EQ(powered, 0);
  // The null check also holds while disconnected and comes before that answer.
  EXPECT_EQ(sensor->GetScannerPowerEnabled(nullptr), E_POINTER);
  EXPECT_EQ(ErrorInfoNames(), std::vector<std::string>{"CCoKeskD.GetScannerPowerEnabled:ArgumentNull"});
}
