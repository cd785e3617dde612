// Purpose: the digital read-out control, created by its ProgID in a host window and called by
// dispid as a client does, shows the tool, probe-tip or mount position of real cycles of the
// API (the scene's scanner pose among them, formatted here with printf for comparison), mapped
// through the transformation it is given, with the chosen decimals, all three values in the
// font height fitted to the longest (worked out from the fixed-metric font's cell widths);
// hyphens and coloured labels by the pose's severity; a grid that grows by its anchors; mouse
// input that passes through; the About dialog, the property page and its registration.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "api/QuorinApi/facets/ccomcyclehandheldscanning.h"
#include "api/interfaces/coordreadout.h"
#include "framework/controls/testing/controlhost.h"
#include "framework/controls/testing/scenecycles.h"
#include "platform/com/objbase.h"
#include "platform/oleaut/safearray.h"
#include "platform/registry/registry.h"
#include "platform/ui/controls.h"
#include "platform/ui/gdi/font_engine.h"
#include "platform/ui/render.h"
#include "platform/ui/testing/driver.h"

using controls_test::Bool;
using controls_test::ControlHost;
using controls_test::Long;
using controls_test::MakeScanningCycle;
using controls_test::MakeTactileCycle;
using controls_test::PoseSpec;
using controls_test::ScanSpec;
using controls_test::Unknown;
using platform::ui::testing::Pump;
using platform::ui::testing::TextOf;

namespace {

// The template's size: 184 x 110 dialog units.
constexpr int kTemplateWidth = 276, kTemplateHeight = 179;

// Creates a fresh control in a host window for each test and finds its dialog and six text
// windows. Tests call the control through the host and read back window texts, fonts and rendered
// pixels.
class CoordReadout : public ::testing::Test {
 protected:
  void SetUp() override {
    // Set before the control exists, so that its fonts are measured with the fixed cell widths
    // that MonospacedFit reckons with.
    ASSERT_TRUE(platform::gdi::SetFontEngine(platform::gdi::FontEngineKind::kFixedMetric));
    ASSERT_EQ(host.Create(kCoordReadoutProgId, {0, 0, kTemplateWidth, kTemplateHeight}), S_OK);
    Pump();  // the clear the dialog posts itself
    dialog = GetWindow(host.control(), GW_CHILD);
    for (int i = 0; i < 3; ++i) {
      // The dialog's control ids run on: 201 to 203 are the labels X, Y and Z, 204 to 206 their
      // values.
      labels[i] = platform::ui::testing::Find(dialog, 201 + i);
      values[i] = platform::ui::testing::Find(dialog, 204 + i);
    }
  }

  HRESULT Update(IUnknown* cycle) { return host.Call(DISPID_CoordReadout_Update, {Unknown(cycle)}); }
  // Pumps first because Update and Clear only post a message; without it the texts would still be
  // the previous ones.
  std::vector<std::string> Shown() {
    Pump();
    return {TextOf(values[0]), TextOf(values[1]), TextOf(values[2])};
  }
  // The height of the font a window fitted at its last paint.
  LONG FittedHeight(HWND window) {
    // Gives -1 when the window's font cannot be read in full, a height no test expects.
    LOGFONTW font{};
    auto held = reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0));
    return GetObjectW(held, sizeof font, &font) == sizeof font ? font.lfHeight : -1;
  }
  // The background of a label: its client pixel (1, 1) as rendered.
  COLORREF LabelBackground(int i) {
    // The whole host is rendered, so the label's pixel is mapped to host coordinates first. A
    // pixel by the corner shows the background, clear of the centred letter.
    const platform::gdi::Surface s = platform::ui::RenderWindow(host.host());
    POINT p{1, 1};
    MapWindowPoints(labels[i], host.host(), &p, 1);
    return platform::gdi::ColorOf(s.At(p.x, p.y));
  }
  // Goes from screen to dialog coordinates; the count of 2 makes MapWindowPoints treat the
  // rectangle as its two corner points.
  RECT RectIn(HWND window) {
    RECT r{};
    GetWindowRect(window, &r);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
    return r;
  }
  void SetSeverityShown(bool on) { ASSERT_EQ(host.Put(DISPID_CoordReadout_DisplayStatusSeverity, Bool(on)), S_OK); }

  ControlHost host{QUORIN_COORDREADOUT_LIBRARY, 500, 400};
  HWND dialog = nullptr;
  HWND labels[3] = {};
  HWND values[3] = {};
};

