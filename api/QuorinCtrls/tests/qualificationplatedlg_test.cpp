// The plate qualification wizard driven by a facet that records what the wizard asks of it
// and raises the events a facet raises: the initialisation, the control map, the blip rule,
// the virtual continue, the coverage polygons on the real preview control, and the end only on
// the facet's finish, always with the cancel result.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "api/QuorinCtrls/cimagectrl.h"
#include "api/QuorinCtrls/cqualificationplatedlg.h"
#include "api/QuorinCtrls/tests/support/platewizard.h"
#include "api/QuorinCtrls/tests/support/wizardpicture.h"
#include "api/interfaces/quorin2dscanpreviewctrl.h"
#include "framework/controls/c2dscanpreviewctrl.h"
#include "platform/com/classfactory.h"
#include "platform/oleaut/recordinfo.h"
#include "platform/oleaut/variant.h"
#include "platform/registry/registry.h"
#include "platform/ui/commctrl.h"
#include "platform/ui/gdi/font_engine.h"
#include "platform/ui/mfc/afxmodule.h"
#include "platform/ui/render.h"
#include "platform/ui/sound.h"
#include "platform/ui/testing/driver.h"
#include "platform/ui/window.h"

namespace {

using platform::ui::testing::Click;
using platform::ui::testing::Pump;
using platform::ui::testing::TextOf;
using platform::ui::testing::UiDriver;
using plate_test::Picture;
using plate_test::SamePixels;
using plate_test::Long;

// Adds 0 or 1 for each logged sound whose file is exactly the given name. The log is read and not
// emptied, so a count covers everything logged so far; a test that runs the wizard twice must
// expect the sum of both runs.
int Played(const char* file) {
  int count = 0;
  for (const auto& event : platform::ui::SoundLog()) count += event.file == file;
  return count;
}

// The polygons the preview holds, counted by deleting every id it knows.
int TakePolygons(HWND dialog) {
  // Counting is destructive: afterwards the preview holds none of the counted polygons, while the
  // wizard has not been told that they are gone. Tests use this on purpose, so a second call
  // without a new coverage update would give 0.
  C2DScanPreviewCtrl preview;
  preview.Attach(platform::olectl::FindTemplateSite(GetDlgItem(dialog, CQualificationPlateDlg::kPreview)));
  int count = 0;
  // Ids above 64 are not tried, so a test that draws often enough to pass that id would count too
  // few.
  for (LONG id = 0; id <= 64; ++id) {
    try {
      // The preview throws for an id it does not hold, which skips the increment; the empty
      // handler turns that into "not there" and the loop goes on.
      preview.DeletePolygon(id);
      ++count;
    } catch (const COleDispatchException&) {
    }
  }
  return count;
}

// The preview as the wizard's template makes it, with each SetPolygonPoints argument kept: a
// class object for the preview's class that wraps the real control and copies the points
// variant before it passes the call on.
class CPointsSpy : public IDispatch {
 public:
  // The spy takes its own references to the real control, while the vector is borrowed and must
  // outlive every spy that writes to it.
  explicit CPointsSpy(IUnknown* control, std::vector<VARIANT>* kept) : m_control(control), m_kept(kept) {
    control->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&m_dispatch.p));
  }
  // The spy answers for IUnknown and IDispatch itself, which brings automation calls through its
  // Invoke. Any other interface comes straight from the real control, with the reference counted
  // there, and calls made through it are not recorded.
  HRESULT QueryInterface(REFIID riid, void** object) override {
    if (riid == IID_IUnknown || riid == IID_IDispatch) {
      *object = static_cast<IDispatch*>(this);
      AddRef();
      return S_OK;
    }
    return m_control->QueryInterface(riid, object);
  }
  ULONG AddRef() override { return ++m_refs; }
  ULONG Release() override {
    // The result of the atomic decrement is kept in a local because m_refs may not be read once
    // the object has deleted itself.
    const ULONG left = --m_refs;
    if (left == 0) delete this;
    return left;
  }
  HRESULT GetTypeInfoCount(UINT* count) override { return m_dispatch->GetTypeInfoCount(count); }
  HRESULT GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) override {
    return m_dispatch->GetTypeInfo(index, lcid, info);
  }
  HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) override {
    return m_dispatch->GetIDsOfNames(riid, names, count, lcid, ids);
  }
  HRESULT Invoke(DISPID dispid, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                 EXCEPINFO* exception, UINT* argErr) override {
    // Automation passes arguments in reverse order, so with three of them index 1 is the middle
    // one whichever end is counted from. The count is checked first, so the index stays within the
    // array.
    if (dispid == DISPID_2DScanPreview_SetPolygonPoints && params->cArgs == 3) {
      VARIANT copy;
      VariantInit(&copy);
      // A deep copy is needed, since the caller may clear its variant as soon as the call returns.
      // The copy owns its array, and whoever reads the vector has to clear it.
      EXPECT_EQ(VariantCopy(&copy, &params->rgvarg[1]), S_OK);
      m_kept->push_back(copy);
    }
    // The call goes on with its arguments unchanged, so the real control still draws and the
    // wizard gets the real answer.
    return m_dispatch->Invoke(dispid, riid, lcid, flags, params, result, exception, argErr);
  }

 private:
  // Being private, the destructor keeps a spy off the stack and leaves Release as the way to
  // destroy it.
  virtual ~CPointsSpy() = default;
  // Starts at 1 for the code that creates the spy, which must give that reference up with Release.
  std::atomic<ULONG> m_refs{1};
  CComPtr<IUnknown> m_control;
  CComPtr<IDispatch> m_dispatch;
  std::vector<VARIANT>* m_kept;
};

