// Purpose: the status bar control, created by its ProgID in a host window and called by
// dispid as a client does, shows the text that the status table gives the status word of a
// real cycle's pose (the tool pose of a scanning cycle, the probe tip's of a tactile one), with
// the lowest joint that carries that status, once the dialog has handled the posted message;
// it reads the attitude by the size rule into a buffer that only grows, fits its text with the
// fixed-metric font engine (heights worked out by hand), and switches its texts to a
// satellite's or back to en-US.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/QuorinApi/facets/ccomcyclehandheldscanning.h"
#include "api/interfaces/statusstrip.h"
#include "framework/controls/testing/controlhost.h"
#include "framework/controls/testing/scenecycles.h"
#include "platform/com/objbase.h"
#include "platform/registry/registry.h"
#include "platform/resources/module.h"
#include "platform/ui/gdi/font_engine.h"
#include "platform/ui/render.h"
#include "platform/ui/testing/driver.h"

using controls_test::ControlHost;
using controls_test::MakeScanningCycle;
using controls_test::MakeTactileCycle;
using controls_test::PoseSpec;
using controls_test::ScanSpec;
using controls_test::Unknown;
using platform::ui::testing::Pump;
using platform::ui::testing::TextOf;

namespace {

constexpr ULONG kJointAtEndStop = 0x80212000;

class StatusStrip : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(platform::gdi::SetFontEngine(platform::gdi::FontEngineKind::kFixedMetric));
    ASSERT_EQ(host.Create(kStatusStripProgId, {10, 10, 410, 70}), S_OK);
    Pump();  // the clear the dialog posts itself
    text = platform::ui::testing::Find(host.control(), 203);
  }

  HRESULT Update(IUnknown* cycle) { return host.Call(DISPID_StatusStrip_Update, {Unknown(cycle)}); }
  // Updates with the cycle and lets the dialog handle what was posted.
  std::string Shown(IUnknown* cycle) {
    EXPECT_EQ(Update(cycle), S_OK);
    Pump();
    return TextOf(text);
  }
  HRESULT SetLocale(const char16_t* name) {
    VARIANT locale = controls_test::Text(name);
    const HRESULT hr = host.Call(DISPID_StatusStrip_SetLocale, {locale});
    VariantClear(&locale);
    return hr;
  }
  LONG FittedHeight() {
    platform::ui::RenderWindow(host.host());
    LOGFONTW font{};
    auto held = reinterpret_cast<HFONT>(SendMessageW(text, WM_GETFONT, 0, 0));
    return GetObjectW(held, sizeof font, &font) == sizeof font ? font.lfHeight : -1;
  }

  ControlHost host{QUORIN_STATUSSTRIP_LIBRARY, 420, 80};
  HWND text = nullptr;
};

CComPtr<ICycleScanning> Scanning(ULONG toolStatus, std::vector<ULONG> attitude = {}) {
  ScanSpec spec;
  spec.tool = {1, 2, 3, toolStatus};
  spec.mount = {4, 5, 6, 0};
  spec.attitude = std::move(attitude);
  return MakeScanningCycle(spec);
}

template <class Cycle>
CComPtr<IUnknown> AsUnknown(const CComPtr<Cycle>& cycle) {
  return CComPtr<IUnknown>(cycle.p);
}

CComPtr<ICycleTactile> Tactile(ULONG tipStatus, std::vector<ULONG> attitude = {}) {
  return MakeTactileCycle({1, 2, 3, tipStatus}, {4, 5, 6, 0}, attitude);
}

std::u16string Value(const std::u16string& key) {
  char16_t value[256] = {};
  DWORD size = sizeof value;
  if (RegGetValueW(HKEY_CLASSES_ROOT, key.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, value, &size) != ERROR_SUCCESS) {
    return u"<missing>";
  }
  return value;
}

