// The probe-settings control as the driver's hosts use it: its library registered from its file,
// the control created by its ProgID on the test's thread (a single-threaded apartment) inside a
// host window, and the Arvo driver connected to the simulated arm on loopback, whose calibration
// handle the control is attached to. A second handle of the same driver stands for another
// holder of the probe database and reads what the driver holds.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>

#include "localisers/ArvoSettings/arvoprobesettings.h"
#include "localisers/QuorinArvoServer/arm/tests/support/arm_fixture.h"
#include "localisers/ArvoSettings/arvosettings.h"
#include "localisers/QuorinArvoServer/ccomarvodriver.h"
#include "localisers/QuorinArvoServer/quorinarvoserver.h"
#include "localisers/interfaces/quorinarvoprobesettings.h"
#include "platform/chars/utf.h"
#include "platform/com/objbase.h"
#include "platform/files/path.h"
#include "platform/oleaut/ccombstr.h"
#include "platform/resources/module.h"
#include "platform/ui/commctrl.h"
#include "platform/ui/gdi/font_engine.h"
#include "platform/ui/render.h"
#include "platform/ui/testing/driver.h"
#include "simulators/arvo/sim_pose.h"

namespace probeui_test {

namespace ui = platform::ui::testing;

// Controls of the dialog.
enum : int {
  kList = 1001, kSetActive = 1002, kNew = 1003, kDelete = 1004, kCalibrate = 1005, kEdit = 1006,
  kDetailsGroup = 1056, kAutodetect = 1057, kRefresh = 1058, kFirstDetail = 1040, kFirstLabel = 1048,
};
// Controls of the probe info dialog.
enum : int { kInfoName = 1008, kInfoDiameter = 1009, kInfoSerial = 1014, kInfoRenishaw = 1010, kInfoHard = 1011 };

inline constexpr int kArmSerial = 4321;
inline constexpr USHORT kMountedSerial = 77;  // the tip the simulated arm reports, type hard
// 2040-01-01 00:00:00 UTC: 70 years of 365 days and 17 leap days, in seconds.
inline constexpr DWORD kDate2040 = 2208988800u;

inline LONG ProbeId(USHORT type, USHORT serial) { return static_cast<LONG>((static_cast<DWORD>(type) << 16) | serial); }

inline MArvoProbe Probe(const TCHAR* name, LONG type, DWORD serial, double diameter = 6.0) {
  MArvoProbe probe;
  probe.Name = name;
  probe.TypeInfo = type;
  probe.SerialNo = serial;
  probe.Diameter = diameter;
  probe.Debounce = 0.02;
  return probe;
}

inline MArvoProbeCalibrationInfo Calibration(double x, double y, double z, LONG method, DWORD date) {
  MArvoProbeCalibrationInfo info;
  info.OffsetX = x;
  info.OffsetY = y;
  info.OffsetZ = z;
  info.CalMethod = method;
  info.CalDate = date;
  info.CalStdDev = 0.0123;
  info.CalCondNum = 2.5;
  return info;
}

// "Tip 6 mm", hard, the mounted serial number, calibrated (sphere, 2040), active; no
// auto-detection.
inline cXMLStorage<MArvoProbeSettings> OneProbe() {
  cXMLStorage<MArvoProbeSettings> database;
  MArvoProbe probe = Probe(_T("Tip 6 mm"), kProbeHard, kMountedSerial);
  probe.Calibrations.AddCalibration(Calibration(1.5, -2.0, 150.0, 3, kDate2040), true, false);
  database.ProbeInfo.push_back(probe);
  database.ActiveProbe = 0;
  database.Atodetect = false;
  return database;
}

inline std::string Utf8(const MString& text) {
  return platform::Utf16ToUtf8(std::u16string_view(text, static_cast<std::size_t>(text.GetLength())));
}

inline std::string Cell(HWND list, int row, int column) {
  char16_t buffer[256] = {};
  LVITEMW item{};
  item.iSubItem = column;
  item.pszText = buffer;
  item.cchTextMax = 256;
  SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
  return platform::Utf16ToUtf8(buffer);
}

inline int Rows(HWND list) { return static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0)); }

inline void ClickRow(HWND list, int row, bool twice = false) {
  RECT r{};
  ASSERT_TRUE(SendMessageW(list, LVM_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&r)));
  const POINT at{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  if (twice) {
    ui::DoubleClickAt(list, at);
  } else {
    ui::ClickAt(list, at);
  }
}

