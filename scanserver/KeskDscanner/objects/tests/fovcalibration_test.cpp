// Calibration and configuration object: the configuration file from the registry, binary and
// tagged calibration files, a refused file leaving the loaded calibration as it was, the reload
// road through the scanner service with its events, the startup configuration and the
// description members.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "framework/core/exceptionchain.h"
#include "framework/filers/mregistryfiler.h"
#include "framework/filers/mtaggedasciifiler.h"
#include "platform/com/errorinfo.h"
#include "platform/oleaut/ccombstr.h"
#include "platform/registry/registry.h"
#include "scanserver/KeskDscanner/acquisition/acquisitionlog.h"
#include "scanserver/KeskDscanner/objects/ccomfovcalibrationkeskd.h"
#include "scanserver/KeskDscanner/objects/ccokeskd.h"
#include "scanserver/KeskDscanner/objects/tests/support/errorinfonames.h"
#include "scanserver/interfaces/testing/eventsink.h"
#include "scanserver/KeskDscanner/objects/tests/support/fakeservice.h"
#include "scanserver/interfaces/scannerservice.h"
#include "simulators/scancontroller/scancontroller_simulator.h"

namespace {

using objtest::ErrorInfoNames;

// Each UTF-16 unit is cut to one byte, which is correct for the ASCII names used here. A null
// string gives an empty result.
std::string Narrow(const BSTR text) {
  std::string out;
  for (const char16_t* p = text; p && *p; ++p) out.push_back(static_cast<char>(*p));
  return out;
}

class FovCalibration : public ::testing::Test {
 protected:
  void SetUp() override {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    // QUORIN_ROOT has to be set before the tests run, because a std::string cannot be built from a
    // null pointer.
    folder = std::string(std::getenv("QUORIN_ROOT")) + "/calibration";
    std::filesystem::create_directories(folder);
    ASSERT_EQ(CComObject<CCoMFOVCalibrationKeskD>::CreateInstance(&object), S_OK);
    // CComObject's CreateInstance returns an object with a reference count of zero, so this
    // reference keeps it alive until TearDown releases it.
    object->AddRef();
    events.Advise(object->GetUnknown(), DIID__DICoMFOVCalibrationEvents);
  }
  void TearDown() override {
    // The order matters: the sink is disconnected while the object still exists, and COM is closed
    // down after the last release.
    events.Unadvise();
    object->Release();
    CoUninitialize();
  }
  std::string Path(const char* name) const { return folder + "/" + name; }
  // The registry value is how the object finds its configuration, so a test chooses the file by
  // writing the name here before it loads.
  void SetConfigurationFile(const std::string& name) {
    IOutFilerTaggedRegistry registry(MString(kScannerServiceKey) + _T("\\") + kConfigurationSubKey);
    registry.SetRootKey(1);
    registry.WriteString(kConfigurationFileValue, MString(name.c_str()));
  }
  // A configuration file whose profile names calibration.
  void WriteConfiguration(const std::string& calibration) {
    const std::string name = Path("ScannerService.cfg");
    MScannerProfile profile;
    profile.SetCalibrationMapFileName(MString(calibration.c_str()));
    {
      IOutFilerTaggedAscii writer(MString(name.c_str()));
      // The filer gets no input side, only the writer. The block ends both before the registry is
      // pointed at the finished file.
      MFilerTagged filer(nullptr, &writer);
      // A failed ASSERT leaves only this helper. The registry then keeps its earlier value and the
      // calling test goes on.
      ASSERT_TRUE(profile.Write(filer, _T("Scanner Profile")));
    }
    SetConfigurationFile(name);
  }
  static MQuorinScanner Scanner(const TCHAR* info, LONG profileType = MFGProfile::TypeKeskD) {
    MQuorinScanner scanner;
    scanner.SetInfo(info);
    MFGProfile profile;
    profile.SetType(profileType);
    scanner.SetFGProfile(profile);
    // Every byte group of this identifier is distinct, so the identifier test can tell the byte
    // order from the result.
    GUID g = {0x11223344, 0x5566, 0x7788, {1, 2, 3, 4, 5, 6, 7, 8}};
    scanner.GetProperties().SetGuid(MGuidVersioned(MGuid(g), 0x0102));
    return scanner;
  }
  std::string Description() {
    CComBSTR text;
    EXPECT_EQ(object->GetDescription(&text), S_OK);
    return Narrow(text);
  }
  // Events pile up over the whole test, so later checks list the earlier ones again.
  std::vector<DISPID> Fired() {
    std::vector<DISPID> ids;
    for (const auto& e : events.Events()) ids.push_back(e.dispid);
    return ids;
  }

