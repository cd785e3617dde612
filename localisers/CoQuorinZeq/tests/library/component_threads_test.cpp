// The component as its clients use it: the library registered and the class created by its
// ProgID, the records converted and checked, independent objects beside the process-wide
// module, and a wizard run whose poses, second calibration and termination come from another
// thread while the UI test driver works the wizard.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "api/interfaces/quorinzeq.h"
#include "framework/core/tests/support/testtext.h"
#include "localisers/CoQuorinZeq/czeqintmodule.h"
#include "localisers/CoQuorinZeq/tests/zeqfiles.h"
#include "localisers/CoQuorinZeq/tests/zeqposes.h"
#include "platform/com/comptr.h"
#include "platform/com/objbase.h"
#include "platform/registry/registry.h"
#include "platform/resources/module.h"
#include "platform/time/clock.h"
#include "platform/ui/gdi/font_engine.h"
#include "platform/ui/render.h"
#include "platform/ui/testing/driver.h"

namespace ui = platform::ui::testing;

namespace {

// Uses the built library through its COM interface, its registry entries and its exports. The
// fixture registers the library first, because Create finds the class through the registry. Every
// object created has its own module state, while GetQuorinZeqIntInterface hands out a single
// module for the process. In the wizard run one thread sits in Zeq_DoCalibration and works the
// window while a second one delivers poses. This helper returns "<missing>" when a value cannot be
// read, so a failed lookup shows up in the comparison.
std::u16string RegistryText(const std::u16string& key, const char16_t* value = nullptr) {
  char16_t text[512] = {};
  DWORD size = sizeof text;
  if (RegGetValueW(HKEY_CLASSES_ROOT, key.c_str(), value, RRF_RT_REG_SZ, nullptr, text, &size) != ERROR_SUCCESS) {
    return u"<missing>";
  }
  return text;
}

// Copies the rotation and translation, the upper three rows. The record has no place for the
// transform's constant last row.
ZeqPosInfo PosInfo(const MTransform3D& pose, bool capture) {
  ZeqPosInfo info{};
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 4; ++c) info.Frame[r][c] = pose(r, c);
  }
  info.CaptureButton = capture ? 1 : 0;
  return info;
}

// A client compiled from the type library alone: the vtable as the library lists the members
// (ids 0x60010000 to 0x60010006), each slot called with the interface pointer first.
struct TypeLibraryZeq {
  struct Slots {
    // QueryInterface, AddRef and Release come first in every COM vtable, so the interface's own
    // members start at the fourth slot. Their order here is the thing under test and must follow
    // the type library.
    void* unknown[3];
    HRESULT (*Zeq_Initialize)(TypeLibraryZeq*, BSTR, BSTR);
    HRESULT (*Zeq_Terminate)(TypeLibraryZeq*);
    HRESULT (*Zeq_IsInitialized)(TypeLibraryZeq*, LONG*);
    HRESULT (*Zeq_OnPosInfo)(TypeLibraryZeq*, ZeqPosInfo*);
    HRESULT (*Zeq_SetProbeInfo)(TypeLibraryZeq*, ZeqProbeInfo*);
    HRESULT (*Zeq_GetResults)(TypeLibraryZeq*, ZeqResults*);
    HRESULT (*Zeq_DoCalibration)(TypeLibraryZeq*, LONG);
  };
  // A COM interface pointer points at the vtable pointer, so this has to remain the first member.
  const Slots* slots;
};