CComPtr<ICycleScanning> Scanning(PoseSpec tool, PoseSpec mount = {}) {
  ScanSpec spec;
  spec.tool = tool;
  spec.mount = mount;
  return MakeScanningCycle(spec);
}

std::string Printed(const char* format, double v) {
  char text[64];
  std::snprintf(text, sizeof text, format, v);
  return text;
}

// A variant owning a one-dimensional array of the doubles (or of floats).
class Matrix {
 public:
  // The lower bound changes only how a client would index the array; the values are written from
  // the start of the storage whatever it is. A type other than VT_R8 is filled as floats, so the
  // only other type to pass is VT_R4.
  Matrix(const std::vector<double>& values, VARTYPE type = VT_R8, LONG lower = 0) {
    VariantInit(&value_);
    value_.vt = static_cast<VARTYPE>(VT_ARRAY | type);
    value_.parray = SafeArrayCreateVector(type, lower, static_cast<ULONG>(values.size()));
    void* data = nullptr;
    SafeArrayAccessData(value_.parray, &data);
    for (std::size_t i = 0; i < values.size(); ++i) {
      if (type == VT_R8) static_cast<double*>(data)[i] = values[i];
      else static_cast<float*>(data)[i] = static_cast<float>(values[i]);
    }
    SafeArrayUnaccessData(value_.parray);
  }
  // The variant owns the array, so clearing it destroys the array too. A Matrix must therefore
  // outlive the call that get() is passed to.
  ~Matrix() { VariantClear(&value_); }
  VARIANT& get() { return value_; }

 private:
  VARIANT value_;
};

// The identity with a translation in elements 12 to 14. It is built with at least 16 elements, so
// that the writes up to index 15 fit, and then cut or left at the size asked for: 15 drops the
// last element and makes an array too short to be accepted.
std::vector<double> Shift(double x, double y, double z, std::size_t size = 16) {
  std::vector<double> a(std::max<std::size_t>(size, 16), 0.0);
  a[0] = a[5] = a[10] = a[15] = 1;
  a[12] = x;
  a[13] = y;
  a[14] = z;
  a.resize(size);
  return a;
}

std::u16string RegistryText(const std::u16string& key) {
  char16_t value[512] = {};
  // The size goes in as bytes, not characters. Any failure, be it a missing key or a value that is
  // not a string, gives the marker text, which differs from the real values expected.
  DWORD size = sizeof value;
  if (RegGetValueW(HKEY_CLASSES_ROOT, key.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, value, &size) != ERROR_SUCCESS) {
    return u"<missing>";
  }
  return value;
}

// The largest fixed-metric height between 8 and 128 at which `chars` monospaced cells
// (ceil(0.6 h) wide) and the cell height h fit strictly within the client size.
LONG MonospacedFit(HWND window, int chars) {
  RECT client{};
  GetClientRect(window, &client);
  for (LONG h = 128; h >= 8; --h) {
    // Integer form of the rounded-up 0.6 h: for h = 41 it is 255 / 10 = 25, so eight characters
    // take 200 pixels and need a client width of at least 201.
    const LONG advance = (6 * h + 9) / 10;
    if (chars * advance < client.right && h < client.bottom) return h;
  }
  return 8;
}

}  // namespace

// No Update has run, so the hyphens come from the clear the dialog posts on creation, and the
// labels are white because severity is not shown by default.
TEST_F(CoordReadout, StartsWithHyphensAndWhiteLabels) {
  EXPECT_EQ(Shown(), (std::vector<std::string>{"-", "-", "-"}));
  EXPECT_EQ(TextOf(labels[0]), "X");
  EXPECT_EQ(TextOf(labels[1]), "Y");
  EXPECT_EQ(TextOf(labels[2]), "Z");
  EXPECT_EQ(LabelBackground(0), RGB(255, 255, 255));
  RECT client{};
  GetClientRect(dialog, &client);
  EXPECT_EQ(client.right, kTemplateWidth);
  EXPECT_EQ(client.bottom, kTemplateHeight);
}