// A tactile cycle that records the sizes its attitude is asked for, over a real one.
class CountingCycle : public CComObjectRootEx<CComSingleThreadModel>, public ICycleTactile {
 public:
  BEGIN_COM_MAP(CountingCycle)
    COM_INTERFACE_ENTRY(ICycleTactile)
    COM_INTERFACE_ENTRY(ICycle)
  END_COM_MAP()
  HRESULT GetCycleNumber(ULONG*) override { return Unexpected(); }
  HRESULT GetProbeTipPose(CycleItem6D* pose) override { return inner->GetProbeTipPose(pose); }
  HRESULT GetProbeTipRadius(CycleItem1D*) override { return Unexpected(); }
  HRESULT GetMountPose(CycleItem6D*) override { return Unexpected(); }
  HRESULT GetAttitude(ULONG size, ULONG* length, CycleItem1D* attitude, ULONG* required) override {
    sizes.push_back(size);
    return inner->GetAttitude(size, length, attitude, required);
  }
  static HRESULT Unexpected() {
    ADD_FAILURE() << "unexpected call";
    return E_NOTIMPL;
  }
  CComPtr<ICycleTactile> inner;
  std::vector<ULONG> sizes;
};

}  // namespace

TEST_F(StatusStrip, IsHostedByItsProgIdAndFillsItsPlaceWithItsText) {
  EXPECT_EQ(GetParent(host.control()), host.host());
  RECT client{};
  GetClientRect(host.control(), &client);
  EXPECT_EQ(client.right, 400);
  EXPECT_EQ(client.bottom, 60);
  // The text keeps its template margins: 2 and 1 dialog units, 3 and 2 pixels left and top, the
  // right and bottom ones (3 and 1 pixels at the template's 498 x 81) with the dialog's growth.
  RECT place{};
  GetWindowRect(text, &place);
  MapWindowPoints(nullptr, host.control(), reinterpret_cast<POINT*>(&place), 2);
  EXPECT_EQ(place.left, 3);
  EXPECT_EQ(place.top, 2);
  EXPECT_EQ(place.right, 397);
  EXPECT_EQ(place.bottom, 59);
  EXPECT_EQ(TextOf(text), "") << "cleared at first";
  ASSERT_EQ(host.site().Resize({10, 10, 610, 110}), S_OK);
  GetWindowRect(text, &place);
  MapWindowPoints(nullptr, host.control(), reinterpret_cast<POINT*>(&place), 2);
  EXPECT_EQ(place.right, 597);
  EXPECT_EQ(place.bottom, 99);
  CComQIPtr<IOleObject> object(host.unknown());
  DWORD misc = 0;
  object->GetMiscStatus(DVASPECT_CONTENT, &misc);
  EXPECT_EQ(misc, 0x20191u);
}

TEST_F(StatusStrip, RegistersTheControlItsPageAndItsTypeLibrary) {
  EXPECT_EQ(Value(u"Quorin.AXStatusStripCtrl.1\\CLSID"), u"{03565A3E-329C-44CB-8719-AD3C366B3503}");
  const std::u16string control = u"CLSID\\{03565A3E-329C-44CB-8719-AD3C366B3503}";
  EXPECT_EQ(Value(control), u"Quorin.StatusStrip Control");
  EXPECT_EQ(Value(control + u"\\MiscStatus\\1"), u"131473");
  EXPECT_EQ(Value(control + u"\\TypeLib"), u"{408753FA-300C-4BF3-ACA2-D6C50934A267}");
  EXPECT_EQ(Value(u"TypeLib\\{408753FA-300C-4BF3-ACA2-D6C50934A267}\\1.0"), u"StatusStripLib");
  EXPECT_EQ(Value(u"Quorin.AXStatusStripPropPage.1\\CLSID"), u"{48E76F61-42F1-41CE-ACCF-F0B263CE4830}");
  EXPECT_EQ(Value(u"CLSID\\{48E76F61-42F1-41CE-ACCF-F0B263CE4830}"), u"Quorin.StatusStrip Property Page");

  CComQIPtr<ISpecifyPropertyPages> specify(host.unknown());
  ASSERT_TRUE(specify);
  CAUUID pages{};
  ASSERT_EQ(specify->GetPages(&pages), S_OK);
  ASSERT_EQ(pages.cElems, 1u);
  EXPECT_EQ(pages.pElems[0], CLSID_StatusStripPropPage);
  CoTaskMemFree(pages.pElems);
  CComPtr<IPropertyPage> page;
  ASSERT_EQ(CoCreateInstance(CLSID_StatusStripPropPage, nullptr, CLSCTX_INPROC_SERVER, IID_IPropertyPage,
                             reinterpret_cast<void**>(&page.p)),
            S_OK);
  PROPPAGEINFO info{};
  ASSERT_EQ(page->GetPageInfo(&info), S_OK);
  EXPECT_EQ(std::u16string(info.pszTitle), u"General");
  CoTaskMemFree(info.pszTitle);

  using Export = HRESULT (*)();
  auto unregister = reinterpret_cast<Export>(
      reinterpret_cast<void (*)()>(GetProcAddress(host.library(), "DllUnregisterServer")));
  ASSERT_EQ(unregister(), S_OK);
  EXPECT_EQ(Value(u"Quorin.AXStatusStripCtrl.1\\CLSID"), u"<missing>");
  EXPECT_EQ(Value(u"TypeLib\\{408753FA-300C-4BF3-ACA2-D6C50934A267}\\1.0"), u"<missing>");
}