// While an object of this class lives, creating the preview's class goes through it and gives a
// spy around a real control. It must therefore exist before the wizard builds its template, and
// the vector it is given must outlive it.
class CPointsSpyFactory : public IClassFactory {
 public:
  explicit CPointsSpyFactory(std::vector<VARIANT>* kept) : m_kept(kept) {
    // The real class object is fetched before this one is registered. In the other order the
    // lookup could return this very object, and CreateInstance would then call itself without end.
    EXPECT_EQ(CoGetClassObject(CLSID_CoM2DScanPreview, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                               reinterpret_cast<void**>(&m_real.p)),
              S_OK);
    EXPECT_EQ(CoRegisterClassObject(CLSID_CoM2DScanPreview, this, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                                    &m_cookie),
              S_OK);
  }
  // The factory is a local of the test, so its registration has to end before its storage does;
  // otherwise COM would keep a pointer to a dead object.
  ~CPointsSpyFactory() { CoRevokeClassObject(m_cookie); }
  HRESULT QueryInterface(REFIID riid, void** object) override {
    if (riid == IID_IUnknown || riid == IID_IClassFactory) {
      *object = static_cast<IClassFactory*>(this);
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  // Fixed counts, because the scope of the test decides the lifetime and no Release may delete the
  // object.
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** object) override {
    CComPtr<IUnknown> control;
    // The real factory is asked for plain IUnknown whatever the caller wants, since the caller's
    // interface is to be answered by the spy that wraps the result.
    const HRESULT hr = m_real->CreateInstance(outer, IID_IUnknown, reinterpret_cast<void**>(&control.p));
    if (FAILED(hr)) return hr;
    auto* spy = new CPointsSpy(control, m_kept);
    // The spy is born with one reference, the query adds the caller's, and the Release below drops
    // the first. If the query fails, or is answered by the real control for another interface,
    // that Release deletes the spy; recording therefore needs a creation through IUnknown or
    // IDispatch.
    const HRESULT answered = spy->QueryInterface(riid, object);
    spy->Release();
    return answered;
  }
  HRESULT LockServer(BOOL lock) override { return m_real->LockServer(lock); }

 private:
  CComPtr<IClassFactory> m_real;
  DWORD m_cookie = 0;
  std::vector<VARIANT>* m_kept;
};

// The tests share one pattern: the handler given to OnModal is set before DoModal, acts while the
// dialog runs, and must bring about the wizard's end, mostly by firing the facet's finish, or
// DoModal would not return. Tests of a failed start set no handler and expect a message box
// instead.
class QualificationPlateDlgTest : public plate_test::PlateWizardTest {};

TEST_F(QualificationPlateDlgTest, TheFacetDrivesTheWizardToItsFinish) {
  UiDriver driver;
  driver.OnModal([&](HWND dialog) {
    EXPECT_NE(facet->settings.find("PlateWidth"), std::string::npos) << facet->settings;
    // The wizard has already initialised the facet, exactly once, by the time the modal handler
    // runs.
    EXPECT_EQ(facet->calls, std::vector<std::string>{"Initialise(2)"});
    const HWND start = GetDlgItem(dialog, CQualificationPlateDlg::kStart);
    EXPECT_FALSE(IsWindowVisible(start)) << "every control hidden until the facet shows it";

    facet->Fire(DISPID_Plate_OnControlUpdate, {Long(QualificationControlStartButton), Long(QualificationControlStateEnabled)});
    VARIANT text;
    VariantInit(&text);
    text.vt = VT_BSTR;
    text.bstrVal = SysAllocString(u"Scan the first side of the plate.");
    // The variant is cleared right after Fire and before Pump, so the text that appears later must
    // come from a copy taken while the event was being raised.
    facet->Fire(DISPID_Plate_OnUserMessage, {text, Long(QualificationUserMessageTypeInstruction)});
    VariantClear(&text);
    // The old text still stands here, which shows that Fire merely queues the change; the dialog
    // takes it up when Pump runs its messages. Each check of a visible effect therefore needs a
    // Pump before it.
    EXPECT_EQ(TextOf(GetDlgItem(dialog, CQualificationPlateDlg::kUserMessage)), "User message") << "posted";
    Pump();
    EXPECT_TRUE(IsWindowVisible(start));
    EXPECT_TRUE(IsWindowEnabled(start));
    EXPECT_EQ(TextOf(GetDlgItem(dialog, CQualificationPlateDlg::kUserMessage)), "Scan the first side of the plate.");
    Click(start);
    EXPECT_EQ(facet->calls.back(), "Activated(0)");

    // Traced: 10 and 20 are rises and blip, the second 20 is no rise, 0 is silent but lowers the
    // mark, and 5 is then a rise again. That makes three.
    for (LONG percentage : {10, 20, 20, 0, 5}) facet->Fire(DISPID_Plate_OnStepProgress, {Long(percentage)});
    Pump();
    EXPECT_EQ(Played("SoundBlip.wav"), 3) << "on each rise, and again after a 0";

    // Two unit squares side by side, each given as four x, y corner pairs followed by a ninth
    // number.
    facet->cells = {{0, 0, 1, 0, 1, 1, 0, 1, 0.0f}, {1, 0, 2, 0, 2, 1, 1, 1, 0.5f}};
    // The update is raised twice for the same two cells. Without removal of the earlier drawing
    // the preview would hold four polygons, not two.
    facet->Fire(DISPID_Plate_OnFovCoverageUpdate, {});
    facet->Fire(DISPID_Plate_OnFovCoverageUpdate, {});
    Pump();
    EXPECT_EQ(TakePolygons(dialog), 2) << "one polygon per cell after two draws";
    // The count above deleted the polygons behind the wizard's back, so this redraw starts from
    // ids for which the preview throws. Two new polygons must still appear.
    facet->Fire(DISPID_Plate_OnFovCoverageUpdate, {});
    Pump();
    EXPECT_EQ(TakePolygons(dialog), 2) << "ids the preview no longer knows do not freeze the coverage";

    // No button is clicked here: enabling the continue control is enough for the wizard to report
    // it to the facet as 3 and play the success sound once.
    facet->Fire(DISPID_Plate_OnControlUpdate, {Long(QualificationControlContinueButton), Long(QualificationControlStateEnabled)});
    Pump();
    EXPECT_EQ(facet->calls.back(), "Activated(3)");
    EXPECT_EQ(Played("SoundSuccess.wav"), 1);
    std::string reason;
    // TakePolygons has just emptied the preview, so the snapshot shows it without coverage. Moving
    // this line above the count would change the picture.
    EXPECT_TRUE(platform::ui::SnapshotWindow(dialog, "platequalification_running", &reason)) << reason;

    // The finish is queued like the other events, so the Pump is what lets the dialog end.
    facet->Fire(DISPID_Plate_OnQualificationFinished, {});
    Pump();
  });
  CQualificationPlateDlg wizard(m_apiHeld, 200.0, nullptr);
  EXPECT_EQ(wizard.DoModal(), IDCANCEL);
  // After the finish the wizard still disables the facet, and that is the last call the facet
  // sees.
  EXPECT_EQ(facet->calls.back(), "Disable");
}

TEST_F(QualificationPlateDlgTest, EachHintShowsItsPictureAndTheWindowCarriesItsIcon) {
  // The hint map: hint n is PNG resource 249 + n, a 900 x 600 picture, each its own.
  std::vector<std::unique_ptr<CGdiPlusBitmapResource>> pictures;
  for (UINT id = 249; id <= 257; ++id) {
    pictures.push_back(std::make_unique<CGdiPlusBitmapResource>());
    // An assertion rather than an expectation, because the size checks below use the bitmap that
    // Load made.
    ASSERT_TRUE(pictures.back()->Load(id, _T("PNG"), AfxGetResourceHandle())) << id;
    EXPECT_EQ(static_cast<Gdiplus::Bitmap*>(*pictures.back())->GetWidth(), 900u) << id;
    EXPECT_EQ(static_cast<Gdiplus::Bitmap*>(*pictures.back())->GetHeight(), 600u) << id;
    // Compares the new picture with those loaded before it and leaves out itself, the last
    // element. Over the nine pictures this covers all 36 pairs.
    for (std::size_t other = 0; other + 1 < pictures.size(); ++other) {
      EXPECT_FALSE(SamePixels(*pictures.back(), *pictures[other])) << id << " is a picture of its own";
    }
  }
  UiDriver driver;
  driver.OnModal([&](HWND dialog) {
    const HICON icon = LoadIcon(AfxGetResourceHandle(), MAKEINTRESOURCE(CQualificationPlateDlg::kIcon));
    ASSERT_NE(icon, nullptr);
    // Comparing handles is enough, as LoadIcon returns the same shared handle each time for one
    // resource of a module.
    EXPECT_EQ(reinterpret_cast<HICON>(SendMessage(dialog, WM_GETICON, ICON_BIG, 0)), icon);
    EXPECT_EQ(reinterpret_cast<HICON>(SendMessage(dialog, WM_GETICON, ICON_SMALL, 0)), icon);
    const HWND picture = GetDlgItem(dialog, CQualificationPlateDlg::kPicture);
    EXPECT_EQ(Picture(dialog), nullptr) << "no picture before the first hint";
    EXPECT_FALSE(IsWindowVisible(picture));
    facet->Fire(DISPID_Plate_OnControlUpdate, {Long(QualificationControlUserHint), Long(QualificationControlStateEnabled)});
    Pump();
    EXPECT_TRUE(IsWindowVisible(picture));
    // The hint's value doubles as the index into the nine pictures loaded above, so hint 0 must
    // show resource 249 and hint 8 resource 257. A longer hint range would need more pictures in
    // that list.
    for (LONG hint = QualificationUserHintScanSide1; hint <= QualificationUserHintScanVerticalFast; ++hint) {
      facet->Fire(DISPID_Plate_OnUserHint, {Long(hint)});
      Pump();
      ASSERT_NE(Picture(dialog), nullptr) << hint;
      EXPECT_TRUE(SamePixels(Picture(dialog), *pictures[static_cast<std::size_t>(hint)])) << hint;
      std::string reason;
      EXPECT_TRUE(platform::ui::SnapshotWindow(dialog, "platequalification_hint" + std::to_string(hint), &reason))
          << reason;
    }
    // A hint the facet does not define leaves an empty picture: the background only.
    facet->Fire(DISPID_Plate_OnUserHint, {Long(QualificationUserHintScanVerticalFast + 1)});
    Pump();
    EXPECT_EQ(Picture(dialog), nullptr);
    // Hiding is checked after the picture was emptied, so visibility follows the control state and
    // not whether a bitmap is present.
    facet->Fire(DISPID_Plate_OnControlUpdate, {Long(QualificationControlUserHint), Long(QualificationControlStateHidden)});
    Pump();
    EXPECT_FALSE(IsWindowVisible(picture));
    facet->Fire(DISPID_Plate_OnQualificationFinished, {});
    Pump();
  });
  CQualificationPlateDlg wizard(m_apiHeld, 200.0, nullptr);
  EXPECT_EQ(wizard.DoModal(), IDCANCEL);
}

// A child's rectangle in the dialog's client coordinates.
RECT ClientRectOf(HWND dialog, UINT id) {
  RECT r{};
  GetWindowRect(GetDlgItem(dialog, id), &r);
  // A RECT is laid out as two points, hence the count of 2; the null source window means screen
  // coordinates, which is what GetWindowRect gives.
  MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

TEST_F(QualificationPlateDlgTest, TheMessageAndThePreviewFillWhatTheirHiddenNeighboursLeave) {
  UiDriver driver;
  driver.OnModal([&](HWND dialog) {
    using D = CQualificationPlateDlg;
    // The casts give the list a single element type, which a braced list in a range-for needs: the
    // ids come from the dialog class and from the IDCANCEL macro.
    for (UINT id : {UINT(D::kStart), UINT(D::kBack), UINT(D::kAccept), UINT(IDCANCEL), UINT(D::kRetry),
                    UINT(D::kPicture), UINT(D::kLinearCoverage), UINT(D::kStepProgress)}) {
      EXPECT_FALSE(IsWindowVisible(GetDlgItem(dialog, id))) << id << " hidden until the facet shows it";
    }
    EXPECT_TRUE(IsWindowVisible(GetDlgItem(dialog, D::kOverallProgress)));
    EXPECT_EQ(SendDlgItemMessage(dialog, D::kOverallProgress, PBM_GETPOS, 0, 0), 0);
    EXPECT_EQ(TextOf(GetDlgItem(dialog, D::kUserMessage)), "User message");
    EXPECT_EQ(TakePolygons(dialog), 0) << "an empty preview";

    RECT client{};
    GetClientRect(dialog, &client);
    // A hidden child still has a rectangle, so the places of the picture and the bar can be used
    // as the measure for their neighbours.
    RECT picture = ClientRectOf(dialog, D::kPicture), bar = ClientRectOf(dialog, D::kLinearCoverage);
    RECT message = ClientRectOf(dialog, D::kUserMessage), preview = ClientRectOf(dialog, D::kPreview);
    EXPECT_EQ(message.bottom, picture.bottom) << "the text runs down over the hidden picture";
    EXPECT_EQ(message.right, picture.right);
    EXPECT_EQ(preview.left, bar.left) << "the preview takes the hidden bar's place";
    EXPECT_EQ(preview.top, bar.top);
    EXPECT_EQ(preview.bottom, bar.bottom);
    EXPECT_EQ(preview.right, client.right - 4);

    // One neighbour is enabled and the other merely disabled. Both become visible, so both must
    // take their room back from the message and the preview.
    facet->Fire(DISPID_Plate_OnControlUpdate, {Long(QualificationControlUserHint), Long(QualificationControlStateEnabled)});
    facet->Fire(DISPID_Plate_OnControlUpdate,
                {Long(QualificationControlLinearCoverage), Long(QualificationControlStateDisabled)});
    Pump();
    // The rectangles are copies made before the layout changed and have to be read again.
    picture = ClientRectOf(dialog, D::kPicture);
    bar = ClientRectOf(dialog, D::kLinearCoverage);
    message = ClientRectOf(dialog, D::kUserMessage);
    preview = ClientRectOf(dialog, D::kPreview);
    EXPECT_TRUE(IsWindowVisible(GetDlgItem(dialog, D::kLinearCoverage))) << "a disabled control stays visible";
    // With the neighbours shown, a gap of 4 pixels separates message from picture and bar from
    // preview, the same 4 the preview keeps from the right edge in both layouts.
    EXPECT_EQ(message.bottom, picture.top - 4);
    EXPECT_EQ(preview.left, bar.right + 4);
    EXPECT_EQ(preview.right, client.right - 4);
    std::string reason;
    EXPECT_TRUE(platform::ui::SnapshotWindow(dialog, "platequalification_start", &reason)) << reason;
    facet->Fire(DISPID_Plate_OnQualificationFinished, {});
    Pump();
  });
  CQualificationPlateDlg wizard(m_apiHeld, 200.0, nullptr);
  EXPECT_EQ(wizard.DoModal(), IDCANCEL);
}

TEST_F(QualificationPlateDlgTest, OnlyTheFacetEndsTheWizardAndItsLastPercentageOutlivesIt) {
  UiDriver driver;
  driver.OnModal([&](HWND dialog) {
    // The cancel button starts hidden, so the facet has to enable it before it can be clicked.
    facet->Fire(DISPID_Plate_OnControlUpdate, {Long(QualificationControlCancelButton), Long(QualificationControlStateEnabled)});
    Pump();
    // Drops the start-up entry, so that the list below holds just what the three attempts to close
    // produce.
    facet->calls.clear();
    // Button, Escape key and the system menu's close all take the same way: each tells the facet 4
    // and leaves the window open, since ending is the facet's decision.
    Click(GetDlgItem(dialog, IDCANCEL));
    platform::ui::testing::Key(VK_ESCAPE, false, GetDlgItem(dialog, IDCANCEL));
    SendMessage(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
    Pump();
    EXPECT_EQ(facet->calls, (std::vector<std::string>{"Activated(4)", "Activated(4)", "Activated(4)"}));
    EXPECT_TRUE(IsWindowVisible(dialog)) << "none of them closes the window";

    // The total is 65546, and 65546 - 65536 = 10 is the upper limit the bar reports. The position
    // 3 lies inside that range and arrives unchanged.
    facet->Fire(DISPID_Plate_OnGlobalProgress, {Long(3), Long(65536 + 10)});
    Pump();
    PBRANGE range{};
    SendDlgItemMessage(dialog, CQualificationPlateDlg::kOverallProgress, PBM_GETRANGE, FALSE,
                       reinterpret_cast<LPARAM>(&range));
    EXPECT_EQ(range.iHigh, 10) << "total steps modulo 65536";
    EXPECT_EQ(SendDlgItemMessage(dialog, CQualificationPlateDlg::kOverallProgress, PBM_GETPOS, 0, 0), 3);

    // Traced: 10 and 20 blip, the repeated 20, the lower 15 and the 0 are silent, 5 blips as a
    // rise from 0, and 30 blips. That is four, and 30 is left as the mark for the second run
    // below.
    for (LONG percentage : {10, 20, 20, 15, 0, 5, 30}) facet->Fire(DISPID_Plate_OnStepProgress, {Long(percentage)});
    Pump();
    EXPECT_EQ(Played("SoundBlip.wav"), 4) << "at 10, 20, 5 and 30";
    EXPECT_EQ(SendDlgItemMessage(dialog, CQualificationPlateDlg::kStepProgress, PBM_GETPOS, 0, 0), 30);

    // Eleven cells do not fit the wizard's buffer: the two drawn before stay.
    facet->cells = {{0, 0, 1, 0, 1, 1, 0, 1, 0.0f}, {1, 0, 2, 0, 2, 1, 1, 1, 0.5f}};
    facet->Fire(DISPID_Plate_OnFovCoverageUpdate, {});
    Pump();
    facet->cells.assign(11, QualificationFovCoverageCell{0, 0, 1, 0, 1, 1, 0, 1, 1.0f});
    // The two polygons from the update before must survive this one: a result of 0 would mean that
    // the old drawing was removed before the new cells were known to fit.
    facet->Fire(DISPID_Plate_OnFovCoverageUpdate, {});
    Pump();
    EXPECT_EQ(TakePolygons(dialog), 2);

    // Neither state may trigger the virtual continue, so the call list keeps its three cancel
    // entries and the success sound stays unplayed.
    for (QualificationControlState state : {QualificationControlStateHidden, QualificationControlStateDisabled}) {
      facet->Fire(DISPID_Plate_OnControlUpdate, {Long(QualificationControlContinueButton), Long(state)});
    }
    Pump();
    EXPECT_EQ(facet->calls.size(), 3u) << "only an enabled continue goes on";
    EXPECT_EQ(Played("SoundSuccess.wav"), 0);
    facet->Fire(DISPID_Plate_OnQualificationFinished, {});
    Pump();
  });
  {
    // The inner scope destroys the first wizard before the second is built, so the mark of 30
    // cannot be carried over by the object itself.
    CQualificationPlateDlg wizard(m_apiHeld, 200.0, nullptr);
    EXPECT_EQ(wizard.DoModal(), IDCANCEL);
  }
  driver.OnModal([&](HWND) {
    // 20 would be a rise for a fresh wizard but lies below the 30 left by the first run, so the
    // count stays at 4. With 31 the mark is passed and the count becomes 5.
    facet->Fire(DISPID_Plate_OnStepProgress, {Long(20)});
    Pump();
    EXPECT_EQ(Played("SoundBlip.wav"), 4) << "below the last run's 30";
    facet->Fire(DISPID_Plate_OnStepProgress, {Long(31)});
    Pump();
    EXPECT_EQ(Played("SoundBlip.wav"), 5);
    facet->Fire(DISPID_Plate_OnQualificationFinished, {});
    Pump();
  });
  CQualificationPlateDlg second(m_apiHeld, 200.0, nullptr);
  EXPECT_EQ(second.DoModal(), IDCANCEL);
}

TEST_F(QualificationPlateDlgTest, WithTheSoundSwitchedOffNothingIsPlayed) {
  HKEY key = nullptr;
  // The sounds key is written in the 32-bit registry view and before the wizard is made. The
  // deletion at the end has to name the same view, or the settings would stay for later tests.
  ASSERT_EQ(platform::registry::RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Quorin\\API\\Sounds", 0, nullptr,
                                                0, KEY_ALL_ACCESS | KEY_WOW64_32KEY, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  const DWORD off = 0;
  RegSetValueExW(key, u"QualificationSound", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&off), sizeof(off));
  // A sound file is configured as well, so the test shows that the switch wins over a path that is
  // set.
  const std::u16string other = u"Other.wav";
  // The size is in bytes and includes the terminator: nine characters and one null, two bytes
  // each, make 20.
  RegSetValueExW(key, u"SoundBlip", 0, REG_SZ, reinterpret_cast<const BYTE*>(other.c_str()),
                 static_cast<DWORD>((other.size() + 1) * sizeof(char16_t)));
  RegCloseKey(key);
  UiDriver driver;
  driver.OnModal([&](HWND) {
    // This event and the next would each play a sound if the switch were on: a blip for the rise
    // and the success sound for the continue.
    facet->Fire(DISPID_Plate_OnStepProgress, {Long(50)});
    facet->Fire(DISPID_Plate_OnControlUpdate, {Long(QualificationControlContinueButton), Long(QualificationControlStateEnabled)});
    Pump();
    // Switching the sound off must not switch off the continue itself; the facet still gets its
    // call.
    EXPECT_EQ(facet->calls.back(), "Activated(3)");
    facet->Fire(DISPID_Plate_OnQualificationFinished, {});
    Pump();
  });
  {
    CQualificationPlateDlg wizard(m_apiHeld, 200.0, nullptr);
    EXPECT_EQ(wizard.DoModal(), IDCANCEL);
  }
  // Read after the wizard is destroyed, so anything its destructor did with sounds would show here
  // too.
  EXPECT_TRUE(platform::ui::SoundLog().empty()) << "no open, play or close";
  platform::registry::RegDeleteTreeW(HKEY_LOCAL_MACHINE, u"Software\\Quorin\\API\\Sounds", KEY_WOW64_32KEY);
}

TEST_F(QualificationPlateDlgTest, ASoundPathIsPlayedAsAPathWhateverItHolds) {
  HKEY key = nullptr;
  ASSERT_EQ(platform::registry::RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Quorin\\API\\Sounds", 0, nullptr,
                                                0, KEY_ALL_ACCESS | KEY_WOW64_32KEY, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  // The quotation mark would end a quoted file name early if the path were pasted into a command
  // string, and the words after it would then be read as options. The path must reach the player
  // whole.
  const std::u16string path = u"C:\\Sounds\\blip\" alias soundSuccess type waveaudio.wav";
  RegSetValueExW(key, u"SoundBlip", 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                 static_cast<DWORD>((path.size() + 1) * sizeof(char16_t)));
  RegCloseKey(key);
  UiDriver driver;
  driver.OnModal([&](HWND) {
    facet->Fire(DISPID_Plate_OnStepProgress, {Long(40)});
    Pump();
    facet->Fire(DISPID_Plate_OnQualificationFinished, {});
    Pump();
  });
  {
    CQualificationPlateDlg wizard(m_apiHeld, 200.0, nullptr);
    EXPECT_EQ(wizard.DoModal(), IDCANCEL);
  }
  // The whole log is compared rather than a count for one name, so an additional event or a
  // shortened file name fails the test.
  std::vector<std::string> files;
  for (const auto& event : platform::ui::SoundLog()) files.push_back(event.file);
  EXPECT_EQ(files, std::vector<std::string>{platform::Utf16ToUtf8(path)}) << "one sound, the whole text its file";
  platform::registry::RegDeleteTreeW(HKEY_LOCAL_MACHINE, u"Software\\Quorin\\API\\Sounds", KEY_WOW64_32KEY);
}

TEST_F(QualificationPlateDlgTest, AFacetThatCannotBeMadeEndsTheWizardBeforeItShows) {
  struct Case {
    HRESULT creation;
    const char* text;
  };
  // E_FAIL is expected to show the API's own message, E_OUTOFMEMORY the general COM text. The
  // second string stops at the opening bracket, so what follows it is not checked here.
  for (const Case& c : {Case{E_FAIL, "The scanner lost the plate."}, Case{E_OUTOFMEMORY, "A COM error occurred ("}}) {
    api->creation = c.creation;
    // A new driver for each case starts with an empty list of message boxes, which is what lets
    // each round expect exactly one.
    UiDriver driver;
    driver.ExpectMessageBox(c.text, IDOK);
    CQualificationPlateDlg wizard(m_apiHeld, 200.0, nullptr);
    EXPECT_EQ(wizard.DoModal(), IDCANCEL) << c.text << ": ended before it shows, with no modal loop";
    ASSERT_EQ(driver.MessageBoxes().size(), 1u);
    EXPECT_EQ(driver.MessageBoxes()[0].caption, "Hardware Configuration");
    EXPECT_TRUE(facet->calls.empty()) << "no facet was initialised";
  }
}

TEST_F(QualificationPlateDlgTest, ARefusedSubscriptionShowsTheCodeTheApiReturned) {
  // The refusal is set before the wizard is made. The box must join the wizard's own sentence with
  // the system's text for this code, and the exact comparison below covers both parts.
  api->adviseResult = E_OUTOFMEMORY;
  const std::string text =
      "Unable to subscribe to the API events. This indicates an error in the installation. "
      "Not enough memory resources are available to complete this operation.";
  UiDriver driver;
  driver.ExpectMessageBox(text, IDOK);
  CQualificationPlateDlg wizard(m_apiHeld, 200.0, nullptr);
  EXPECT_EQ(wizard.DoModal(), IDCANCEL);
  ASSERT_EQ(driver.MessageBoxes().size(), 1u);
  EXPECT_EQ(driver.MessageBoxes()[0].text, text);
  // An empty call list means that the wizard gives up on the subscription before it initialises a
  // facet.
  EXPECT_TRUE(facet->calls.empty()) << "no facet was made";
}

TEST_F(QualificationPlateDlgTest, TheWizardShowsMaximisedWithAMaximiseBoxOnly) {
  UiDriver driver;
  driver.OnModal([&](HWND dialog) {
    const LONG style = GetWindowLongW(dialog, GWL_STYLE);
    EXPECT_TRUE(style & WS_MAXIMIZE) << "still maximised in the modal loop";
    EXPECT_TRUE(style & WS_MAXIMIZEBOX);
    EXPECT_FALSE(style & WS_MINIMIZEBOX);
    EXPECT_TRUE(style & WS_THICKFRAME);
    EXPECT_TRUE(style & WS_SYSMENU);
    RECT work{}, window{};
    // The work area leaves out the space taken by the taskbar. Width and height are compared, not
    // the position.
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    GetWindowRect(dialog, &window);
    EXPECT_EQ(window.right - window.left, work.right - work.left);
    EXPECT_EQ(window.bottom - window.top, work.bottom - work.top);
    facet->Fire(DISPID_Plate_OnQualificationFinished, {});
    Pump();
  });
  CQualificationPlateDlg wizard(m_apiHeld, 200.0, nullptr);
  EXPECT_EQ(wizard.DoModal(), IDCANCEL);
}

TEST_F(QualificationPlateDlgTest, WithoutThePointRecordTheWizardEndsBeforeItShows) {
  const std::string text =
      "A required data type was not found in the type library: this indicates an error in the installation. ";
  const struct {
    const char* key;  // deleted below the library's key
    const char* system;
  } cases[] = {{"", "Library not registered."},
               {"\\1.0\\Record\\{D77696EE-23E8-41A7-A5F8-B6223D2DA62A}", "Element not found."}};
  for (const auto& c : cases) {
    // Registered anew in each round, because the round before deleted part or all of the library's
    // key. The first case removes the library, the second just the record below it, and the two
    // differ in the system text that ends the message.
    ASSERT_TRUE(quorinctrls_test::RegisterApiTypeLibrary());
    const std::u16string key = std::u16string(quorinctrls_test::kApiTypeLibraryKey) + platform::Utf8ToUtf16(c.key);
    ASSERT_EQ(RegDeleteTreeW(HKEY_CLASSES_ROOT, key.c_str()), ERROR_SUCCESS) << c.key;
    UiDriver driver;
    driver.ExpectMessageBox(text + c.system, IDOK);
    CQualificationPlateDlg wizard(m_apiHeld, 200.0, nullptr);
    EXPECT_EQ(wizard.DoModal(), IDCANCEL) << c.system << ": ended before it shows, with no modal loop";
    ASSERT_EQ(driver.MessageBoxes().size(), 1u) << c.system;
    EXPECT_EQ(driver.MessageBoxes()[0].text, text + c.system);
    EXPECT_EQ(driver.MessageBoxes()[0].caption, "Hardware Configuration");
    EXPECT_TRUE(facet->calls.empty()) << "no facet was made or initialised";
    // The settings are empty as well, so the missing record is noticed before the facet receives
    // anything at all.
    EXPECT_TRUE(facet->settings.empty());
  }
}

TEST_F(QualificationPlateDlgTest, ThePreviewReceivesEachCellAsFourPointRecords) {
  // The order of these locals matters: they are destroyed in reverse, so the wizard goes first,
  // then the factory with its registration, and the vector they write to last.
  std::vector<VARIANT> kept;
  CPointsSpyFactory spy(&kept);
  UiDriver driver;
  driver.OnModal([&](HWND) {
    // The coordinates have exact binary forms, so the floats given here equal the doubles compared
    // below without a tolerance. The second cell adds negative values.
    facet->cells = {{0.5f, 1.25f, 2.0f, 1.25f, 2.0f, 3.5f, 0.5f, 3.5f, 1.0f}, {-4, -3, -2, -3, -2, -1, -4, -1, 0.0f}};
    facet->Fire(DISPID_Plate_OnFovCoverageUpdate, {});
    Pump();
    facet->Fire(DISPID_Plate_OnQualificationFinished, {});
    Pump();
  });
  CQualificationPlateDlg wizard(m_apiHeld, 200.0, nullptr);
  EXPECT_EQ(wizard.DoModal(), IDCANCEL);
  const double corners[2][8] = {{0.5, 1.25, 2.0, 1.25, 2.0, 3.5, 0.5, 3.5}, {-4, -3, -2, -3, -2, -1, -4, -1}};
  // The same record identifier whose registry key the test before this one deletes.
  const GUID position2D = {0xD77696EE, 0x23E8, 0x41A7, {0xA5, 0xF8, 0xB6, 0x22, 0x3D, 0x2D, 0xA6, 0x2A}};
  ASSERT_EQ(kept.size(), 2u);
  for (std::size_t i = 0; i < kept.size(); ++i) {
    // A reference, so that the VariantClear at the end of the loop releases the kept copy itself.
    VARIANT& points = kept[i];
    EXPECT_EQ(points.vt, VT_ARRAY | VT_RECORD);
    ASSERT_NE(points.parray, nullptr);
    EXPECT_EQ(SafeArrayGetDim(points.parray), 1u);
    // One record is two doubles of 8 bytes, so four records fill 64 bytes, which are the eight
    // doubles read from the array's data below.
    EXPECT_EQ(SafeArrayGetElemsize(points.parray), 16u);
    // Starting at -1 makes a failed bound query visible, as neither expected bound is -1.
    LONG lower = -1, upper = -1;
    SafeArrayGetLBound(points.parray, 1, &lower);
    SafeArrayGetUBound(points.parray, 1, &upper);
    EXPECT_EQ(lower, 0);
    EXPECT_EQ(upper, 3);
    CComPtr<IRecordInfo> record;
    ASSERT_EQ(SafeArrayGetRecordInfo(points.parray, &record), S_OK);
    GUID guid{};
    record->GetGuid(&guid);
    EXPECT_EQ(guid, position2D);
    const auto* values = static_cast<const double*>(points.parray->pvData);
    EXPECT_EQ(std::vector<double>(values, values + 8), std::vector<double>(corners[i], corners[i] + 8)) << i;
    // The spy's copies belong to this test; clearing frees each array and its records.
    EXPECT_EQ(VariantClear(&points), S_OK);
  }
}

TEST_F(QualificationPlateDlgTest, ARefusedButtonOffersRetryWhichInitialisesTheFacetAgain) {
  UiDriver driver;
  // The boxes are answered in the order in which they are expected: Retry for the first click,
  // Cancel for the second.
  driver.ExpectMessageBox("The scanner lost the plate.", IDRETRY);
  driver.ExpectMessageBox("The scanner lost the plate.", IDCANCEL);
  driver.OnModal([&](HWND dialog) {
    facet->Fire(DISPID_Plate_OnControlUpdate, {Long(QualificationControlRetryButton), Long(QualificationControlStateEnabled)});
    Pump();
    // The failure stays switched on, so a retry initialises the facet again but the next click
    // fails as well.
    facet->activationFails = true;
    Click(GetDlgItem(dialog, CQualificationPlateDlg::kRetry));
    EXPECT_EQ(facet->calls, (std::vector<std::string>{"Initialise(2)", "Activated(5)", "Initialise(2)"}));
    // This click fails like the first, but its box is answered with Cancel, which ends the wizard.
    // That is why this handler fires no finish.
    Click(GetDlgItem(dialog, CQualificationPlateDlg::kRetry));
  });
  CQualificationPlateDlg wizard(m_apiHeld, 200.0, nullptr);
  EXPECT_EQ(wizard.DoModal(), IDCANCEL) << "Cancel in the error box ends it";
  EXPECT_EQ(facet->calls.back(), "Activated(5)") << "ended without disabling the facet";
}

TEST_F(QualificationPlateDlgTest, ASpontaneousErrorOfTheApiEndsTheWizardAtOnce) {
  UiDriver driver;
  driver.OnModal([&](HWND) {
    VARIANT error;
    VariantInit(&error);
    error.vt = VT_UNKNOWN;
    // The event comes from the API and not from the facet, and no finish follows it, so DoModal
    // returns because of this event alone. The single entry in the call list shows that the facet
    // is not even disabled.
    api->FireDispatch(DISPID_QuorinApi_OnSpontaneousError, {error});
    Pump();
  });
  CQualificationPlateDlg wizard(m_apiHeld, 200.0, nullptr);
  EXPECT_EQ(wizard.DoModal(), IDCANCEL);
  EXPECT_EQ(facet->calls, std::vector<std::string>{"Initialise(2)"}) << "no box, no Cancel sent to the facet";
  EXPECT_TRUE(driver.MessageBoxes().empty());
}

}  // namespace