TEST_F(CoordReadout, ShowsTheSceneScannersPositionWithThreeDecimals) {
  const controls_test::SphereScan scan = controls_test::ScanOfTheSphere(controls_test::MiddleOfThePath());
  const scene::Rigid tool = scan.scene.ScannerPose(scan.t);
  // The expected texts come straight from the scene's pose at the scan's time, so this checks the
  // way through the cycle and the identity transformation as well as the formatting.
  ASSERT_EQ(Update(MakeScanningCycle(scan)), S_OK);
  EXPECT_EQ(Shown(), (std::vector<std::string>{Printed("%.3f", tool.translation[0]), Printed("%.3f", tool.translation[1]),
                                               Printed("%.3f", tool.translation[2])}));
  // The mount's position instead.
  const scene::Rigid mount = scan.scene.Mount(scan.t);
  ASSERT_EQ(host.Put(DISPID_CoordReadout_Show, Long(ShowMountPosition)), S_OK);
  // A changed Show option acts from the next Update, so the same scan has to be handed over again.
  ASSERT_EQ(Update(MakeScanningCycle(scan)), S_OK);
  EXPECT_EQ(Shown(), (std::vector<std::string>{Printed("%.3f", mount.translation[0]), Printed("%.3f", mount.translation[1]),
                                               Printed("%.3f", mount.translation[2])}));
}

TEST_F(CoordReadout, ShowsTheProbeTipOfATactileCycleWithTheChosenDecimals) {
  ASSERT_EQ(Update(MakeTactileCycle({1.4, 2.6, -3.2, 0}, {7, 8, 9, 0}, {})), S_OK);
  EXPECT_EQ(Shown(), (std::vector<std::string>{"1.400", "2.600", "-3.200"}));
  ASSERT_EQ(host.Put(DISPID_CoordReadout_DecimalPrecision, Long(0)), S_OK);
  ASSERT_EQ(Update(MakeTactileCycle({1.4, 2.6, -3.2, 0}, {7, 8, 9, 0}, {})), S_OK);
  // With no decimals the values are rounded, not cut: 1.4 gives 1, 2.6 gives 3 and -3.2 gives -3.
  EXPECT_EQ(Shown(), (std::vector<std::string>{"1", "3", "-3"}));
  ASSERT_EQ(host.Put(DISPID_CoordReadout_Show, Long(ShowMountPosition)), S_OK);
  ASSERT_EQ(Update(MakeTactileCycle({1.4, 2.6, -3.2, 0}, {7, 8, 9, 0}, {})), S_OK);
  EXPECT_EQ(Shown(), (std::vector<std::string>{"7", "8", "9"}));
  VARIANT value;
  VariantInit(&value);
  ASSERT_EQ(host.Get(DISPID_CoordReadout_DecimalPrecision, &value), S_OK);
  EXPECT_EQ(value.lVal, 0);
}

TEST_F(CoordReadout, DrawsAllThreeValuesInTheHeightFittedToTheLongest) {
  // The texts have 7, 5 and 8 characters, so the third is the sample for all three.
  ASSERT_EQ(Update(Scanning({-12.345, 0, 1234.567, 0})), S_OK);
  EXPECT_EQ(Shown(), (std::vector<std::string>{"-12.345", "0.000", "1234.567"}));
  // The fonts are fitted while painting, so the windows have to be rendered before their heights
  // are read.
  platform::ui::RenderWindow(host.host());
  const LONG expected = MonospacedFit(values[2], 8);
  // Proves the case can tell the two rules apart: fitted to its own 7 characters, the first value
  // would get a larger font than the 8-character sample allows.
  EXPECT_LT(expected, MonospacedFit(values[0], 7)) << "the sample decides, not each text";
  for (HWND value : values) EXPECT_EQ(FittedHeight(value), expected);
  LOGFONTW font{};
  GetObjectW(reinterpret_cast<HFONT>(SendMessageW(values[0], WM_GETFONT, 0, 0)), sizeof font, &font);
  EXPECT_EQ(std::u16string(font.lfFaceName), u"Lucida Console");
}

