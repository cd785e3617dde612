// The plate qualification wizard driven by a facet that records what the wizard asks of it
// and raises the events a facet raises: the initialisation, the control map, the blip rule,
// the virtual continue, the coverage polygons on the real preview control, and the end only on
// the facet's finish, always with the cancel result.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "api/QuorinCtrls/cimagectrl.h"
#include "api/QuorinCtrls/cqualificationplatedlg.h"
#include "api/QuorinCtrls/tests/support/platewizard.h"
#include "api/QuorinCtrls/tests/support/wizardpicture.h"
#include "api/interfaces/quorin2dscanpreviewctrl.h"
#include "framework/controls/c2dscanpreviewctrl.h"
#include "platform/oleaut/variant.h"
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

int Played(const char* file) {
  int count = 0;
  for (const auto& event : platform::ui::SoundLog()) count += event.file == file;
  return count;
}

// The polygons the preview holds, counted by deleting every id it knows.
int TakePolygons(HWND dialog) {
  C2DScanPreviewCtrl preview;
  preview.Attach(platform::olectl::FindTemplateSite(GetDlgItem(dialog, CQualificationPlateDlg::kPreview)));
  int count = 0;
  for (LONG id = 1; id <= 64; ++id) {
    try {
      preview.DeletePolygon(id);
      ++count;
    } catch (const COleDispatchException&) {
    }
  }
  return count;
}

class QualificationPlateDlgTest : public plate_test::PlateWizardTest {};

TEST_F(QualificationPlateDlgTest, TheFacetDrivesTheWizardToItsFinish) {
  UiDriver driver;
  driver.OnModal([&](HWND dialog) {
    EXPECT_NE(facet->settings.find("PlateWidth"), std::string::npos) << facet->settings;
    EXPECT_EQ(facet->calls, std::vector<std::string>{"Initialise(2)"});
    const HWND start = GetDlgItem(dialog, CQualificationPlateDlg::kStart);
    EXPECT_FALSE(IsWindowVisible(start)) << "every control hidden until the facet shows it";

    facet->Fire(DISPID_Plate_OnControlUpdate, {Long(QualificationControlStartButton), Long(QualificationControlStateEnabled)});
    VARIANT text;
    VariantInit(&text);
    text.vt = VT_BSTR;
    text.bstrVal = SysAllocString(u"Scan the first side of the plate.");
    facet->Fire(DISPID_Plate_OnUserMessage, {text, Long(QualificationUserMessageTypeInstruction)});
    VariantClear(&text);
    EXPECT_EQ(TextOf(GetDlgItem(dialog, CQualificationPlateDlg::kUserMessage)), "User message") << "posted";
    Pump();
    EXPECT_TRUE(IsWindowVisible(start));
    EXPECT_TRUE(IsWindowEnabled(start));
    EXPECT_EQ(TextOf(GetDlgItem(dialog, CQualificationPlateDlg::kUserMessage)), "Scan the first side of the plate.");
    Click(start);
    EXPECT_EQ(facet->calls.back(), "Activated(0)");

    for (LONG percentage : {10, 20, 20, 0, 5}) facet->Fire(DISPID_Plate_OnStepProgress, {Long(percentage)});
    Pump();
    EXPECT_EQ(Played("SoundBlip.wav"), 3) << "on each rise, and again after a 0";

    facet->cells = {{0, 0, 1, 0, 1, 1, 0, 1, 0.0f}, {1, 0, 2, 0, 2, 1, 1, 1, 0.5f}};
    facet->Fire(DISPID_Plate_OnFovCoverageUpdate, {});
    facet->Fire(DISPID_Plate_OnFovCoverageUpdate, {});
    Pump();
    EXPECT_EQ(TakePolygons(dialog), 2) << "one polygon per cell after two draws";
    facet->Fire(DISPID_Plate_OnFovCoverageUpdate, {});
    Pump();
    EXPECT_EQ(TakePolygons(dialog), 2) << "ids the preview no longer knows do not freeze the coverage";

    facet->Fire(DISPID_Plate_OnControlUpdate, {Long(QualificationControlContinueButton), Long(QualificationControlStateEnabled)});
    Pump();
    EXPECT_EQ(facet->calls.back(), "Activated(3)");
    EXPECT_EQ(Played("SoundSuccess.wav"), 1);
    std::string reason;
    EXPECT_TRUE(platform::ui::SnapshotWindow(dialog, "platequalification_running", &reason)) << reason;

    facet->Fire(DISPID_Plate_OnQualificationFinished, {});
    Pump();
  });
  CQualificationPlateDlg wizard(m_apiHeld, 200.0, nullptr);
  EXPECT_EQ(wizard.DoModal(), IDCANCEL);
  EXPECT_EQ(facet->calls.back(), "Disable");
}

