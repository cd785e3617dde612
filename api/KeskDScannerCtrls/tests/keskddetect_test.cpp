// The measurement page's "Detect" with scanner service adjusters that fail or answer as each
// case says: the failing step's text with its result, the exposure cut and the laser power
// rounded into 1..100, the laser power detected only after the exposure was.
#include <gtest/gtest.h>

#include <string>

#include "framework/controls/testing/controlhost.h"
#include "platform/com/classfactory.h"
#include "platform/com/comobject.h"
#include "platform/com/objbase.h"
#include "platform/guid/guid.h"
#include "platform/registry/registry.h"
#include "platform/testing/stubs.h"
#include "platform/ui/commctrl.h"
#include "platform/ui/controls.h"
#include "platform/ui/testing/driver.h"
#include "scanserver/interfaces/scannerservice.h"

using controls_test::ControlHost;
using platform::ui::testing::Find;
using platform::ui::testing::TextOf;

namespace {

// What an adjuster answers: Run's result, then the result retrieval's result and value.
struct AdjusterScript {
  // The defaults matter for the case table: a row written {E_FAIL, S_OK, 0} sets the first three
  // members only, and {} sets none, so the two recording members below start at 0 and -1.
  HRESULT run = S_OK;
  HRESULT result = S_OK;
  double value = 0;
  int created = 0;
  // Holds -1 until Run is called, so an adjuster that was not run can be told from one run on
  // channel 0, which is the channel the test expects.
  LONG channel = -1;
};

// The class factory creates the adjusters, so the test has no object of its own to configure or
// ask. The scripts are therefore globals: the test writes the answers into them and reads the
// recordings back from them. Static storage is also what allows them to be template arguments
// below.
AdjusterScript g_exposure, g_power;

// An adjuster of interface I answering as its script says.
template <class I, AdjusterScript& script>
class ScriptedAdjuster : public CComObjectRootEx<CComSingleThreadModel>, public I {
 public:
  HRESULT FinalConstruct() {
    // Runs once for each object created, so the count shows whether detection got as far as
    // creating this adjuster at all.
    ++script.created;
    return S_OK;
  }
  HRESULT GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return stubs::Unexpected(__func__); }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
    return stubs::Unexpected(__func__);
  }
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return stubs::Unexpected(__func__);
  }
  HRESULT Run(LONG channel) override {
    // Recorded before the scripted result is returned, so the channel can be checked for a run
    // that fails too.
    script.channel = channel;
    return script.run;
  }

 protected:
  // The result retrieval: the script's value unless its result is a failure.
  static HRESULT Retrieve(double* value) {
    // A failing retrieval leaves the caller's variable as it was; the page must decide by the
    // result, not by the value.
    if (SUCCEEDED(script.result)) *value = script.value;
    return script.result;
  }
};

class ExposureAdjuster : public ScriptedAdjuster<DIAutoAdjusterExposureTime, g_exposure> {
 public:
  BEGIN_COM_MAP(ExposureAdjuster)
    COM_INTERFACE_ENTRY(DIAutoAdjusterExposureTime)
  END_COM_MAP()
  HRESULT GetOptimalExposureTime(LONG*) override { return stubs::Unexpected(__func__); }
  // The percentage is the scripted answer. The getter in LONG units goes to the stub, so a page
  // that switched to it would not get the script's value.
  HRESULT GetOptimalExposurePercentage(double* value) override { return Retrieve(value); }
};

class IntensityAdjuster : public ScriptedAdjuster<DIAutoAdjusterIntensity, g_power> {
 public:
  BEGIN_COM_MAP(IntensityAdjuster)
    COM_INTERFACE_ENTRY(DIAutoAdjusterIntensity)
  END_COM_MAP()
  HRESULT GetOptimalIntensity(LONG*) override { return stubs::Unexpected(__func__); }
  HRESULT GetOptimalLaserPowerPercentage(double* value) override { return Retrieve(value); }
};

// The two class ids differ in their last byte only, which is enough to keep the registry entries
// and the registered class objects apart.
constexpr CLSID kExposureClass = {0x5C0FFEE1, 0x1D2A, 0x4B3C, {0x9E, 0x01, 0x11, 0x22, 0x33, 0x44, 0x55, 0x01}};
constexpr CLSID kIntensityClass = {0x5C0FFEE1, 0x1D2A, 0x4B3C, {0x9E, 0x01, 0x11, 0x22, 0x33, 0x44, 0x55, 0x02}};

// The adjuster class served by this process under the scanner service's ProgID.
template <class T>
DWORD Serve(const char16_t* progId, const CLSID& clsid) {
  // A ProgID is resolved through the default value of its CLSID subkey, so writing that value
  // leads the lookup to the class registered further down.
  const std::u16string key = std::u16string(progId) + u"\\CLSID";
  const std::u16string text = platform::GuidToString<char16_t>(clsid);
  HKEY opened = nullptr;
  EXPECT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &opened, nullptr),
            ERROR_SUCCESS);
  // The null name selects the key's default value. REG_SZ data is sized in bytes with the
  // terminator included, hence the + 1 and the multiplication by the character size.
  RegSetValueExW(opened, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                 static_cast<DWORD>((text.size() + 1) * sizeof(char16_t)));
  RegCloseKey(opened);
  CComPtr<IUnknown> factory;
  EXPECT_EQ(CComClassFactory::Create(&platform::ThisModule(), &CComCreator<CComObject<T>>::CreateInstance,
                                     IID_IUnknown, reinterpret_cast<void**>(&factory.p)),
            S_OK);
  DWORD cookie = 0;
  // Multiple use keeps the class object available after the first creation. The cookie is the only
  // handle for revoking it, so the caller has to keep it.
  EXPECT_EQ(CoRegisterClassObject(clsid, factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie), S_OK);
  return cookie;
}