TEST_F(CoordReadout, MapsThePositionThroughTheTransformationFromTheNextUpdate) {
  ASSERT_EQ(Update(Scanning({1, 2, 3, 0})), S_OK);
  EXPECT_EQ(Shown(), (std::vector<std::string>{"1.000", "2.000", "3.000"}));
  Matrix shift(Shift(10, 20, 30));
  ASSERT_EQ(host.Call(DISPID_CoordReadout_SetTransformation, {shift.get()}), S_OK);
  EXPECT_EQ(Shown(), (std::vector<std::string>{"1.000", "2.000", "3.000"})) << "not recomputed";
  ASSERT_EQ(Update(Scanning({1, 2, 3, 0})), S_OK);
  EXPECT_EQ(Shown(), (std::vector<std::string>{"11.000", "22.000", "33.000"}));
  // Column by column: a4 is the y term of X.
  std::vector<double> mix = Shift(0, 0, 0);
  // X becomes 1 * 1 + 2 * 2 = 5 for the position 1, 2, 3. Read row by row, the element would
  // change Y instead.
  mix[4] = 2;
  Matrix mixed(mix, VT_R8, 5);  // any lower bound: storage order counts
  ASSERT_EQ(host.Call(DISPID_CoordReadout_SetTransformation, {mixed.get()}), S_OK);
  ASSERT_EQ(Update(Scanning({1, 2, 3, 0})), S_OK);
  EXPECT_EQ(Shown(), (std::vector<std::string>{"5.000", "2.000", "3.000"}));
  // Refused: floats, too few elements; the transformation stays.
  Matrix floats(Shift(100, 0, 0), VT_R4);
  // The array is long enough, so its element type alone causes the refusal.
  EXPECT_EQ(host.Call(DISPID_CoordReadout_SetTransformation, {floats.get()}), S_FALSE);
  Matrix few(Shift(100, 0, 0, 15));
  // Fifteen doubles, one short of the smallest array accepted.
  EXPECT_EQ(host.Call(DISPID_CoordReadout_SetTransformation, {few.get()}), S_FALSE);
  EXPECT_EQ(host.Call(DISPID_CoordReadout_SetTransformation, {Long(16)}), S_FALSE);
  // Had one of the refused arrays been taken, X would be 101 here; 5 shows that the mixed matrix
  // is still in use.
  ASSERT_EQ(Update(Scanning({1, 2, 3, 0})), S_OK);
  EXPECT_EQ(Shown(), (std::vector<std::string>{"5.000", "2.000", "3.000"}));
}

TEST_F(CoordReadout, AnErrorOrNoDataShowsHyphensAndTheLabelsTakeTheSeveritysColour) {
  // The severity is an error while the severity display is off: the hyphens appear all the same,
  // and only the colour depends on the property.
  ASSERT_EQ(Update(Scanning({1, 2, 3, 0x80212000})), S_OK);
  EXPECT_EQ(Shown(), (std::vector<std::string>{"-", "-", "-"}));
  EXPECT_EQ(LabelBackground(0), RGB(255, 255, 255)) << "severity not shown";
  SetSeverityShown(true);
  // The hyphens and the colour are decided separately. A warning shares its colour with an error
  // but keeps its numbers, and 0x20000000 shares its colour with no data yet still shows them.
  struct Case {
    ULONG status;
    COLORREF label;
    bool hyphens;
  } cases[] = {
      {0x00000000, RGB(196, 255, 196), false}, {0x10200123, RGB(196, 196, 255), false},
      {0x80212000, RGB(196, 196, 255), true},  {0xF00FFFFF, RGB(196, 255, 255), true},
      {0x20000000, RGB(196, 255, 255), false},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(Update(Scanning({1, 2, 3, c.status})), S_OK);
    EXPECT_EQ(Shown()[1], c.hyphens ? "-" : "2.000") << std::hex << c.status;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(LabelBackground(i), c.label) << std::hex << c.status;
  }
  // Only VARIANT_TRUE itself turns it on.
  VARIANT one;
  VariantInit(&one);
  one.vt = VT_BOOL;
  // The property is on at this point, so a 1, which is not VARIANT_TRUE (-1), has to switch it
  // off.
  one.boolVal = 1;
  ASSERT_EQ(host.Put(DISPID_CoordReadout_DisplayStatusSeverity, one), S_OK);
  VARIANT value;
  VariantInit(&value);
  ASSERT_EQ(host.Get(DISPID_CoordReadout_DisplayStatusSeverity, &value), S_OK);
  EXPECT_EQ(value.boolVal, VARIANT_FALSE);
}

TEST_F(CoordReadout, ClearShowsHyphensWithPaleGreenLabelsWhileSeverityIsShown) {
  SetSeverityShown(true);
  // Starts from a warning, so the labels have another colour before the clear and the pale green
  // at the end must come from it.
  ASSERT_EQ(Update(Scanning({1, 2, 3, 0x10200123})), S_OK);
  EXPECT_EQ(Shown()[0], "1.000");
  ASSERT_EQ(host.Call(DISPID_CoordReadout_Clear, {}), S_OK);
  EXPECT_EQ(Shown(), (std::vector<std::string>{"-", "-", "-"}));
  EXPECT_EQ(LabelBackground(2), RGB(196, 255, 196));
}