// Its text replaced by typing, as a person does.
inline void Retype(HWND dialog, int id, const std::string& text) {
  SetWindowTextW(ui::Find(dialog, id), u"");
  ui::Type(ui::Find(dialog, id), text);
}

inline void Snapshot(HWND window, const std::string& name) {
  std::string reason;
  EXPECT_TRUE(platform::ui::SnapshotWindow(window, name, &reason)) << reason;
}

// The arm whose last three joint axes meet in one point, (0, 0, -101) in the last link's frame:
// the simulator's arm with probe offset (0, 101, 0) has its tip there. Turning joints 4 to 6
// alone pivots the last link about it.
inline arvosim::ArmDescription WristArm() {
  arvosim::ArmDescription arm;
  arm.serial = kArmSerial;
  for (int j = 0; j < 6; ++j) {
    arm.blocks[j][1] = 50.0 + j;
    arm.blocks[j][2] = j % 2 ? 90 : 0;
  }
  arm.blocks[3][0] = 400;
  arm.probes[0] = {0.25, -0.5, 120, 3};
  arm.probeType = kProbeHard;
  arm.probeSerial = kMountedSerial;
  return arm;
}
inline constexpr arvosim::Vec3 kWristProbe = {0, 101, 0};

// The arm at rest in the pose the test sets.
class SetPose : public arvosim::ArmPath {
 public:
  arvosim::JointAngles At(double) const override {
    const int k = index.load();
    return {12.5, -30.25, 45, 10.0 * (k % 5) - 20.0, 15.0 + 12.0 * (k % 7) - 36.0, 24.0 * (k % 9), 0};
  }
  arvosim::JointAngles Angles(int k) const {
    const int saved = index.exchange(k);
    const arvosim::JointAngles angles = At(0);
    index.store(saved);
    return angles;
  }
  mutable std::atomic<int> index{0};
};

