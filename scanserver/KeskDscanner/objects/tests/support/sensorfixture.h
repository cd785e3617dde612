// A sensor device object against the simulated controller on loopback, with a current scanner
// module, a calibration object that counts its reloads, and a configuration file whose scanner
// profile names the local calibration map file; the commands the controller received by name.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "framework/filers/mtaggedasciifiler.h"
#include "framework/filers/mtaggedxmlfiler.h"
#include "framework/scandata/mscannerprofile.h"
#include "platform/oleaut/ccombstr.h"
#include "platform/testing/stubs.h"
#include "scanserver/KeskDscanner/link/kanyobject.h"
#include "scanserver/KeskDscanner/objects/ccokeskd.h"
#include "scanserver/KeskDscanner/objects/tests/support/errorinfonames.h"
#include "scanserver/interfaces/testing/eventsink.h"
#include "scanserver/KeskDscanner/objects/tests/support/fakeservice.h"
#include "scanserver/KeskDscanner/objects/tests/support/loopbackcontroller.h"
#include "scanserver/interfaces/testing/refusingcalibration.h"
#include "simulators/scancontroller/scancontroller_simulator.h"

namespace objtest {
namespace {

// The calibration object's reloads, and what it answers.
class CountingCalibration : public CComObjectRootEx<CComMultiThreadModel>,
                            public RefusingCalibration {
 public:
  BEGIN_COM_MAP(CountingCalibration)
    COM_INTERFACE_ENTRY(DICoMFOVCalibration)
  END_COM_MAP()
  HRESULT GetTypeInfoCount(UINT*) override { return stubs::Unexpected(__func__); }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return stubs::Unexpected(__func__); }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
    return stubs::Unexpected(__func__);
  }
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return stubs::Unexpected(__func__);
  }
  HRESULT ReloadCalibration() override {
    // Counted before answering, so a reload made to fail through reloadResult is still seen.
    ++reloads;
    return reloadResult;
  }
  std::atomic<int> reloads{0};
  HRESULT reloadResult = S_OK;
};

// A document of one tagged element, as the settings roads read them.
template <class T>
CComBSTR Document(const T& value, const TCHAR* tag) {
  MOutFilerTaggedXml writer(_T("MFilerTaggedXml"));
  MFilerTagged filer(nullptr, &writer);
  MString text;
  // GetDocument runs only when the write succeeded. EXPECT is used because ASSERT cannot return
  // from a function with a result; after a failure the test goes on with whatever text holds.
  EXPECT_TRUE(value.Write(filer, tag) && writer.GetDocument(&text));
  return CComBSTR(static_cast<const char*>(static_cast<const TCHAR*>(text)));
}

// SetUp builds the chain from the outside in: configuration, simulator, calibration, then the
// sensor object. TearDown releases the sensor object before the members are destroyed, so the
// simulator and the current module outlive that reference.
class SensorFixture : public ::testing::Test {
 protected:
  static constexpr const char* kControllerMap = "/settings/calmap.scm";

  void SetUp() override {
    // QUORIN_ROOT must be set, since a null from getenv cannot make a string.
    folder = std::string(std::getenv("QUORIN_ROOT")) + "/configuration";
    std::filesystem::create_directories(folder);
    // Only names the map in the profile. The local file is not created here; the copy put into the
    // simulator below is the controller's.
    WriteConfiguration("calmap.scm");
    simulator.WithModel([](scansim::ControllerModel& model) {
      model.PutFile(kControllerMap, scansim::Bytes{'m', 'a', 'p'});
    });
    std::string reason;
    // Started before PointAtSimulator asks for the ports.
    ASSERT_TRUE(simulator.Start(&reason)) << reason;
    CComObject<CountingCalibration>::CreateInstance(&calibration);
    // CreateInstance leaves the count at zero; this is the fixture's reference, released in
    // TearDown.
    calibration->AddRef();
    // The module only borrows this pointer, and the fixture's reference keeps it valid. It is set
    // before the sensor object exists, so the object never meets a module without a calibration.
    module.calibration = calibration->GetUnknown();
    ASSERT_EQ(CComObject<CCoKeskD>::CreateInstance(&object), S_OK);
    object->AddRef();
    ASSERT_TRUE(PointAtSimulator(*object, simulator));
    settings.Advise(object->GetUnknown(), DIID__DCoKeskDSettingsEvents);
    status.Advise(object->GetUnknown(), DIID__DCoKeskDStatusEvents);
  }
  void TearDown() override {
    // The sinks are detached first, so events raised by the disconnect no longer reach them.
    // Disconnect needs the client, which is reached through the object, so it comes before the
    // release.
    settings.Unadvise();
    status.Unadvise();
    object->GetClient()->Disconnect();
    object->Release();
    calibration->Release();
  }