TEST_F(StatusStrip, ShowsTheTextOfThePosesStatusWithTheLowestJointCarryingIt) {
  const ULONG kOk = 0, kX = 0;
  struct Case {
    const char* what;
    CComPtr<IUnknown> cycle;
    const char* shown;
  } cases[] = {
      {"a valid tool pose", AsUnknown(Scanning(kOk, {0x80212000})), "OK"},
      {"the tool pose decides, not the mount", AsUnknown(Scanning(0x80100320)), "Invisible"},
      {"the third attitude item carries the tip's status",
       AsUnknown(Tactile(kJointAtEndStop, {kX, 0x10200123, kJointAtEndStop})), "Joint 3 at end stop"},
      {"no item carries it", AsUnknown(Tactile(kJointAtEndStop, {kX, kX})), "End stop"},
      {"the lower of two", AsUnknown(Tactile(kJointAtEndStop, {kX, kJointAtEndStop, kX, kJointAtEndStop})),
       "Joint 2 at end stop"},
      {"a warning of the arm", AsUnknown(Scanning(0x10200123, {0x10200123})), "Joint 1 nearly overwound"},
      {"an entry without a joint text", AsUnknown(Tactile(0xF0380000, {0xF0380000})), "Scanner not qualified"},
      {"an error not in the table", AsUnknown(Tactile(0x8AAAAAAA, {0x8AAAAAAA})), "Out of range"},
      {"a warning not in the table", AsUnknown(Scanning(0x1AAAAAAA)), "Accuracy warning"},
      {"a valid severity not in the table", AsUnknown(Scanning(0x00000001)), "No position"},
      {"no data, not in the table", AsUnknown(Scanning(0xF0000001)), "No position"},
  };
  for (const Case& c : cases) EXPECT_EQ(Shown(c.cycle), c.shown) << c.what;
}

TEST_F(StatusStrip, ReadsTheAttitudeByTheSizeRuleIntoABufferThatOnlyGrows) {
  std::vector<ULONG> attitude(25, 0);
  attitude[19] = kJointAtEndStop;
  CComObject<CountingCycle>* counting = nullptr;
  ASSERT_EQ(CComObject<CountingCycle>::CreateInstance(&counting), S_OK);
  CComPtr<IUnknown> held(counting->GetUnknown());
  counting->inner = Tactile(kJointAtEndStop, attitude);
  EXPECT_EQ(Shown(held), "Joint 20 at end stop");
  EXPECT_EQ(counting->sizes, (std::vector<ULONG>{10, 25})) << "refused at 10, read at 25";
  counting->sizes.clear();
  counting->inner = Tactile(kJointAtEndStop, {kJointAtEndStop});
  EXPECT_EQ(Shown(held), "Joint 1 at end stop");
  EXPECT_EQ(counting->sizes, (std::vector<ULONG>{25})) << "one call at the grown size";
}

TEST_F(StatusStrip, ChangesItsTextOnlyWhenTheDialogHandlesThePostedMessage) {
  CComPtr<ICycleScanning> ok = Scanning(0), invisible = Scanning(0x80100320);
  ASSERT_EQ(Update(ok), S_OK);
  EXPECT_EQ(TextOf(text), "") << "nothing handled yet";
  ASSERT_EQ(Update(invisible), S_OK);
  Pump();
  EXPECT_EQ(TextOf(text), "Invisible") << "the last update wins";
  ASSERT_EQ(Update(ok), S_OK);
  ASSERT_EQ(host.Call(DISPID_StatusStrip_Clear, {}), S_OK);
  Pump();
  EXPECT_EQ(TextOf(text), "") << "a clear right after an update";
}