class Component : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(platform::gdi::SetFontEngine(platform::gdi::FontEngineKind::kFixedMetric));
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    library = LoadLibraryA(QUORIN_COQUORINZEQ_LIBRARY);
    ASSERT_NE(library, nullptr);
    using Export = HRESULT (*)();
    auto reg = reinterpret_cast<Export>(reinterpret_cast<void (*)()>(GetProcAddress(library, "DllRegisterServer")));
    ASSERT_NE(reg, nullptr);
    ASSERT_EQ(reg(), S_OK);
  }
  CComPtr<IQuorinZeq> Create() {
    CLSID clsid{};
    EXPECT_EQ(CLSIDFromProgID(kCoQuorinZeqIndependentProgId, &clsid), S_OK);
    CComPtr<IQuorinZeq> zeq;
    EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IQuorinZeq, reinterpret_cast<void**>(&zeq.p)),
              S_OK);
    return zeq;
  }
  // The caller owns the result and releases it with SysFreeString.
  BSTR Bstr(const std::string& text) { return SysAllocString(testtext::T(text)); }

  HMODULE library = nullptr;
  // No such file exists when a test begins; the first Zeq_Initialize relies on that.
  std::string settings = zeq_test::TestFolder() + "/QuorinZeq.xml";
};

TEST_F(Component, RegistersItsClassUnderItsProgIds) {
  const std::u16string clsid = u"{0ED3BF56-1114-4BA8-AAC9-55B104B36274}";
  EXPECT_EQ(RegistryText(u"CoQuorinZeq.CoMQuorinZeq\\CurVer"), u"CoQuorinZeq.CoMQuorinZeq.1");
  EXPECT_EQ(RegistryText(u"CoQuorinZeq.CoMQuorinZeq.1\\CLSID"), clsid);
  EXPECT_EQ(RegistryText(u"CLSID\\" + clsid), u"CoMQuorinZeq Class");
  // A free-threaded class lives in the multithreaded apartment that SetUp enters, so a second
  // thread there can call the object directly.
  EXPECT_EQ(RegistryText(u"CLSID\\" + clsid + u"\\InprocServer32", u"ThreadingModel"), u"Free");
  EXPECT_EQ(RegistryText(u"CLSID\\" + clsid, u"AppID"), u"{560AF255-A636-490F-B143-7C2AAAB59B69}");
  EXPECT_EQ(RegistryText(u"AppID\\{560AF255-A636-490F-B143-7C2AAAB59B69}"), u"CoQuorinZeq");
  EXPECT_EQ(RegistryText(u"AppID\\CoQuorinZeq.DLL", u"AppID"), u"{560AF255-A636-490F-B143-7C2AAAB59B69}");
  EXPECT_EQ(RegistryText(u"CLSID\\" + clsid + u"\\TypeLib"), u"{F8A83921-0AA4-4DD4-B6B5-6BBDA9A36527}");
}

TEST_F(Component, ObjectsAreModulesOfTheirOwn) {
  CComPtr<IQuorinZeq> first = Create();
  CComPtr<IQuorinZeq> second = Create();
  ASSERT_TRUE(first && second);
  // The null checks answer even though the module is not initialised yet.
  EXPECT_EQ(first->Zeq_OnPosInfo(nullptr), E_POINTER);
  EXPECT_EQ(first->Zeq_SetProbeInfo(nullptr), E_POINTER);
  EXPECT_EQ(first->Zeq_GetResults(nullptr), E_POINTER);
  EXPECT_EQ(first->Zeq_DoCalibration(0), S_OK) << "before Initialize: nothing shown";
  ZeqResults results{};
  ASSERT_EQ(first->Zeq_GetResults(&results), S_OK);
  EXPECT_EQ(results.LastError, Zeq_MODULE_NOT_INITIALIZED);
  ZeqPosInfo pose = PosInfo(MTransform3D(), true);
  EXPECT_EQ(first->Zeq_OnPosInfo(&pose), S_OK) << "no wizard: ignored";

  BSTR file = Bstr(settings);
  BSTR locale = Bstr("en-US");
  // E_FAIL reports the missing file, not an unusable module: the object counts as initialised
  // afterwards. A caller therefore has to ask Zeq_IsInitialized and not judge by this result
  // alone.
  EXPECT_EQ(first->Zeq_Initialize(file, locale), E_FAIL) << "no file yet: the defaults are written";
  LONG initialized = 0;
  EXPECT_EQ(first->Zeq_IsInitialized(&initialized), S_OK);
  EXPECT_EQ(initialized, 1);
  EXPECT_EQ(second->Zeq_IsInitialized(&initialized), S_OK);
  EXPECT_EQ(initialized, 0) << "the other object's module";
  EXPECT_TRUE(zeq_test::Exists(settings));
  EXPECT_EQ(first->Zeq_Initialize(file, locale), E_FAIL) << "initialised already";
  EXPECT_EQ(first->Zeq_Terminate(), S_OK);
  // The file written by the earlier calls is now found, so the same path succeeds, and a null
  // locale is accepted.
  EXPECT_EQ(first->Zeq_Initialize(file, nullptr), S_OK);
  SysFreeString(file);
  SysFreeString(locale);

  using Module = IZeqInt* (*)();
  auto process = reinterpret_cast<Module>(reinterpret_cast<void (*)()>(GetProcAddress(library, "GetQuorinZeqIntInterface")));
  ASSERT_NE(process, nullptr);
  IZeqInt* module = process();
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(process(), module) << "one module for the process";
  EXPECT_EQ(module->GetVersion(), 0x00020001u);
  EXPECT_FALSE(module->IsInitialized()) << "apart from the objects' modules";
}

