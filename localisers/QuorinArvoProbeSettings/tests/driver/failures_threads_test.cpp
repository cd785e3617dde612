// Purpose: the failures a driver can report that the simulated arm does not make, through a
// probe manager double in place of the driver's: each failing call's text in the dialog's error
// box ("Unknown error occurred" when the driver gave none), the dialog's own texts for a database
// that does not read and for missing defaults, a refused preparation of the qualification (the
// component let go), and the lock given back after every failure.
#include <map>

#include "api/interfaces/quorinzeq.h"
#include "framework/core/tests/support/comclass.h"
#include "localisers/QuorinArvoProbeSettings/tests/support/probecontrolfixture.h"
#include "platform/testing/stubs.h"

namespace {

using namespace probeui_test;

// A probe manager whose database is a text the test sets and whose named calls fail, with the
// error text the test gives (empty: none). Calls that need the lock fail without it.
class FakeManager final : public IArvoProbeManager {
 public:
  HRESULT QueryInterface(REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    if (riid != IID_IUnknown && riid != IID_IArvoProbeManager) {
      *object = nullptr;
      return E_NOINTERFACE;
    }
    *object = static_cast<IArvoProbeManager*>(this);
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override { return --refs; }  // lives in the test

  // Leaves the component untouched: the double only decides whether the preparation succeeds.
  HRESULT PrepareProbeForCalibration(LONG, IUnknown*, BSTR* error) override { return Call("Prepare", error); }
  HRESULT RestoreProbeFromCalibration(BSTR* error) override { return Call("Restore", error); }
  HRESULT GetProbeDB(BSTR* db, BSTR* error) override {
    const HRESULT hr = Call("GetProbeDB", error);
    // Each call allocates a new string, which the caller has to free, as usual for a COM out
    // parameter.
    if (SUCCEEDED(hr)) *db = SysAllocString(database.c_str());
    return hr;
  }
  HRESULT UpdateDB(BSTR db, BSTR* error) override {
    const HRESULT hr = Call("UpdateDB", error);
    // A successful write becomes the text the next GetProbeDB returns; a failed one leaves the
    // database as it was.
    if (SUCCEEDED(hr)) database = db;
    return hr;
  }
  // Strict about pairing: taking a held lock and giving back a free one both fail with
  // E_UNEXPECTED, so an unbalanced bracket does not pass unnoticed. Giving back never goes through
  // Call and thus cannot be made to fail by a test. A refused lock leaves locked false.
  HRESULT LockProbeDB(VARIANT_BOOL lock, BSTR* error) override {
    if (lock == 0) {
      if (!locked) return E_UNEXPECTED;
      locked = false;
      return S_OK;
    }
    if (locked) return E_UNEXPECTED;
    const HRESULT hr = Call("Lock", error);
    locked = SUCCEEDED(hr);
    return hr;
  }
  // The interface has no error text for this call, so the dialog must supply its own when it
  // fails.
  HRESULT GetProbeDefaults(BSTR* probe) override {
    const HRESULT hr = Call("GetProbeDefaults", nullptr);
    if (SUCCEEDED(hr)) *probe = SysAllocString(u"<MFilerTaggedXml><ProbeInfo/></MFilerTaggedXml>");
    return hr;
  }
  // Not expected in these tests, as the double reports that auto-detection is unsupported and the
  // dialog disables the button for it.
  HRESULT SetProbeAutodetection(VARIANT_BOOL) override { return stubs::Unexpected(__func__); }
  HRESULT GetProbeAutodetection(VARIANT_BOOL*) override { return stubs::Unexpected(__func__); }
  HRESULT IsProbeAutodetectionSupported(VARIANT_BOOL* supported) override {
    *supported = VARIANT_FALSE;
    return locked ? S_OK : E_UNEXPECTED;
  }
  // Zero for both numbers means that no tip is reported. Unlike the calls on the database, this
  // one does not ask for the lock.
  HRESULT GetAutodetectedProbe(USHORT* serial, USHORT* type, BSTR*) override {
    *serial = 0;
    *type = 0;
    return S_OK;
  }

  std::u16string database;
  // An entry makes the named call return E_FAIL. With "UpdateDB" mapped to an empty text, for
  // example, the error string stays unset and the dialog has to fall back on "Unknown error
  // occurred".
  std::map<std::string, std::u16string> failing;  // call, its error text
  bool locked = false;
  std::atomic<ULONG> refs{0};

 private:
  // The lock is checked before the planned failures: a call outside a bracket gives E_UNEXPECTED
  // without the planned text, so the expected message would not appear. "Lock" is exempt because
  // it is the call that opens the bracket.
  HRESULT Call(const std::string& name, BSTR* error) {
    if (name != "Lock" && !locked) return E_UNEXPECTED;
    const auto it = failing.find(name);
    if (it == failing.end()) return S_OK;
    if (error && !it->second.empty()) *error = SysAllocString(it->second.c_str());
    return E_FAIL;
  }
};

// {8E4A2D11-6F0B-4C3A-B5D2-19E7C04A6B58}
constexpr CLSID kIdleZeqClsid = {0x8e4a2d11, 0x6f0b, 0x4c3a, {0xb5, 0xd2, 0x19, 0xe7, 0xc0, 0x4a, 0x6b, 0x58}};

// A qualification component that is never run: it counts its terminations.
class IdleZeq final : public IQuorinZeq {
 public:
  HRESULT QueryInterface(REFIID riid, void** object) override {
    if (riid != IID_IUnknown && riid != IID_IQuorinZeq) {
      *object = nullptr;
      return E_NOINTERFACE;
    }
    *object = static_cast<IQuorinZeq*>(this);
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override { return --refs; }
  HRESULT Zeq_Initialize(BSTR, BSTR) override { return S_OK; }
  HRESULT Zeq_Terminate() override {
    ++terminated;
    return S_OK;
  }
  HRESULT Zeq_IsInitialized(LONG* initialized) override {
    *initialized = 0;
    return S_OK;
  }
  HRESULT Zeq_SetProbeInfo(const ZeqProbeInfo*) override { return S_OK; }
  HRESULT Zeq_OnPosInfo(const ZeqPosInfo*) override { return S_OK; }
  HRESULT Zeq_DoCalibration(LONG) override {
    ++runs;
    return S_OK;
  }
  HRESULT Zeq_GetResults(ZeqResults* results) override {
    *results = ZeqResults{};
    return S_OK;
  }
  std::atomic<ULONG> refs{0};
  int terminated = 0;
  int runs = 0;
};

// Puts the FakeManager in the place of the driver's probe manager. Its database begins as the XML
// of a single valid probe, so attaching succeeds and failures come only from what a test sets
// later.
class DriverFailures : public ProbeControlTest {
 protected:
  void SetUp() override {
    ProbeControlTest::SetUp();
    MString text;
    ASSERT_TRUE(OneProbe().SaveToXml(text));
    manager.database = std::u16string(text, static_cast<std::size_t>(text.GetLength()));
  }
  void AttachFake() {
    CComBSTR error;
    ASSERT_EQ(control->AttachProbeManager(&manager, &error), S_OK);
  }
  FakeManager manager;
};

TEST_F(DriverFailures, EachFailureShowsItsTextAndTheLockIsGivenBack) {
  Show();
  AttachFake();
  ASSERT_EQ(Rows(list), 1);
  EXPECT_FALSE(IsWindowEnabled(ui::Find(dialog, kAutodetect))) << "the driver does not detect tips";
  EXPECT_TRUE(IsWindowEnabled(ui::Find(dialog, kSetActive)));
  struct Case {
    const char* call;
    const char16_t* driverText;
    int button;
    const char* shown;
  };
  // The failures follow a change through its bracket: taking the lock, reading, writing. An empty
  // driver text stands for a driver that gave none. The defaults are needed only for a new probe,
  // hence the other button.
  const Case cases[] = {
      {"Lock", u"Arm busy", kSetActive, "Arm busy"},
      {"Lock", u"", kSetActive, "Unknown error occurred"},
      {"GetProbeDB", u"Cannot read", kSetActive, "Cannot read"},
      {"UpdateDB", u"Cannot write", kSetActive, "Cannot write"},
      {"UpdateDB", u"", kSetActive, "Unknown error occurred"},
      {"GetProbeDefaults", u"", kNew, "Error retrieving probe defaults"},
  };
  for (const Case& c : cases) {
    // Replaces the whole map, so exactly one call fails in each case.
    manager.failing = {{c.call, c.driverText}};
    // Selected anew on each turn, since the display is refreshed after a change even when that
    // change failed.
    ClickRow(list, 0);
    uiDriver.ExpectMessageBox(c.shown, IDOK);
    ui::Click(ui::Find(dialog, c.button));
    EXPECT_EQ(uiDriver.MessageBoxes().back().type, static_cast<UINT>(MB_ICONERROR)) << c.call;
    EXPECT_EQ(uiDriver.MessageBoxes().back().caption, "Probe settings") << c.call;
    // For every case past the lock itself, this shows that the bracket is closed on the error path
    // too.
    EXPECT_FALSE(manager.locked) << c.call;
  }
  manager.failing.clear();
  // Here the driver's call succeeds and only its text is no probe database, so the dialog must
  // notice that itself and use its own message.
  manager.database = u"<NotAProbeDatabase/>";
  ClickRow(list, 0);
  uiDriver.ExpectMessageBox("Failed to read probe settings", IDOK);
  ui::Click(ui::Find(dialog, kSetActive));
  EXPECT_EQ(Rows(list), 1) << "the copy stays as it was";
  EXPECT_FALSE(manager.locked);
}

// Covers the two driver calls around a run. First the preparation fails and nothing is run; then
// the run takes place and restoring the probe fails. Either way the caller gets E_FAIL, the
// component is terminated and the lock is free.
TEST_F(DriverFailures, ARefusedPreparationLetsTheComponentGo) {
  IdleZeq zeq;
  // Declared after zeq, which its factory captures by reference, so it is unregistered before that
  // object goes.
  comtestsupport::ClassRegistration serving(
      kIdleZeqClsid, [&zeq](REFIID riid, void** object) { return zeq.QueryInterface(riid, object); },
      kCoQuorinZeqProgId);
  Show();
  AttachFake();
  manager.failing = {{"Prepare", u"The arm cannot run a probe calibration."}};
  uiDriver.ExpectMessageBox("The arm cannot run a probe calibration.", IDOK);
  EXPECT_EQ(control->CalibrateProbe(ProbeId(kProbeHard, kMountedSerial)), E_FAIL);
  EXPECT_EQ(zeq.runs, 0);
  EXPECT_EQ(zeq.terminated, 1);
  EXPECT_FALSE(manager.locked);

  // Replacing the map lets the preparation succeed this time. The counters go on from the first
  // part: one run in all, but two terminations.
  manager.failing = {{"Restore", u"Restore failed"}};
  uiDriver.ExpectMessageBox("Restore failed", IDOK);
  EXPECT_EQ(control->CalibrateProbe(ProbeId(kProbeHard, kMountedSerial)), E_FAIL);
  EXPECT_EQ(zeq.runs, 1);
  EXPECT_EQ(zeq.terminated, 2);
  EXPECT_FALSE(manager.locked);
  CComBSTR error;
  EXPECT_EQ(control->DetachProbeManager(&error), S_OK);
  // The count began at 0 and the test holds no reference of its own, so 0 means that the control
  // has released each one it took.
  EXPECT_EQ(manager.refs.load(), 0u) << "released on detach";
}

}  // namespace