TEST_F(CoordReadout, RefusalsLeaveTheDisplayAsItWas) {
  ASSERT_EQ(Update(Scanning({1, 2, 3, 0})), S_OK);
  EXPECT_EQ(Shown()[2], "3.000");
  EXPECT_EQ(Update(nullptr), E_POINTER);
  // The setter takes the 3 without complaint; the refusal comes from Update, before anything is
  // posted, so the old values stay.
  ASSERT_EQ(host.Put(DISPID_CoordReadout_Show, Long(3)), S_OK);
  EXPECT_EQ(Update(Scanning({4, 5, 6, 0})), E_FAIL);
  EXPECT_EQ(Shown()[2], "3.000");
  ASSERT_EQ(host.Put(DISPID_CoordReadout_Show, Long(ShowToolPosition)), S_OK);
  // A scanning cycle that holds no stripe yet fails its pose: the failure passes through.
  CComObject<CCoMCycleHandheldScanning>* empty = nullptr;
  // CreateInstance returns the object with a reference count of zero. The holder below adds the
  // first reference and frees the object at the end of the test.
  ASSERT_EQ(CComObject<CCoMCycleHandheldScanning>::CreateInstance(&empty), S_OK);
  CComPtr<IUnknown> holder(empty->GetUnknown());
  EXPECT_EQ(Update(holder), E_FAIL);
  // Something that is no cycle changes nothing.
  EXPECT_EQ(Update(host.unknown()), S_OK);
  EXPECT_EQ(Shown()[2], "3.000");
  VARIANT locale = controls_test::Text(u"de-DE");
  EXPECT_EQ(host.Call(DISPID_CoordReadout_SetLocale, {locale}), E_NOTIMPL);
  // The text variant owns its string, which has to be freed here.
  VariantClear(&locale);
}

TEST_F(CoordReadout, TheGridGrowsByItsAnchors) {
  const RECT labelX = RectIn(labels[0]), labelY = RectIn(labels[1]), labelZ = RectIn(labels[2]);
  const RECT valueX = RectIn(values[0]), valueZ = RectIn(values[2]);
  CComQIPtr<IOleInPlaceObject> place(host.unknown());
  // Growing by exactly 100 pixels each way makes each edge's movement equal to its anchor fraction
  // in percent: 0.32 gives 32.
  const RECT bigger{0, 0, kTemplateWidth + 100, kTemplateHeight + 100};
  ASSERT_EQ(place->SetObjectRects(&bigger, &bigger), S_OK);
  RECT client{};
  GetClientRect(dialog, &client);
  EXPECT_EQ(client.right, kTemplateWidth + 100) << "the dialog follows the control";
  const RECT lx = RectIn(labels[0]), ly = RectIn(labels[1]), lz = RectIn(labels[2]);
  const RECT vx = RectIn(values[0]), vz = RectIn(values[2]);
  EXPECT_EQ(lx.left - labelX.left, 0);
  EXPECT_EQ(lx.right - labelX.right, 10);
  EXPECT_EQ(lx.bottom - labelX.bottom, 32);
  EXPECT_EQ(ly.top - labelY.top, 33);
  EXPECT_EQ(ly.bottom - labelY.bottom, 65);
  EXPECT_EQ(lz.top - labelZ.top, 66);
  EXPECT_EQ(lz.bottom - labelZ.bottom, 98);
  EXPECT_EQ(vx.left - valueX.left, 10);
  EXPECT_EQ(vx.right - valueX.right, 100);
  EXPECT_EQ(vz.top - valueZ.top, 66);
}