TEST_F(Component, ATypeLibraryClientReachesEachMemberInItsSlot) {
  CComPtr<IQuorinZeq> zeq = Create();
  ASSERT_TRUE(zeq);
  // Calls go by slot position and not by name, so a member moved within the interface would reach
  // the wrong function here, while C++ clients built from the header would not notice.
  auto* client = reinterpret_cast<TypeLibraryZeq*>(zeq.p);
  EXPECT_EQ(client->slots->Zeq_OnPosInfo(client, nullptr), E_POINTER);
  EXPECT_EQ(client->slots->Zeq_SetProbeInfo(client, nullptr), E_POINTER);
  EXPECT_EQ(client->slots->Zeq_GetResults(client, nullptr), E_POINTER);
  EXPECT_EQ(client->slots->Zeq_DoCalibration(client, 0), S_OK) << "before Initialize: nothing shown";
  ZeqResults results{};
  // Overwrites the earlier value, so the next check depends on Zeq_GetResults filling in the field
  // again.
  results.LastError = static_cast<enumZeqError>(-1);
  ASSERT_EQ(client->slots->Zeq_GetResults(client, &results), S_OK);
  EXPECT_EQ(results.LastError, Zeq_MODULE_NOT_INITIALIZED);
  ZeqPosInfo pose = PosInfo(MTransform3D(), true);
  EXPECT_EQ(client->slots->Zeq_OnPosInfo(client, &pose), S_OK) << "no wizard: ignored";
  BSTR name = Bstr("Ball 6");
  // A probe can be set before Zeq_Initialize; the caller still frees the name itself.
  ZeqProbeInfo probe{name, 6.0, 0};
  EXPECT_EQ(client->slots->Zeq_SetProbeInfo(client, &probe), S_OK);
  SysFreeString(name);

  EXPECT_EQ(client->slots->Zeq_Initialize(client, nullptr, nullptr), S_OK);
  LONG initialized = 0;
  EXPECT_EQ(client->slots->Zeq_IsInitialized(client, &initialized), S_OK);
  EXPECT_EQ(initialized, 1);
  ASSERT_EQ(client->slots->Zeq_GetResults(client, &results), S_OK);
  EXPECT_EQ(results.LastError, Zeq_OK);
  // The failure concerns only the writing of the settings. The module is closed all the same, as
  // the next check shows.
  EXPECT_EQ(client->slots->Zeq_Terminate(client), E_FAIL) << "no settings file to write";
  EXPECT_EQ(client->slots->Zeq_IsInitialized(client, &initialized), S_OK);
  EXPECT_EQ(initialized, 0);
}