  std::string folder;
  CComObject<CCoMFOVCalibrationKeskD>* object = nullptr;
  objtest::EventSink events;
};

TEST_F(FovCalibration, FreshObjectIsUnloadedWithDefaults) {
  VARIANT_BOOL loaded = VARIANT_TRUE;
  EXPECT_EQ(object->IsCalibrationLoaded(&loaded), S_OK);
  EXPECT_EQ(loaded, VARIANT_FALSE);
  CComBSTR name;
  // Without a loaded calibration there is no file name, and the call fails instead of giving an
  // empty string.
  EXPECT_EQ(object->GetFileName(&name), E_FAIL);
  double sigma = 0;
  EXPECT_EQ(object->GetUpdateSigma(&sigma), S_OK);
  EXPECT_EQ(sigma, -1.0);
  EXPECT_EQ(object->GetUpdateSigma(nullptr), E_POINTER);
}

TEST_F(FovCalibration, InterfacesAndErrorInfoSupport) {
  IUnknown* unknown = object->GetUnknown();
  CComPtr<IUnknown> dispatch, first, second;
  ASSERT_EQ(unknown->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch)), S_OK);
  ASSERT_EQ(unknown->QueryInterface(IID_DICoMFOVCalibration, reinterpret_cast<void**>(&first)),
            S_OK);
  ASSERT_EQ(unknown->QueryInterface(IID_DIFOVCalibration2, reinterpret_cast<void**>(&second)),
            S_OK);
  // All three queries have to give the same pointer, so callers holding either calibration
  // interface or IDispatch share one object and one table.
  EXPECT_EQ(dispatch.p, first.p);
  EXPECT_EQ(first.p, second.p);
  const GUID selectFov = {0x8A49C798, 0x00CF, 0x31D1, {0x92, 0x1E, 0x1E, 0x8E, 0xA8, 0x2D, 0x25, 0x71}};
  const GUID fileAccess = {0x77D5E93F, 0x5CAA, 0x3755, {0xAD, 0x65, 0x48, 0xC1, 0x50, 0x1F, 0xEE, 0x5A}};
  // Both identifiers have to be refused by the query. Support for error information is a separate
  // list, checked next, and says nothing about what can be queried.
  for (const GUID* iid : {&selectFov, &fileAccess}) {
    CComPtr<IUnknown> p;
    EXPECT_EQ(unknown->QueryInterface(*iid, reinterpret_cast<void**>(&p)), E_NOINTERFACE);
  }
  EXPECT_EQ(object->InterfaceSupportsErrorInfo(IID_IStartupConfigKeskD), S_OK);
  EXPECT_EQ(object->InterfaceSupportsErrorInfo(IID_DIQuorinScanner3), S_OK);
  EXPECT_EQ(object->InterfaceSupportsErrorInfo(IID_IFOVCalibrationAccess), S_FALSE);
  CComPtr<IConnectionPointContainer> container;
  ASSERT_EQ(unknown->QueryInterface(IID_IConnectionPointContainer,
                                    reinterpret_cast<void**>(&container)), S_OK);
  // The object offers three event sets, and each needs its own connection point to be found by
  // identifier.
  for (const IID* iid : {&DIID__DICoMFOVCalibrationEvents, &DIID__DImageConversionEvents,
                         &DIID__DSelectFOVEvents}) {
    CComPtr<IConnectionPoint> point;
    EXPECT_EQ(container->FindConnectionPoint(*iid, &point), S_OK);
  }
}

TEST_F(FovCalibration, LoadsBinaryAndTaggedFiles) {
  // A name ending in ".ASC" is tagged ASCII; any other ending (also "asc" alone) is binary.
  for (const char* file : {"map.bin", "map.ASC", "asc"}) {
    const std::string name = Path(file);
    ASSERT_TRUE(Scanner(_T("described")).WriteFile(MString(name.c_str()))) << file;
    WriteConfiguration(name);
    // The same object loads all three files in turn, so each load has to replace the one before.
    // The description is the same every time, and only the file name below shows which one was
    // taken.
    object->LoadConfiguration();
    EXPECT_EQ(Description(), "described") << file;
    CComBSTR loadedName;
    EXPECT_EQ(object->GetFileName(&loadedName), S_OK);
    EXPECT_EQ(Narrow(loadedName), name);
  }
  VARIANT_BOOL loaded = VARIANT_FALSE;
  object->IsCalibrationLoaded(&loaded);
  EXPECT_EQ(loaded, VARIANT_TRUE);
}