TEST_F(CoordReadout, MouseInputPassesThroughTheControlAndItsDialog) {
  RECT r{};
  GetWindowRect(values[1], &r);
  const POINT inside{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  // WindowFromPoint passes over windows that answer HTTRANSPARENT. The point lies in the middle of
  // the Y value, so reaching the host means that the value, the dialog and the control all let it
  // through.
  EXPECT_EQ(WindowFromPoint(inside), host.host());
  EXPECT_EQ(SendMessageW(host.control(), WM_NCHITTEST, 0, 0), HTTRANSPARENT);
  EXPECT_EQ(SendMessageW(dialog, WM_NCHITTEST, 0, 0), HTTRANSPARENT);
}

TEST_F(CoordReadout, TheAboutBoxShowsTheControlsIconAndEndsWithOk) {
  platform::ui::testing::UiDriver driver;
  std::string caption;
  HICON icon = nullptr;
  // The handler is set before the call because AboutBox does not return until its dialog is
  // closed; the click on OK is what ends it.
  driver.OnModal([&](HWND about) {
    caption = TextOf(about);
    icon = reinterpret_cast<HICON>(SendDlgItemMessageW(about, 2001, STM_GETICON, 0, 0));
    // Comes last in the handler, since the caption and the icon must be read while the dialog is
    // still open.
    platform::ui::testing::Click(GetDlgItem(about, IDOK));
  });
  EXPECT_EQ(host.Call(DISPID_ABOUTBOX, {}), S_OK);
  EXPECT_EQ(caption, "About AXDRO Control");
  EXPECT_NE(icon, nullptr);
}

TEST_F(CoordReadout, RegistersItsClassesAndNamesItsOnePropertyPage) {
  const std::u16string clsid = u"{B2F7D02D-DDD8-448B-B743-AABA75EEA34A}";
  EXPECT_EQ(RegistryText(u"Quorin.AXDROCtrl.1\\CLSID"), clsid);
  EXPECT_EQ(RegistryText(u"CLSID\\" + clsid), u"Quorin.CoordReadout Control");
  // The registry holds the flags in decimal: 0x20000 + 0x100 + 0x80 + 0x10 + 0x1 = 0x20191 =
  // 131473, the five OLEMISC values given at registration.
  EXPECT_EQ(RegistryText(u"CLSID\\" + clsid + u"\\MiscStatus\\1"), u"131473");  // 0x20191
  EXPECT_EQ(RegistryText(u"Quorin.AXDROPropPage.1\\CLSID"), u"{C2D5E894-62D8-47F2-AD8A-11AA73521EDF}");
  EXPECT_NE(RegistryText(u"TypeLib\\{43ACA7B6-2EAA-4BB1-AFBC-58564F1754AA}\\1.0"), u"<missing>");
  CComQIPtr<ISpecifyPropertyPages> pages(host.unknown());
  ASSERT_TRUE(pages);
  CAUUID ids{};
  ASSERT_EQ(pages->GetPages(&ids), S_OK);
  ASSERT_EQ(ids.cElems, 1u);
  EXPECT_TRUE(IsEqualGUID(ids.pElems[0], CLSID_CoordReadoutPropPage));
  // The caller owns the array GetPages returns, and likewise the page title freed at the end.
  CoTaskMemFree(ids.pElems);
  // Creating the page by its class id shows that its registration works, not just that the control
  // names it.
  CComPtr<IPropertyPage> page;
  ASSERT_EQ(CoCreateInstance(CLSID_CoordReadoutPropPage, nullptr, CLSCTX_INPROC_SERVER, IID_IPropertyPage,
                             reinterpret_cast<void**>(&page.p)),
            S_OK);
  PROPPAGEINFO info{};
  ASSERT_EQ(page->GetPageInfo(&info), S_OK);
  EXPECT_EQ(std::u16string(info.pszTitle), u"General");
  CoTaskMemFree(info.pszTitle);
}

TEST_F(CoordReadout, PictureOfTheScanOfTheSphere) {
  // Replaces the fixed-metric engine chosen in SetUp, so that the picture has real glyphs. It is
  // done before the first numbers are drawn.
  ASSERT_TRUE(platform::gdi::SetFontEngine(platform::gdi::FontEngineKind::kFreeType));
  SetSeverityShown(true);
  const controls_test::SphereScan scan = controls_test::ScanOfTheSphere(controls_test::MiddleOfThePath());
  ASSERT_EQ(Update(MakeScanningCycle(scan)), S_OK);
  Pump();
  host.Snapshot("coordreadout_sphere");
  // Pale green with severity shown means that the scene's pose carries a status of severity 0.
  EXPECT_EQ(LabelBackground(0), RGB(196, 255, 196));
}

TEST_F(CoordReadout, ThePropertiesVerbShowsItsPageInThePropertyFrame) {
  platform::ui::testing::UiDriver driver;
  std::string caption;
  // As with the About box, the frame is modal: the handler has to be in place before DoVerb, which
  // returns once OK has been clicked.
  driver.OnModal([&](HWND frame) {
    caption = TextOf(frame);
    platform::ui::testing::Click(GetDlgItem(frame, IDOK));
  });
  CComQIPtr<IOleObject> object(host.unknown());
  ASSERT_EQ(object->DoVerb(OLEIVERB_PROPERTIES, nullptr, nullptr, 0, host.host(), nullptr), S_OK);
  EXPECT_EQ(caption, "Control Properties");
}