TEST_F(StatusStrip, RefusedCyclesPostNothing) {
  EXPECT_EQ(Shown(Scanning(0)), "OK");
  EXPECT_EQ(Update(nullptr), E_POINTER);
  EXPECT_EQ(Update(host.unknown()), E_INVALIDARG) << "neither a scanning nor a tactile cycle";
  // A scanning cycle that holds no stripe yet fails its pose: the failure passes through.
  CComObject<CCoMCycleHandheldScanning>* empty = nullptr;
  ASSERT_EQ(CComObject<CCoMCycleHandheldScanning>::CreateInstance(&empty), S_OK);
  CComPtr<IUnknown> holder(empty->GetUnknown());
  EXPECT_EQ(Update(holder), E_FAIL);
  Pump();
  EXPECT_EQ(TextOf(text), "OK");
}

TEST_F(StatusStrip, FitsItsTextToItsWindow) {
  // The text window is 394 x 57: "OK" in Tahoma cells ceil(0.55 h) wide fits up to height 56.
  EXPECT_EQ(Shown(Scanning(0)), "OK");
  EXPECT_EQ(FittedHeight(), 56);
  // 21 cells of ceil(0.55 h) < 394: ceil(0.55 h) <= 18, h <= 32.
  EXPECT_EQ(Shown(Scanning(0xF0380000)), "Scanner not qualified");
  EXPECT_EQ(FittedHeight(), 32);
  LOGFONTW font{};
  GetObjectW(reinterpret_cast<HFONT>(SendMessageW(text, WM_GETFONT, 0, 0)), sizeof font, &font);
  EXPECT_EQ(std::u16string(font.lfFaceName), u"Tahoma");
  EXPECT_EQ(font.lfWeight, FW_NORMAL);
}

TEST_F(StatusStrip, SwitchesItsTextsToASatelliteOrBackToEnglish) {
  EXPECT_EQ(SetLocale(nullptr), E_INVALIDARG);
  EXPECT_EQ(Shown(Scanning(0)), "OK");
  ASSERT_EQ(SetLocale(u"de-DE"), S_OK);
  Pump();
  EXPECT_EQ(TextOf(text), "OK") << "the text on screen waits for the next update";
  EXPECT_EQ(Shown(Scanning(0)), "In Ordnung");
  EXPECT_EQ(Shown(Tactile(kJointAtEndStop, {0, 0, kJointAtEndStop})), "Gelenk 3 am Endanschlag");
  // No satellite for the locale: en-US.
  ASSERT_EQ(SetLocale(u"fr-FR"), S_OK);
  EXPECT_EQ(Shown(Scanning(0)), "OK");
  // A name that is no locale name never becomes part of a file name: en-US again.
  ASSERT_EQ(SetLocale(u"de-DE"), S_OK);
  EXPECT_EQ(Shown(Scanning(0)), "In Ordnung");
  ASSERT_EQ(SetLocale(u"../libStatusStrip_de-DE"), S_OK);
  EXPECT_EQ(Shown(Scanning(0)), "OK");
}

TEST_F(StatusStrip, PictureOfTheScanOfTheSphere) {
  ASSERT_TRUE(platform::gdi::SetFontEngine(platform::gdi::FontEngineKind::kFreeType));
  const controls_test::SphereScan scan = controls_test::ScanOfTheSphere(controls_test::MiddleOfThePath());
  EXPECT_EQ(Shown(MakeScanningCycle(scan)), "OK");
  host.Snapshot("statusstrip_sphere");
}

TEST_F(StatusStrip, ThePropertiesVerbShowsItsPageInThePropertyFrame) {
  platform::ui::testing::UiDriver driver;
  std::string caption;
  driver.OnModal([&](HWND frame) {
    caption = TextOf(frame);
    platform::ui::testing::Click(GetDlgItem(frame, IDOK));
  });
  CComQIPtr<IOleObject> object(host.unknown());
  ASSERT_EQ(object->DoVerb(OLEIVERB_PROPERTIES, nullptr, nullptr, 0, host.host(), nullptr), S_OK);
  EXPECT_EQ(caption, "Control Properties");
}
