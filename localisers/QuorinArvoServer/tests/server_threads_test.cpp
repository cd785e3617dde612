// The Arvo driver as the deliverable: the server program and library register the class, and a
// client creates the driver through the registry and measures with the simulated arm.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "framework/driverfw/tests/support/eventsink.h"
#include "framework/driverfw/tests/support/fakeclient.h"
#include "localisers/QuorinArvoServer/arm/tests/support/arm_fixture.h"
#include "localisers/ArvoSettings/arvosettings.h"
#include "localisers/QuorinArvoServer/quorinarvoserver.h"
#include "platform/com/objbase.h"
#include "platform/files/path.h"
#include "platform/oleaut/ccombstr.h"
#include "platform/resources/module.h"
#include "platform/registry/registry.h"

namespace {

using namespace std::chrono_literals;
using drivertest::EventSink;
using drivertest::FakeConsumer;
using drivertest::FakeTriggerParameters;
using drivertest::FakeTriggerProperties;

// E_FAIL stands both for a library that does not load and for one without the DllRegisterServer
// export, so a caller that expects S_OK catches either; otherwise the result is the export's own.
HRESULT RegisterLibrary() {
  HMODULE module = LoadLibraryA(QUORIN_ARVO_SERVER);
  if (!module) return E_FAIL;
  auto reg = reinterpret_cast<HRESULT (*)()>(GetProcAddress(module, "DllRegisterServer"));
  return reg ? reg() : E_FAIL;
}

// Reads one text value below HKEY_CLASSES_ROOT; a null name reads the key's default value. A
// missing key, a missing value and a failed read, such as a text too long for the 256 characters,
// all give an empty string, so callers cannot tell them from a value that is really empty.
std::u16string ClassesValue(const char16_t* key, const char16_t* name) {
  HKEY opened = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key, 0, KEY_READ, &opened) != ERROR_SUCCESS) return u"";
  char16_t text[256] = {};
  DWORD size = sizeof(text);
  DWORD type = 0;
  const LONG result =
      RegQueryValueExW(opened, name, nullptr, &type, reinterpret_cast<BYTE*>(text), &size);
  RegCloseKey(opened);
  return result == ERROR_SUCCESS ? std::u16string(text) : u"";
}

// Runs the server program as a separate process for both steps, so the checks see only what it
// left in the registry. Registration must return exit code 0 before anything is read, and after
// /UnregServer the same lookups have to fail.
TEST(ArvoServerRegistration, TheProgramRegistersTheClassAndItsAppId) {
  const std::string server = QUORIN_ARVO_SERVER_PROGRAM;
  ASSERT_EQ(std::system((server + " /RegServer").c_str()), 0);
  CLSID clsid = CLSID_NULL;
  EXPECT_EQ(CLSIDFromProgID(kArvoDriverIndependentProgId, &clsid), S_OK);
  EXPECT_EQ(clsid, CLSID_CCoMArvoDriver);
  EXPECT_EQ(ClassesValue(u"QuorinArvoServer.ArvoDriver", nullptr), u"Arvo Localiser");
  EXPECT_EQ(ClassesValue(u"QuorinArvoServer.ArvoDriver\\CurVer", nullptr),
            u"QuorinArvoServer.ArvoDriver.1");
  const std::u16string classKey = u"CLSID\\{73218772-AF6A-4769-835E-B96F735D4327}";
  EXPECT_EQ(ClassesValue((classKey + u"\\LocalServer32").c_str(), u"ThreadingModel"), u"free");
  EXPECT_EQ(ClassesValue((classKey + u"\\TypeLib").c_str(), nullptr),
            u"{43B366A4-6424-4651-8822-D8E14B8ABBB3}");
  // The AppID is read from the class key instead of being written out here; it then serves as the
  // key name that leads to the AppID's own entry.
  const std::u16string appId = ClassesValue(classKey.c_str(), u"AppID");
  // Has to stop the test: ClassesValue also returns an empty string for a missing key, so with an
  // empty appId the next comparison would pass with nothing registered.
  ASSERT_FALSE(appId.empty());
  EXPECT_EQ(ClassesValue(u"AppID\\QuorinArvoServer.EXE", u"AppID"), appId);
  EXPECT_EQ(ClassesValue((u"AppID\\" + appId).c_str(), nullptr), u"QuorinArvoServer");
  ASSERT_EQ(std::system((server + " /UnregServer").c_str()), 0);
  EXPECT_EQ(CLSIDFromProgID(kArvoDriverProgId, &clsid), CO_E_CLASSSTRING);
  EXPECT_EQ(ClassesValue(u"AppID\\QuorinArvoServer.EXE", u"AppID"), u"");
}