TEST_F(FovCalibration, RefusedFilesLeaveTheLoadedCalibration) {
  const std::string good = Path("good.bin");
  ASSERT_TRUE(Scanner(_T("first")).WriteFile(MString(good.c_str())));
  WriteConfiguration(good);
  object->LoadConfiguration();

  const std::string corrupt = Path("corrupt.bin");
  // The first byte of a binary file is its version. 0 and 14 are both refused, and the error has
  // to name the reading step, not the opening step.
  for (char version : {'\0', '\x0e'}) {
    // The temporary stream is destroyed at the end of the statement, so the file is written and
    // closed before it is loaded.
    std::ofstream(corrupt, std::ios::binary) << version << "rest of the file";
    WriteConfiguration(corrupt);
    try {
      object->LoadConfiguration();
      ADD_FAILURE() << "loaded version " << int(version);
    } catch (const MException& e) {
      EXPECT_STREQ(e.GetError(e.GetCount() - 1)->GetName(),
                   _T("CCoMFOVCalibrationKeskD.LoadConfiguration:ReadBinary"));
    }
  }
  // A missing file fails earlier than a corrupt one and is reported under another name, which lets
  // a caller tell the two apart.
  WriteConfiguration(Path("missing.bin"));
  try {
    object->LoadConfiguration();
    ADD_FAILURE() << "loaded a missing file";
  } catch (const MException& e) {
    EXPECT_STREQ(e.GetError(e.GetCount() - 1)->GetName(),
                 _T("CCoMFOVCalibrationKeskD.LoadConfiguration:OpenCalibrationMap"));
  }
  // After three failed loads both the description and the file name are still those of the first
  // file, so neither may be replaced before a load has fully succeeded.
  EXPECT_EQ(Description(), "first");
  CComBSTR name;
  ASSERT_EQ(object->GetFileName(&name), S_OK);
  EXPECT_EQ(Narrow(name), good);
}

TEST_F(FovCalibration, CalibrationFilesOutsideTheConfigurationFolderAreRefused) {
  ASSERT_TRUE(Scanner(_T("inside")).WriteFile(MString(Path("inside.bin").c_str())));
  // A bare name is looked up in the folder of the configuration file. Full paths work too when
  // they point into that folder, as the other tests show.
  WriteConfiguration("inside.bin");
  object->LoadConfiguration();
  EXPECT_EQ(Description(), "inside");

  const std::string outside = std::string(std::getenv("QUORIN_ROOT")) + "/outside.bin";
  ASSERT_TRUE(Scanner(_T("outside")).WriteFile(MString(outside.c_str())));
  // The link lies inside the folder but its target does not, so comparing the path text is not
  // enough and links have to be resolved. create_symlink throws if the name is already taken, so
  // the folder must not hold an old link.
  std::filesystem::create_symlink(outside, Path("link.bin"));
  // Three ways out of the folder: a relative step up, a full path and a link. The target exists
  // and is a valid calibration, so its location is the only ground for refusal.
  for (const std::string& name : {std::string("../outside.bin"), outside, std::string("link.bin")}) {
    WriteConfiguration(name);
    try {
      object->LoadConfiguration();
      ADD_FAILURE() << "loaded " << name;
    } catch (const MException& e) {
      EXPECT_STREQ(e.GetError(e.GetCount() - 1)->GetName(),
                   _T("CCoMFOVCalibrationKeskD.LoadConfiguration:OpenCalibrationMap"));
    }
  }
  EXPECT_EQ(Description(), "inside");
}