struct DetectCase {
  AdjusterScript exposure, power;
  const char* box;  // null: none
  const char* shownExposure;
  const char* shownPower;
  // False where the exposure step fails: detection stops there and the laser power adjuster must
  // not even be created.
  bool powerCreated;
};

// The values cover rounding and both limits: 42.7 shows 43, 99.9 shows 100, 49.5 shows 50, 0.0 is
// raised to 1, and 120.0 is cut to 100. In the rows where only the laser power fails, the exposure
// already found stays on the page (43 and 100) while the power keeps its initial 1.
const DetectCase kDetections[] = {
    {{E_FAIL, S_OK, 0}, {}, "Automatic detection of the exposure failed during execution. (0x80004005)", "1", "1",
     false},
    {{S_OK, E_UNEXPECTED, 0}, {}, "Automatic detection of exposure failed during result retrieval. (0x8000FFFF)", "1",
     "1", false},
    {{S_OK, S_OK, 42.7}, {E_INVALIDARG, S_OK, 0},
     "Automatic detection of the laser power failed during execution. (0x80070057)", "43", "1", true},
    {{S_OK, S_OK, 99.9}, {S_OK, E_NOTIMPL, 0},
     "Automatic detection of laser power failed during result retrieval. (0x80004001)", "100", "1", true},
    {{S_OK, S_OK, 0.0}, {S_OK, S_OK, 49.5}, nullptr, "1", "50", true},
    {{S_OK, S_OK, 120.0}, {S_OK, S_OK, 100.4}, nullptr, "100", "100", true},
};

class Detection : public testing::TestWithParam<DetectCase> {};

TEST_P(Detection, ShowsTheFailingStepOrTheDetectedValues) {
  const DetectCase& c = GetParam();
  // Copying the whole script also resets the creation count and channel left in the globals by the
  // previous case.
  g_exposure = c.exposure;
  g_power = c.power;
  ControlHost host(QUORIN_KESKD_CTRLS_LIBRARY, 620, 420);
  ASSERT_EQ(host.Create(u"KeskDScannerCtrls.MeasSettingsCtrl.1", {0, 0, 600, 400}), S_OK);
  const DWORD exposureCookie = Serve<ExposureAdjuster>(kAutoAdjusterRSWProgId, kExposureClass);
  const DWORD powerCookie = Serve<IntensityAdjuster>(kAutoAdjusterIntensityProgId, kIntensityClass);
  {
    platform::ui::testing::UiDriver driver;
    // Announced before the click, because the box opens while the click is being handled.
    if (c.box) driver.ExpectMessageBox(c.box, IDOK);
    const HWND page = GetWindow(host.control(), GW_CHILD);
    // A new page: laser power 1, exposure 1, automatic off. Its button is disabled without a
    // scanner, so the click is sent as the button would send it.
    EXPECT_EQ(TextOf(Find(page, 205)), "1");
    // WM_COMMAND carries the control id in the low word and the notification in the high word,
    // with the button's handle as the last argument. SendMessageW returns after the page has
    // handled it.
    SendMessageW(page, WM_COMMAND, MAKEWPARAM(207, BN_CLICKED), reinterpret_cast<LPARAM>(Find(page, 207)));
    platform::ui::testing::Pump();
    if (c.box) {
      // Fatal on a mismatch, since the next lines index the first box.
      ASSERT_EQ(driver.MessageBoxes().size(), 1u);
      EXPECT_EQ(driver.MessageBoxes()[0].text, c.box);
      EXPECT_EQ(driver.MessageBoxes()[0].type, static_cast<UINT>(MB_ICONERROR | MB_OK));
    }
    EXPECT_EQ(g_exposure.created, 1);
    EXPECT_EQ(g_exposure.channel, 0);
    EXPECT_EQ(g_power.created, c.powerCreated ? 1 : 0);
    // Checked only where the adjuster was created; otherwise the channel is still -1.
    if (c.powerCreated) EXPECT_EQ(g_power.channel, 0);
    EXPECT_EQ(TextOf(Find(page, 205)), c.shownExposure);
    EXPECT_EQ(TextOf(Find(page, 208)), c.shownPower);
    // The slider runs against the number, position = 101 - percentage: 43 stands at 58, 1 at 100
    // and 100 at 1. The laser power slider follows the same rule.
    EXPECT_EQ(SendMessageW(Find(page, 203), TBM_GETPOS, 0, 0), 101 - std::stoi(c.shownExposure)) << "inverted";
    EXPECT_EQ(SendMessageW(Find(page, 206), TBM_GETPOS, 0, 0), 101 - std::stoi(c.shownPower)) << "inverted";
  }
  // The registrations belong to the process, not to the test, so they are withdrawn before the
  // next case registers the same class ids again.
  CoRevokeClassObject(exposureCookie);
  CoRevokeClassObject(powerCookie);
}

INSTANTIATE_TEST_SUITE_P(Adjusters, Detection, testing::ValuesIn(kDetections));

}  // namespace