TEST_F(Component, AWizardRunTakesItsPosesFromADriverThread) {
  // Not tied to the fixture, so the test switches it back at its end for the tests that follow.
  platform::SetManualClock(true);
  CComPtr<IQuorinZeq> zeq = Create();
  ASSERT_TRUE(zeq);
  BSTR file = Bstr(settings);
  // The result is left unchecked: without a file the call returns E_FAIL but still initialises the
  // module with the defaults.
  zeq->Zeq_Initialize(file, nullptr);
  SysFreeString(file);
  BSTR name = Bstr("Hard 3mm");
  ZeqProbeInfo probe{name, 3.0, 0};
  ASSERT_EQ(zeq->Zeq_SetProbeInfo(&probe), S_OK);
  SysFreeString(name);

  const zeq_test::Vec tip{-0.5, 0.25, 80.0};
  const zeq_test::Vec pivot{-150.0, 420.0, 12.5};
  // The defaults: the dynamic cone, 30 slots between 10 and 60 degrees, three sweeps.
  auto pose = [&](int sweep, int slot) {
    // Slots are 1/0.6 = 1.67 degrees wide, so slot 0 lies at 10 degrees and slot 29 at 58.3. Sweep
    // 1, slot 3 gives Rotation(129, 15, 0). The tip is on the pivot in every pose, which makes an
    // exact fit possible.
    return zeq_test::PoseWithTipAt(zeq_test::Rotation(120.0 * sweep + 3.0 * slot, 10.0 + slot / 0.6, 0.0), tip, pivot);
  };
  ui::UiDriver driver;
  driver.OnModal([&](HWND d) {
    ui::Click(ui::Find(d, 1004));  // Calibrate
    // The poses come from a thread of their own because this callback has to keep the wizard's
    // messages moving.
    std::thread arm([&] {
      EXPECT_EQ(zeq->Zeq_DoCalibration(0), S_OK) << "returns at once while a wizard runs";
      EXPECT_EQ(zeq->Zeq_Terminate(), E_FAIL) << "not while the wizard runs";
      for (int sweep = 0; sweep < 3; ++sweep) {
        // A record with the button up separates the sweeps, so the held button that follows counts
        // as a new press.
        ZeqPosInfo released = PosInfo(pose(sweep, 0), false);
        zeq->Zeq_OnPosInfo(&released);
        for (int slot = 0; slot < 30; ++slot) {
          ZeqPosInfo held = PosInfo(pose(sweep, slot), true);
          zeq->Zeq_OnPosInfo(&held);
        }
      }
    });
    HWND count = ui::Find(d, 1057);
    // Pump before joining: a join here would stop the window's thread while poses are still
    // arriving. The text appears once the 3 x 30 poses are fitted.
    const bool fitted = ui::PumpUntil([&] { return ui::TextOf(count) == "Standard deviation = 0.000 mm"; }, 60000);
    // The thread uses locals of this test by reference and must be done before the wizard is
    // closed.
    arm.join();
    EXPECT_TRUE(fitted) << ui::TextOf(count);
    std::string reason;
    EXPECT_TRUE(platform::ui::SnapshotWindow(d, "zeq_component_fitted", &reason)) << reason;
    ui::Click(ui::Find(d, 1058));  // Finish
  });
  EXPECT_EQ(zeq->Zeq_DoCalibration(0), S_OK);
  ZeqResults results{};
  ASSERT_EQ(zeq->Zeq_GetResults(&results), S_OK);
  EXPECT_EQ(results.LastError, Zeq_OK);
  EXPECT_EQ(results.Method, Zeq_CONE_DYNAMIC_CAPTURE);
  EXPECT_NEAR(results.OffsetX, tip.x, 1e-9);
  EXPECT_NEAR(results.OffsetY, tip.y, 1e-9);
  EXPECT_NEAR(results.OffsetZ, tip.z, 1e-9);
  EXPECT_EQ(zeq->Zeq_Terminate(), S_OK) << "after the wizard closed";
  platform::SetManualClock(false);
}

}  // namespace