class ProbeControlTest : public arvo::testing::ArmFixture {
 protected:
  void SetUp() override {
    setenv("TZ", "UTC", 1);
    tzset();
    ASSERT_TRUE(platform::gdi::SetFontEngine(platform::gdi::FontEngineKind::kFixedMetric));
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    library = LoadLibraryA(QUORIN_ARVO_PROBE_SETTINGS_LIBRARY);
    ASSERT_NE(library, nullptr);
    ASSERT_EQ(Export(library, "DllRegisterServer")(), S_OK);

    cArvoStaticSettings settings;
    settings.ReadDataMaxTimeoutMS = 10000;  // slow machines: no spurious no-data errors
    settings.ArvoTriggering.StreamingRate = 50;
    const MString folder = cArvoStaticSettings::GetDefaultSettingsFolder();
    const std::string mapped = platform::MapPath(std::u16string_view(folder, folder.GetLength()));
    std::filesystem::create_directories(mapped);
    settings.WriteToFile(cArvoStaticSettings::GetDefaultFilePath());
    StartArm(Arm(), "", true, path);
    ASSERT_TRUE(arvosim::WriteArmFiles(Arm(), mapped + "/"));
    ASSERT_TRUE(arvosim::WriteLinkConfiguration(mapped + "/", 3, 115200, 0, 500, 1));
    arvo::SetParameterFolder(folder);
    ASSERT_TRUE(Database().SaveToFile(ProbeDatabaseFileName(folder, kArmSerial, _T("mpdb"))));

    CComObject<CCoMArvoDriver>* made = nullptr;
    ASSERT_EQ(CComObject<CCoMArvoDriver>::CreateInstance(&made), S_OK);
    made->QueryInterface(IID_ILocaliserDriverControl, reinterpret_cast<void**>(&driver));
    ASSERT_TRUE(driver);
    ASSERT_EQ(driver->Connect(Connection()), S_OK);
    ASSERT_EQ(driver->Resume(), S_OK);
    ASSERT_EQ(driver->CreateCalibrationHandle(&handle), S_OK);
    ASSERT_EQ(driver->CreateCalibrationHandle(&otherHandle), S_OK);
    other = otherHandle.p;
    ASSERT_TRUE(other);

    WNDCLASSEXW host{};
    host.cbSize = sizeof host;
    host.lpfnWndProc = DefWindowProcW;
    host.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
    host.lpszClassName = u"ProbeControlHost";
    RegisterClassExW(&host);
    hostWindow = CreateWindowExW(0, u"ProbeControlHost", u"Probe manager", WS_POPUP | WS_VISIBLE, 0, 0, 640, 420,
                                 nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(hostWindow, nullptr);
    control = Create();
    ASSERT_TRUE(control);
  }
  void TearDown() override {
    if (control) {
      CComBSTR error;
      control->DetachProbeManager(&error);
    }
    control.Release();
    if (IsWindow(hostWindow)) DestroyWindow(hostWindow);
    other.Release();
    otherHandle.Release();
    handle.Release();
    if (driver) driver->Disconnect();
    driver.Release();
    ArmFixture::TearDown();
    CoUninitialize();
  }

  virtual cXMLStorage<MArvoProbeSettings> Database() { return OneProbe(); }
  virtual arvosim::ArmDescription Arm() { return WristArm(); }
  virtual CComBSTR Connection() {
    MString text;
    EXPECT_TRUE(MArvoConnectionSettings().WriteXML(text, MArvoConnectionSettings::kGroup));
    CComBSTR document;
    document.Attach(text.AllocSysString());
    return document;
  }

  static HRESULT (*Export(HMODULE module, const char* name))() {
    using Function = HRESULT (*)();
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
  }

  CComPtr<DIArvoProbeSettingsUI> Create() {
    CLSID clsid{};
    EXPECT_EQ(CLSIDFromProgID(kArvoProbeSettingsUIProgId, &clsid), S_OK);
    CComPtr<DIArvoProbeSettingsUI> made;
    EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_DIArvoProbeSettingsUI,
                               reinterpret_cast<void**>(&made.p)),
              S_OK);
    return made;
  }

  // LoadLocale, CreateControl in the host window and SetControlSize to it, as the hosts do.
  void Show() {
    ASSERT_EQ(control->LoadLocale(CComBSTR(u"en-US")), S_OK);
    if (!GetWindow(hostWindow, GW_CHILD)) {
      ASSERT_EQ(control->CreateControl(static_cast<LONG>(reinterpret_cast<ULONG_PTR>(hostWindow))), S_OK);
    }
    ASSERT_EQ(control->SetControlSize(640, 420), S_OK);
    dialog = GetWindow(hostWindow, GW_CHILD);
    ASSERT_NE(dialog, nullptr);
    list = ui::Find(dialog, kList);
  }
  void Attach() {
    CComBSTR error;
    ASSERT_EQ(control->AttachProbeManager(handle, &error), S_OK);
    EXPECT_EQ(error.m_str, nullptr);
    ui::Pump();
  }

  // What the driver holds, read by the other holder.
  cXMLStorage<MArvoProbeSettings> DriverDatabase() {
    cXMLStorage<MArvoProbeSettings> database;
    CComBSTR error, text;
    EXPECT_EQ(other->LockProbeDB(VARIANT_TRUE, &error), S_OK);
    EXPECT_EQ(other->GetProbeDB(&text, &error), S_OK);
    EXPECT_EQ(other->LockProbeDB(VARIANT_FALSE, &error), S_OK);
    EXPECT_TRUE(database.LoadFromXml(MString::FromBSTR(text)));
    return database;
  }
  // The other holder's own change of the driver's database.
  void ChangeDriverDatabase(const std::function<void(MArvoProbeSettings&)>& change) {
    cXMLStorage<MArvoProbeSettings> database = DriverDatabase();
    change(database);
    MString text;
    ASSERT_TRUE(database.SaveToXml(text));
    CComBSTR error, written;
    written.Attach(text.AllocSysString());
    ASSERT_EQ(other->LockProbeDB(VARIANT_TRUE, &error), S_OK);
    EXPECT_EQ(other->UpdateDB(written, &error), S_OK);
    ASSERT_EQ(other->LockProbeDB(VARIANT_FALSE, &error), S_OK);
  }
  // Until the driver has heard from the arm which tip is mounted.
  bool WaitForMountedTip() {
    return ui::PumpUntil(
        [&] {
          USHORT serial = 0, type = 0;
          CComBSTR error;
          other->GetAutodetectedProbe(&serial, &type, &error);
          return serial == kMountedSerial && type == kProbeHard;
        },
        20000);
  }

  HMODULE library = nullptr;
  std::shared_ptr<SetPose> path = std::make_shared<SetPose>();
  CComPtr<ILocaliserDriverControl> driver;
  CComPtr<IUnknown> handle;
  CComPtr<IUnknown> otherHandle;
  CComQIPtr<IArvoProbeManager> other;
  HWND hostWindow = nullptr;
  HWND dialog = nullptr;
  HWND list = nullptr;
  CComPtr<DIArvoProbeSettingsUI> control;
  ui::UiDriver uiDriver;
};

}  // namespace probeui_test