TEST_F(FovCalibration, MissingConfigurationFile) {
  // The whole configuration key is removed, including any file name an earlier test wrote, so that
  // the default name is what remains.
  RegDeleteTreeA(HKEY_LOCAL_MACHINE, "Software\\Wow6432Node\\Quorin\\QuorinScannerServiceNimba35\\Configuration");
  MString name;
  CCoMFOVCalibrationKeskD::GetConfigurationFileName(name, false);
  EXPECT_EQ(name, MString(kDefaultConfigurationFile));
  SetConfigurationFile(Path("nowhere.cfg"));
  MScannerProfile profile;
  // Loading the profile reports a missing file by returning false, whereas the reload below turns
  // it into a failure with error information.
  EXPECT_FALSE(CCoMFOVCalibrationKeskD::LoadScannerProfile(profile));
  // The reload announces the change, fails and does not report it done.
  EXPECT_EQ(object->ReloadCalibration(), E_FAIL);
  EXPECT_EQ(Fired(), std::vector<DISPID>{DISPID_OnCalibrationWillBeChanged});
  // The errors are listed from the cause outwards: the missing file first, the method that was
  // called last.
  EXPECT_EQ(ErrorInfoNames(),
            (std::vector<std::string>{"CCoMFOVCalibrationKeskD.GetConfigurationFileName:FileNotFound",
                                      "CCoMFOVCalibrationKeskD.ReloadCalibration"}));
}

TEST_F(FovCalibration, NotifyFiresTheChange) {
  EXPECT_EQ(object->NotifyCalibrationChanged(), S_OK);
  EXPECT_EQ(Fired(), std::vector<DISPID>{DISPID_OnCalibrationChanged});
}

TEST_F(FovCalibration, StartupConfigurationOfTheDeviceProfile) {
  const std::string name = Path("keskd.bin");
  ASSERT_TRUE(Scanner(_T("keskd")).WriteFile(MString(name.c_str())));
  WriteConfiguration(name);
  object->LoadConfiguration();
  CComBSTR document, className;
  ASSERT_EQ(object->GetStartupConfig(&document, &className), S_OK);
  EXPECT_EQ(Narrow(className), "MDeviceInfoKeskD");
  EXPECT_NE(Narrow(document).find("MDeviceInfoKeskD"), std::string::npos);
  CComBSTR alone;
  // The class name is optional, but the document is required, so two null outputs fail.
  EXPECT_EQ(object->GetStartupConfig(&alone, nullptr), S_OK);
  EXPECT_EQ(Narrow(alone), Narrow(document));
  EXPECT_EQ(object->GetStartupConfig(nullptr, nullptr), E_FAIL);

  ASSERT_TRUE(Scanner(_T("grabber"), MFGProfile::TypeROZE).WriteFile(MString(name.c_str())));
  // The same file name now holds a calibration with another profile type, so the configuration
  // need not be rewritten. Loading accepts the type, and only the request for the startup
  // configuration refuses it.
  object->LoadConfiguration();
  CComBSTR refused;
  EXPECT_EQ(object->GetStartupConfig(&refused, nullptr), E_FAIL);
  EXPECT_EQ(ErrorInfoNames(), (std::vector<std::string>{
                              "CCoMFOVCalibrationKeskD.InternalGetStartupConfig:WrongProfileType",
                              "CCoMFOVCalibrationKeskD.GetStartupConfig"}));
}

TEST_F(FovCalibration, CalibrationIdentifiers) {
  const std::string name = Path("id.bin");
  ASSERT_TRUE(Scanner(_T("id")).WriteFile(MString(name.c_str())));
  WriteConfiguration(name);
  object->LoadConfiguration();
  CComVariant versioned, plain;
  ASSERT_EQ(object->GetCalibrationMapID(&versioned), S_OK);
  ASSERT_EQ(object->GetPerspectiveID(&plain), S_OK);
  ASSERT_EQ(versioned.vt, VT_ARRAY | VT_UI1);
  ASSERT_EQ(plain.vt, VT_ARRAY | VT_UI1);
  // The first three GUID fields are stored low byte first, so 0x11223344 becomes 44 33 22 11, and
  // the last eight bytes keep their order. The version 0x0102 follows as 02 01.
  const BYTE expected[18] = {0x44, 0x33, 0x22, 0x11, 0x66, 0x55, 0x88, 0x77, 1,
                             2,    3,    4,    5,    6,    7,    8,    0x02, 0x01};
  ASSERT_EQ(versioned.parray->rgsabound[0].cElements, 18u);
  // The perspective identifier is the same GUID without the version: 16 bytes instead of 16 + 2 =
  // 18.
  ASSERT_EQ(plain.parray->rgsabound[0].cElements, 16u);
  EXPECT_EQ(std::memcmp(versioned.parray->pvData, expected, 18), 0);
  EXPECT_EQ(std::memcmp(plain.parray->pvData, expected, 16), 0);
}