TEST_F(QualificationPlateDlgTest, EachHintShowsItsPictureAndTheWindowCarriesItsIcon) {
  // The hint map: hint n is PNG resource 249 + n, a 900 x 600 picture, each its own.
  std::vector<std::unique_ptr<CGdiPlusBitmapResource>> pictures;
  for (UINT id = 249; id <= 257; ++id) {
    pictures.push_back(std::make_unique<CGdiPlusBitmapResource>());
    ASSERT_TRUE(pictures.back()->Load(id, _T("PNG"), AfxGetResourceHandle())) << id;
    EXPECT_EQ(static_cast<Gdiplus::Bitmap*>(*pictures.back())->GetWidth(), 900u) << id;
    EXPECT_EQ(static_cast<Gdiplus::Bitmap*>(*pictures.back())->GetHeight(), 600u) << id;
    for (std::size_t other = 0; other + 1 < pictures.size(); ++other) {
      EXPECT_FALSE(SamePixels(*pictures.back(), *pictures[other])) << id << " is a picture of its own";
    }
  }
  UiDriver driver;
  driver.OnModal([&](HWND dialog) {
    const HICON icon = LoadIcon(AfxGetResourceHandle(), MAKEINTRESOURCE(CQualificationPlateDlg::kIcon));
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(reinterpret_cast<HICON>(SendMessage(dialog, WM_GETICON, ICON_BIG, 0)), icon);
    EXPECT_EQ(reinterpret_cast<HICON>(SendMessage(dialog, WM_GETICON, ICON_SMALL, 0)), icon);
    const HWND picture = GetDlgItem(dialog, CQualificationPlateDlg::kPicture);
    EXPECT_EQ(Picture(dialog), nullptr) << "no picture before the first hint";
    EXPECT_FALSE(IsWindowVisible(picture));
    facet->Fire(DISPID_Plate_OnControlUpdate, {Long(QualificationControlUserHint), Long(QualificationControlStateEnabled)});
    Pump();
    EXPECT_TRUE(IsWindowVisible(picture));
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
    facet->Fire(DISPID_Plate_OnControlUpdate, {Long(QualificationControlUserHint), Long(QualificationControlStateHidden)});
    Pump();
    EXPECT_FALSE(IsWindowVisible(picture));
    facet->Fire(DISPID_Plate_OnQualificationFinished, {});
    Pump();
  });
  CQualificationPlateDlg wizard(m_apiHeld, 200.0, nullptr);
  EXPECT_EQ(wizard.DoModal(), IDCANCEL);
}

TEST_F(QualificationPlateDlgTest, AFacetThatCannotBeMadeEndsTheWizardBeforeItShows) {
  struct Case {
    HRESULT creation;
    const char* text;
  };
  for (const Case& c : {Case{E_FAIL, "The scanner lost the plate."}, Case{E_OUTOFMEMORY, "A COM error occurred ("}}) {
    api->creation = c.creation;
    UiDriver driver;
    driver.ExpectMessageBox(c.text, IDOK);
    CQualificationPlateDlg wizard(m_apiHeld, 200.0, nullptr);
    EXPECT_EQ(wizard.DoModal(), IDCANCEL) << c.text << ": ended before it shows, with no modal loop";
    ASSERT_EQ(driver.MessageBoxes().size(), 1u);
    EXPECT_EQ(driver.MessageBoxes()[0].caption, "Hardware Configuration");
    EXPECT_TRUE(facet->calls.empty()) << "no facet was initialised";
  }
}

TEST_F(QualificationPlateDlgTest, ARefusedButtonOffersRetryWhichInitialisesTheFacetAgain) {
  UiDriver driver;
  driver.ExpectMessageBox("The scanner lost the plate.", IDRETRY);
  driver.ExpectMessageBox("The scanner lost the plate.", IDCANCEL);
  driver.OnModal([&](HWND dialog) {
    facet->Fire(DISPID_Plate_OnControlUpdate, {Long(QualificationControlRetryButton), Long(QualificationControlStateEnabled)});
    Pump();
    facet->activationFails = true;
    Click(GetDlgItem(dialog, CQualificationPlateDlg::kRetry));
    EXPECT_EQ(facet->calls, (std::vector<std::string>{"Initialise(2)", "Activated(5)", "Initialise(2)"}));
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
    api->FireDispatch(DISPID_QuorinApi_OnSpontaneousError, {error});
    Pump();
  });
  CQualificationPlateDlg wizard(m_apiHeld, 200.0, nullptr);
  EXPECT_EQ(wizard.DoModal(), IDCANCEL);
  EXPECT_EQ(facet->calls, std::vector<std::string>{"Initialise(2)"}) << "no box, no Cancel sent to the facet";
  EXPECT_TRUE(driver.MessageBoxes().empty());
}

}  // namespace