  // The configuration file names calibrationMap as its calibration map file.
  void WriteConfiguration(const std::string& calibrationMap) {
    const std::string name = folder + "/ScannerService.cfg";
    MScannerProfile profile;
    profile.SetCalibrationMapFileName(MString(calibrationMap.c_str()));
    {
      // The inner block destroys the filer and the writer before the registry is pointed at the
      // file.
      IOutFilerTaggedAscii writer(MString(name.c_str()));
      MFilerTagged filer(nullptr, &writer);
      ASSERT_TRUE(profile.Write(filer, _T("Scanner Profile")));
    }
    NameConfigurationFile(name);
  }
  std::string LocalMap() const { return folder + "/calmap.scm"; }
  static std::string ReadFile(const std::string& name) {
    // Binary mode keeps the bytes unchanged for comparison. A file that cannot be opened reads as
    // an empty string, just like an empty file.
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  template <class Q>
  CComPtr<Q> Query(const IID& iid) {
    CComPtr<Q> p;
    EXPECT_EQ(object->GetUnknown()->QueryInterface(iid, reinterpret_cast<void**>(&p)), S_OK);
    return p;
  }

  void SetSensorType(const char* type, std::uint32_t serverBuild) {
    simulator.WithModel([&](scansim::ControllerModel& model) {
      model.Sensor().sensorType = type;
      model.Sensor().serverBuildVer = serverBuild;
    });
  }
  // Connects through DICoKeskDControl without a document.
  void Connect() {
    CComPtr<DICoKeskDControl> control = Query<DICoKeskDControl>(IID_DICoKeskDControl);
    // A failed ASSERT leaves only this helper; the calling test carries on unless it checks for
    // fatal failures itself.
    ASSERT_EQ(control->Connect(nullptr), S_OK);
  }

  // The commands received since mark, by name without the message class prefix.
  std::vector<std::string> CommandsSince(std::size_t mark) const {
    std::vector<std::string> names;
    // A snapshot, so the bound and the indexing agree even if more commands arrive meanwhile. A
    // mark at or past its end gives an empty list.
    const auto commands = simulator.Commands();
    for (std::size_t i = mark; i < commands.size(); ++i) {
      const KClassInfo* info = KAnyObject::FindClass(commands[i].classId);
      // A class id unknown to KAnyObject is shown as its number instead of being dropped, so the
      // order and count still match.
      std::string name = info ? info->name : std::to_string(commands[i].classId);
      const std::string prefix = "KMessageKeskDControl_";
      // Matches at the start of the name only: "KMessageKeskDControl_X" becomes "X", and other
      // names stay whole.
      if (name.rfind(prefix, 0) == 0) name.erase(0, prefix.size());
      names.push_back(name);
    }
    return names;
  }
  // Take it before the action under test: after 5 commands it gives 5, and CommandsSince(5) begins
  // with the sixth.
  std::size_t Mark() const { return simulator.Commands().size(); }
  std::vector<int> SettingCodes() {
    std::vector<int> codes;
    // Expects each settings event to carry its code as a LONG in the first argument; at() throws
    // if there is none.
    for (const Event& e : settings.Events()) codes.push_back(e.args.at(0).lVal);
    return codes;
  }

  std::string folder;
  scansim::ScanControllerSimulator simulator;
  CurrentModule module;
  CComObject<CountingCalibration>* calibration = nullptr;
  CComObject<CCoKeskD>* object = nullptr;
  EventSink settings;
  EventSink status;
};

}  // namespace
}  // namespace objtest