TEST_F(FovCalibration, ReloadStopsAcquisitionAndConfiguresAConnectedScanner) {
  const std::string name = Path("reload.bin");
  ASSERT_TRUE(Scanner(_T("reloaded")).WriteFile(MString(name.c_str())));
  WriteConfiguration(name);
  objtest::ScannerService service;
  objtest::CurrentModule current;
  objtest::FakeModule* module = objtest::FakeControl::Module();
  // The fake module is reached through a static function, so calls recorded earlier are dropped to
  // make the final count belong to this test.
  module->invoked.clear();

  // A module without a sensor: the reload stops before announcing the change done.
  module->sensor = nullptr;
  EXPECT_EQ(object->ReloadCalibration(), E_FAIL);
  const auto names = ErrorInfoNames();
  // Deeper causes may stand in front, so only the last two entries are fixed.
  ASSERT_GE(names.size(), 2u);
  EXPECT_EQ(names[names.size() - 2], "CCoMFOVCalibrationKeskD.ReloadCalibration:GetScanner");
  EXPECT_EQ(names.back(), "CCoMFOVCalibrationKeskD.ReloadCalibration");
  EXPECT_EQ(Fired(), std::vector<DISPID>{DISPID_OnCalibrationWillBeChanged});

  CComObject<CCoKeskD>* sensor = nullptr;
  ASSERT_EQ(CComObject<CCoKeskD>::CreateInstance(&sensor), S_OK);
  sensor->AddRef();
  // The sensor exists but has no connection yet. The reload then succeeds and loads the
  // calibration, but leaves the device unconfigured.
  module->sensor = sensor->GetUnknown();
  EXPECT_EQ(object->ReloadCalibration(), S_OK);
  EXPECT_EQ(current.configured, 0);  // not connected
  EXPECT_EQ(Description(), "reloaded");

  scansim::ScanControllerSimulator simulator;
  std::string reason;
  ASSERT_TRUE(simulator.Start(&reason)) << reason;
  cKeskDClient* client = sensor->GetClient();
  // The client needs the simulator's ports before it connects, so the simulator has to be running
  // by now.
  client->SetServerPorts(simulator.ControlPort(), simulator.DataPort());
  ASSERT_TRUE(client->SetServerAddress("127.0.0.1"));
  ASSERT_EQ(client->Connect(), 0);
  EXPECT_EQ(object->ReloadCalibration(), S_OK);
  // Of three reloads only this one found a connected sensor, hence a count of one.
  EXPECT_EQ(current.configured, 1);
  // The failed first reload is in this list too, so acquisition is stopped before the sensor is
  // looked up.
  EXPECT_EQ(module->invoked, (std::vector<DISPID>{2, 2, 2}));  // StopAcquisition each time
  // The failed reload left a single announcement, and the two successful ones add a pair each,
  // giving 1 + 2 + 2 = 5 events in order.
  EXPECT_EQ(Fired(), (std::vector<DISPID>{DISPID_OnCalibrationWillBeChanged,
                                          DISPID_OnCalibrationWillBeChanged,
                                          DISPID_OnCalibrationChanged,
                                          DISPID_OnCalibrationWillBeChanged,
                                          DISPID_OnCalibrationChanged}));
  // The client disconnects while the simulator is still running, and the module's pointer is
  // cleared before the sensor's own reference is given up.
  client->Disconnect();
  module->sensor = nullptr;
  sensor->Release();
}

TEST_F(FovCalibration, ConfigKeskDAppliesTheStartupConfiguration) {
  // A null device fails at the query for its control interface. The chain then holds the COM error
  // as the cause, the failed step and the method itself, in that order.
  EXPECT_EQ(object->ConfigKeskD(nullptr), E_FAIL);
  EXPECT_EQ(ErrorInfoNames(), (std::vector<std::string>{
                              "MErrorCom.MErrorCom:", "CCoMFOVCalibrationKeskD.ConfigKeskD:QueryKeskDControl",
                              "CCoMFOVCalibrationKeskD.ConfigKeskD"}));
}

}  // namespace