class ArvoServer : public arvo::testing::ArmFixture {
 protected:
  // Everything the driver reads from disk is written here, before a test creates the driver.
  // CoInitializeEx must return S_OK, so a thread on which COM is already initialised, which gives
  // S_FALSE, fails the set-up.
  void SetUp() override {
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    ASSERT_EQ(RegisterLibrary(), S_OK);
    const MString folder = cArvoStaticSettings::GetDefaultSettingsFolder();
    // The settings class works with the unmapped folder name, while std::filesystem and the
    // simulator's file writers need the path it maps to on this machine.
    const std::string mapped = platform::MapPath(std::u16string_view(folder, folder.GetLength()));
    std::filesystem::create_directories(mapped);
    cArvoStaticSettings settings;
    settings.ReadDataMaxTimeoutMS = 10000;  // slow machines: no spurious no-data errors
    settings.WriteToFile(cArvoStaticSettings::GetDefaultFilePath());
    StartArm(Arm(), "", true);
    ASSERT_TRUE(arvosim::WriteArmFiles(Arm(), mapped + "/"));
    ASSERT_TRUE(arvosim::WriteLinkConfiguration(mapped + "/", 3, 115200, 0, 500, 1));
  }
  // The test body's COM pointers are locals and are already released when this runs; the arm
  // fixture is then taken down before COM is closed on the thread.
  void TearDown() override {
    ArmFixture::TearDown();
    CoUninitialize();
  }
  // Describes the simulated arm. The serial number comes back in the driver's properties as
  // "Arvo-2468", and the second entry of the six blocks gets a different value each, 40.0 to 45.0.
  static arvosim::ArmDescription Arm() {
    arvosim::ArmDescription arm;
    arm.serial = 2468;
    for (int j = 0; j < 6; ++j) arm.blocks[j][1] = 40.0 + j;
    return arm;
  }
};

// Walks a whole client session in the order create, advise, locale, connect, initialise, trigger,
// disable, disconnect. Steps that later ones depend on use ASSERT, so a failed connection is
// reported there and not as missing cycles.
TEST_F(ArvoServer, AClientCreatesTheDriverByItsProgIdAndMeasures) {
  CLSID clsid = CLSID_NULL;
  ASSERT_EQ(CLSIDFromProgID(kArvoDriverProgId, &clsid), S_OK);
  CComPtr<ILocaliserDriverControl> driver;
  ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_ILocaliserDriverControl,
                             reinterpret_cast<void**>(&driver)),
            S_OK);
  CComPtr<EventSink> sink = EventSink::Create();
  // The sink is attached before the first call that can fail, so the check for error events at the
  // end covers the whole session; a zero cookie would mean that no events arrive.
  ASSERT_NE(sink->Advise(driver), 0u);
  ASSERT_EQ(driver->SetLocale(CComBSTR(u"xx-YY")), S_OK) << "falls back to en-US";
  MArvoConnectionSettings connection;
  MString text;
  ASSERT_TRUE(connection.WriteXML(text, MArvoConnectionSettings::kGroup));
  CComBSTR document;
  // Attach takes over the string that AllocSysString allocated, so the CComBSTR frees it and no
  // second copy is made.
  document.Attach(text.AllocSysString());
  ASSERT_EQ(driver->Connect(document), S_OK);
  CComBSTR properties;
  ASSERT_EQ(driver->GetProperties(&properties), S_OK);
  EXPECT_NE(std::u16string(properties.m_str).find(u"Arvo-2468"), std::u16string::npos);

  MArvoMeasurementSettings measurement;
  measurement.TriggerSource = _T("external");
  ASSERT_TRUE(measurement.WriteXML(text, MArvoMeasurementSettings::kGroup));
  CComBSTR settings;
  settings.Attach(text.AllocSysString());
  CComPtr<FakeConsumer> consumer = FakeConsumer::Create();
  ASSERT_EQ(driver->Initialise(settings, FakeTriggerProperties::Create(),
                               FakeTriggerParameters::Create(consumer, 40)),
            S_OK);
  // The start command has no reply: a trigger before the arm switched would not count.
  for (int i = 0; i < 500 && simulator->model().mode() != arvosim::Mode::kSlave; ++i) {
    // Waits at most 500 times 2 ms, about one second. Running out of time does not fail here; it
    // would show later as too few cycles.
    std::this_thread::sleep_for(2ms);
  }
  for (int i = 0; i < 3; ++i) {
    simulator->model().Trigger();
    // Each trigger waits for its own cycle, up to 500 times 10 ms or five seconds, before the next
    // is sent. For i = 1 the loop ends once two cycles have arrived, so triggers never pile up.
    for (int wait = 0; wait < 500 && consumer->Cycles().size() < size_t(i + 1); ++wait) {
      std::this_thread::sleep_for(10ms);
    }
  }
  EXPECT_EQ(consumer->Cycles().size(), 3u);
  EXPECT_EQ(driver->Disable(), S_OK);
  EXPECT_EQ(driver->Disconnect(), S_OK);
  EXPECT_TRUE(sink->Events(DISPID_OnError).empty());
}

}  // namespace
