// The plate qualification wizard on the whole road, as a user runs it: the QuorinApi library,
// the Arvo server, the scanner service, the line-scanner driver, the scan runtime and the
// preview control registered as a client's machine has them, the arm simulator playing the
// plate's steps and the scanner controller simulator rendering the plate. The user clicks
// Start, presses the scanner's primary button and moves over the plate in each step while
// the wizard shows the step's picture and the coverage of the real stripes and continues by
// itself, then clicks Accept: the result files hold the scene's true scanner transform.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "api/QuorinCtrls/cimagectrl.h"
#include "api/QuorinCtrls/clinearcoverageindicatorctrl.h"
#include "api/QuorinCtrls/cqualificationplatedlg.h"
#include "api/QuorinCtrls/tests/support/wizardpicture.h"
#include "api/QuorinApi/mvelocityinfo.h"
#include "framework/filers/mbinaryfiler.h"
#include "framework/filers/mfiler.h"
#include "framework/filers/mfilertagged.h"
#include "framework/filers/mtaggedasciifilerseq.h"
#include "framework/qualification/mqualificationinfo.h"
#include "harness/scene/scene_plate_road.h"
#include "platform/chars/utf.h"
#include "platform/com/comobject.h"
#include "platform/ui/commctrl.h"
#include "platform/ui/gdi/font_engine.h"
#include "platform/ui/mfc/afxmodule.h"
#include "platform/ui/render.h"
#include "platform/ui/sound.h"
#include "platform/ui/testing/driver.h"
#include "platform/ui/window.h"
#include "simulators/scene/scene_files.h"

namespace {

using platform::ui::testing::Click;
using platform::ui::testing::Find;
using platform::ui::testing::Key;
using platform::ui::testing::PumpUntil;
using platform::ui::testing::TextOf;
using platform::ui::testing::UiDriver;
using plate_test::Picture;
using plate_test::SamePixels;
using Dlg = CQualificationPlateDlg;

// As for the plate road's own test: a rate the extraction keeps up with beside other tests.
constexpr double kImagesPerSecond = 10;
// The bound of a step's measurement (the velocity step's repeated passes at the slowest rate)
// and of each other wait for the wizard.
constexpr DWORD kStepMs = 60000, kBoundMs = 20000;
// Seconds from the device's measuring to the step's motion: the first stripes see it still.
constexpr double kMotionLead = 0.3;
constexpr int kSteps = 9, kFirstHint = 249, kPlane1 = 2, kPlane2 = 3, kOrientation1 = 4;
const char* const kInitialText =
    "Click Start or press primary button to begin the qualification procedure.";

// The road's API as the wizard gets it, keeping the facet the wizard makes so that the test
// watches the device and the facet's events beside the wizard.
class CWatchedApi : public CComObjectRootEx<CComMultiThreadModel>,
                    public IQuorinApi,
                    public IConnectionPointContainer {
 public:
  BEGIN_COM_MAP(CWatchedApi)
    COM_INTERFACE_ENTRY(IQuorinApi)
    COM_INTERFACE_ENTRY(IConnectionPointContainer)
  END_COM_MAP()
  HRESULT CreateApiSettings(IQuorinApiSettings** s) override { return api->CreateApiSettings(s); }
  HRESULT InitialiseApi(IQuorinApiSettings* s, IQuorinApiError** e) override { return api->InitialiseApi(s, e); }
  HRESULT ReleaseApi(IQuorinApiError** e) override { return api->ReleaseApi(e); }
  HRESULT GetProfileStore(IProfileStore** s, IQuorinApiError** e) override { return api->GetProfileStore(s, e); }
  HRESULT GetGuiFactory(IGuiFactory** f, IQuorinApiError** e) override { return api->GetGuiFactory(f, e); }
  HRESULT GetConnectionState(ConnectionState* s, IQuorinApiError** e) override {
    return api->GetConnectionState(s, e);
  }
  HRESULT Connect(IProfile* p, IQuorinApiError** e) override { return api->Connect(p, e); }
  HRESULT Disconnect(IQuorinApiError** e) override { return api->Disconnect(e); }
  HRESULT Resume(IQuorinApiError** e) override { return api->Resume(e); }
  HRESULT CreateMeasurementFacet(GUID id, IUnknown** facet, IQuorinApiError** error) override {
    const HRESULT hr = api->CreateMeasurementFacet(id, facet, error);
    if (SUCCEEDED(hr)) made = CComQIPtr<IMeasurementFacetHandheldPlateQualification>(*facet);
    return hr;
  }
  HRESULT EnumConnectionPoints(IEnumConnectionPoints** points) override {
    return CComQIPtr<IConnectionPointContainer>(api)->EnumConnectionPoints(points);
  }
  HRESULT FindConnectionPoint(REFIID iid, IConnectionPoint** point) override {
    return CComQIPtr<IConnectionPointContainer>(api)->FindConnectionPoint(iid, point);
  }

  CComPtr<IQuorinApi> api;
  CComPtr<IMeasurementFacetHandheldPlateQualification> made;
};

int Played(const char* file) {
  int count = 0;
  for (const auto& event : platform::ui::SoundLog()) count += event.file == file;
  return count;
}

bool Shown(HWND window, bool enabled) {
  return IsWindowVisible(window) && (IsWindowEnabled(window) != FALSE) == enabled;
}

enum class Look { kHidden, kEnabled, kDisabled };

// Pumps the wizard's messages until each control looks as given: the facet's updates come
// one by one.
bool Looks(HWND dialog, std::initializer_list<std::pair<UINT, Look>> controls) {
  return PumpUntil(
      [&] {
        for (const auto& [id, look] : controls) {
          const HWND control = GetDlgItem(dialog, static_cast<int>(id));
          if (look == Look::kHidden ? IsWindowVisible(control) != FALSE : !Shown(control, look == Look::kEnabled)) {
            return false;
          }
        }
        return true;
      },
      kBoundMs);
}

// The PNG resource of the module whose pixels the picture has; 0 when none has them.
UINT PictureResource(Gdiplus::Bitmap* picture) {
  for (UINT id = kFirstHint; id < kFirstHint + kSteps; ++id) {
    CGdiPlusBitmapResource resource;
    if (resource.Load(id, _T("PNG"), AfxGetResourceHandle()) && SamePixels(picture, resource)) return id;
  }
  return 0;
}

LRESULT Position(HWND dialog, UINT bar) { return SendDlgItemMessage(dialog, bar, PBM_GETPOS, 0, 0); }

// Every cell of the bar drawn as the facet reports it: filled where covered, the background
// where not, probed at the middle of each cell's band.
bool BarShows(HWND dialog, IMeasurementFacetHandheldPlateQualification* facet, bool covered) {
  QualificationLinearCoverageCell cells[Dlg::kCoverageCells];
  ULONG count = 0, required = 0;
  if (FAILED(facet->GetLinearCoverage(Dlg::kCoverageCells, &count, cells, &required)) || count == 0) return false;
  const HWND bar = GetDlgItem(dialog, Dlg::kLinearCoverage);
  RECT client{};
  GetClientRect(bar, &client);
  const platform::gdi::Surface drawn = platform::ui::RenderWindow(bar);
  for (ULONG i = 0; i < count; ++i) {
    const int h = client.bottom;
    const int y = client.bottom - (static_cast<int>(h * cells[i].to) + static_cast<int>(h * cells[i].from)) / 2;
    const COLORREF want = covered ? CLinearCoverageIndicatorCtrl::kFill : CLinearCoverageIndicatorCtrl::kBackground;
    if ((cells[i].covered != 0) != covered || platform::gdi::ColorOf(drawn.At(client.right / 2, y)) != want) {
      return false;
    }
  }
  return true;
}

// The render for people: the preview draws nothing in a paint that follows its last one within
// its throttle, so the render waits that long first, pumping nothing.
void Snapshot(HWND dialog, const std::string& name) {
  if (!std::getenv("QUORIN_SNAPSHOTS")) return;
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  std::string reason;
  EXPECT_TRUE(platform::ui::SnapshotWindow(dialog, "platewizard_road_" + name, &reason)) << reason;
}

class PlateWizardOnTheRoad : public testing::Test {
 protected:
  PlateWizardOnTheRoad() : m_road(kImagesPerSecond) {}

  void SetUp() override {
    ASSERT_TRUE(platform::gdi::SetFontEngine(platform::gdi::FontEngineKind::kFixedMetric));
    std::string reason;
    ASSERT_TRUE(scene::RegisterDeliverable(QUORIN_SCANPREVIEW_LIBRARY));
    ASSERT_TRUE(m_road.Start({QUORIN_API_LIBRARY, QUORIN_ARVO_SERVER, QUORIN_SCANNER_SERVICE,
                              QUORIN_SCANNER_DRIVER, QUORIN_CTRLS_LIBRARY},
                             QUORIN_OSTRA_LIBRARY, &reason))
        << reason;
    ASSERT_TRUE(m_road.Connect(&reason)) << reason;
    CComObject<CWatchedApi>* made = nullptr;
    ASSERT_EQ(CComObject<CWatchedApi>::CreateInstance(&made), S_OK);
    m_api = made;
    m_watched = made;
    made->api = m_road.scan().api();
    platform::ui::ClearSoundLog();
  }
  void TearDown() override {
    if (m_watched) m_watched->made.Release();
    m_api.Release();
    m_road.Stop();
  }

  IMeasurementFacetHandheldPlateQualification* facet() const { return m_watched->made; }

  // The road's recorder of the facet's events on the facet the wizard made.
  bool Watch() {
    CComQIPtr<IConnectionPointContainer> container(facet());
    CComPtr<IConnectionPoint> point;
    DWORD cookie = 0;
    return container &&
           container->FindConnectionPoint(DIID__IMeasurementFacetHandheldPlateQualificationEvents, &point) == S_OK &&
           point->Advise(m_road.events().GetUnknown(), &cookie) == S_OK;
  }

  // What the user does on the step, on a thread of their own while the wizard runs: the step's
  // motion chosen, the primary button pressed and the motion begun once the device measures.
  std::future<bool> Measure(int step, std::string* reason) {
    return std::async(std::launch::async, [this, step, reason] {
      m_road.paths().Select(step);
      const std::uint32_t runs = m_road.scan().road().Runs();
      if (!m_road.PressPrimary()) {
        *reason = "the arm does not stream";
        return false;
      }
      if (!m_road.scan().PatchStarted(facet(), runs, reason)) return false;
      m_road.paths().Begin(m_road.scan().road().arm().Now() + kMotionLead);
      return true;
    });
  }

  // Pumps the wizard's messages until the user's part is done.
  static bool Done(std::future<bool>& acting) {
    return PumpUntil([&] { return acting.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
                     kBoundMs) &&
           acting.get();
  }

  // The wizard shows a new picture, the step's hint.
  static bool NewPicture(HWND dialog, Gdiplus::Bitmap** last) {
    if (!PumpUntil([&] { return Picture(dialog) && Picture(dialog) != *last; }, kBoundMs)) return false;
    *last = Picture(dialog);
    return true;
  }

  std::vector<std::filesystem::path> ResultFiles(const char* extension) {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(m_road.scan().road().persistenceFolder())) {
      if (entry.path().extension() == extension) files.push_back(entry.path());
    }
    return files;
  }

  scene::Apartment m_apartment;
  scene::PlateRoad m_road;
  CComPtr<IQuorinApi> m_api;
  CComObject<CWatchedApi>* m_watched = nullptr;
};

TEST_F(PlateWizardOnTheRoad, EveryStepShowsItsPictureAndCoverageAndAcceptWritesTheScenesQualification) {
  UiDriver driver;
  driver.OnModal([&](HWND dialog) {
    ASSERT_TRUE(facet() && Watch());
    const HWND start = Find(dialog, Dlg::kStart);
    const HWND accept = Find(dialog, Dlg::kAccept), message = Find(dialog, Dlg::kUserMessage);
    const HICON icon = LoadIcon(AfxGetResourceHandle(), MAKEINTRESOURCE(Dlg::kIcon));
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(reinterpret_cast<HICON>(SendMessage(dialog, WM_GETICON, ICON_BIG, 0)), icon);
    EXPECT_EQ(reinterpret_cast<HICON>(SendMessage(dialog, WM_GETICON, ICON_SMALL, 0)), icon);

    // The facet's Initial state: Start and Cancel, Retry greyed, nothing else.
    ASSERT_TRUE(PumpUntil([&] { return TextOf(message) == kInitialText; }, kBoundMs)) << TextOf(message);
    EXPECT_TRUE(Looks(dialog, {{Dlg::kStart, Look::kEnabled}, {IDCANCEL, Look::kEnabled},
                               {Dlg::kRetry, Look::kDisabled}, {Dlg::kBack, Look::kHidden},
                               {Dlg::kAccept, Look::kHidden}, {Dlg::kPicture, Look::kHidden},
                               {Dlg::kLinearCoverage, Look::kHidden}, {Dlg::kStepProgress, Look::kHidden}}))
        << platform::ui::testing::DumpTree(dialog);
    Snapshot(dialog, "initial");
    Click(start);

    Gdiplus::Bitmap* shown = nullptr;
    LRESULT overall = 0;
    for (int step = 0; step < kSteps; ++step) {
      SCOPED_TRACE("step " + std::to_string(step));
      ASSERT_TRUE(NewPicture(dialog, &shown));
      EXPECT_EQ(PictureResource(shown), static_cast<UINT>(kFirstHint + step));
      EXPECT_EQ(shown->GetWidth(), 900u);
      EXPECT_EQ(shown->GetHeight(), 600u);
      EXPECT_GT(Position(dialog, Dlg::kOverallProgress), overall);
      overall = Position(dialog, Dlg::kOverallProgress);
      // Start and Accept stay greyed in the side and plane steps; the scanner's button starts
      // every step.
      const Look greyed = step < kOrientation1 ? Look::kDisabled : Look::kHidden;
      EXPECT_TRUE(Looks(dialog, {{Dlg::kPicture, Look::kEnabled}, {Dlg::kBack, Look::kEnabled},
                                 {IDCANCEL, Look::kEnabled}, {Dlg::kAccept, greyed}, {Dlg::kStart, greyed}}))
          << platform::ui::testing::DumpTree(dialog);
      Snapshot(dialog, "step" + std::to_string(step + 1));

      const int blips = Played("SoundBlip.wav");
      std::string reason;
      std::future<bool> acting = Measure(step, &reason);
      ASSERT_TRUE(Done(acting)) << reason;
      if (step == kPlane1 || step == kPlane2) {
        // The bar starts empty and fills with the stripes across the plate.
        EXPECT_TRUE(BarShows(dialog, facet(), false));
        ASSERT_TRUE(PumpUntil([&] { return BarShows(dialog, facet(), true); }, kStepMs))
            << "the bar does not fill; " << m_road.events().LastMessage().text;
        Snapshot(dialog, "step" + std::to_string(step + 1) + "_covered");
      }
      // The facet's Continue: the wizard goes on by itself with the success sound.
      ASSERT_TRUE(PumpUntil([&] { return Played("SoundSuccess.wav") == step + 1; }, kStepMs))
          << m_road.events().LastMessage().text;
      EXPECT_GT(Played("SoundBlip.wav"), blips) << "the step's progress rose";
    }

    // The calculation's result, to accept or retry.
    ASSERT_TRUE(PumpUntil([&] { return Shown(accept, true); }, kStepMs)) << TextOf(message);
    EXPECT_EQ(TextOf(message).rfind("Qualification completed.\n\n", 0), 0u) << TextOf(message);
    EXPECT_TRUE(Looks(dialog, {{Dlg::kRetry, Look::kEnabled}, {IDCANCEL, Look::kEnabled},
                               {Dlg::kStart, Look::kHidden}, {Dlg::kBack, Look::kHidden},
                               {Dlg::kPicture, Look::kHidden}}))
        << platform::ui::testing::DumpTree(dialog);
    EXPECT_EQ(Position(dialog, Dlg::kOverallProgress), 10);
    EXPECT_EQ(SendDlgItemMessage(dialog, Dlg::kOverallProgress, PBM_GETRANGE, FALSE, 0), 10);
    Snapshot(dialog, "result");
    Click(accept);
  });
  Dlg wizard(m_api, m_road.plate().plate().width(), nullptr);
  EXPECT_EQ(wizard.DoModal(), IDCANCEL) << "ended by the facet's finish, with the cancel result";
  EXPECT_EQ(m_road.events().Finished(), 1);
  ASSERT_EQ(scene::ApiScan::State(facet()), DeviceStateIdle) << "the wizard disabled the facet";

  const auto qualifications = ResultFiles(".qlf");
  const auto velocities = ResultFiles(".svc");
  ASSERT_EQ(qualifications.size(), 1u);
  ASSERT_EQ(velocities.size(), 1u);
  MQualificationInfo info;
  {
    IInFilerBinary in(MString(platform::Utf8ToUtf16(qualifications[0].string()).c_str()));
    MFiler filer(&in, nullptr);
    ASSERT_TRUE(info.ReadImp(filer));
  }
  MVelocityInfo* read = nullptr;
  {
    IInFilerTaggedAsciiSeq in(MString(platform::Utf8ToUtf16(velocities[0].string()).c_str()));
    MFilerTagged filer(&in, nullptr);
    ASSERT_TRUE(ReadVelocityInfo(filer, read));
  }
  std::unique_ptr<MVelocityInfo> velocity(read);
  auto* vinta = dynamic_cast<MVelocityInfoVinta*>(velocity.get());
  ASSERT_NE(vinta, nullptr);
  const MTransform3D measured = info.GetChannelTransform(0);
  const MTransform3D truth = scene::ToTransform(m_road.plate().scene().qualification());
  const double translation = (measured.GetTranslation() - truth.GetTranslation()).Norm();
  double axes = 0;
  for (int i = 0; i < 3; ++i) {
    for (int k = 0; k < 3; ++k) axes = std::fmax(axes, std::fabs(measured(i, k) - truth(i, k)));
  }
  std::printf("the wizard's qualification against the scene's: translation %.4f mm, axes %.2e, delay %.2e s\n",
              translation, axes, vinta->GetCompensator().Delay);
  EXPECT_LT(translation, 0.05);
  EXPECT_LT(axes, 1e-4);
  // The controller shows the line at the time of the arm frame its sync pulse triggered.
  EXPECT_LT(std::fabs(vinta->GetCompensator().Delay), 1e-3);
}

TEST_F(PlateWizardOnTheRoad, BackReturnsToTheStartAndEscapeInAMeasurementEndsItWithoutResults) {
  UiDriver driver;
  driver.OnModal([&](HWND dialog) {
    ASSERT_TRUE(facet() && Watch());
    const HWND start = Find(dialog, Dlg::kStart), message = Find(dialog, Dlg::kUserMessage);
    ASSERT_TRUE(PumpUntil([&] { return Shown(start, true); }, kBoundMs));
    Click(start);
    Gdiplus::Bitmap* shown = nullptr;
    ASSERT_TRUE(NewPicture(dialog, &shown));
    EXPECT_EQ(PictureResource(shown), static_cast<UINT>(kFirstHint));
    Click(Find(dialog, Dlg::kBack));
    ASSERT_TRUE(PumpUntil([&] { return TextOf(message) == kInitialText; }, kBoundMs)) << TextOf(message);
    EXPECT_TRUE(Looks(dialog, {{Dlg::kStart, Look::kEnabled}, {Dlg::kPicture, Look::kHidden}}))
        << "the Initial state hides the hint";

    Click(start);
    ASSERT_TRUE(NewPicture(dialog, &shown));
    std::string reason;
    std::future<bool> acting = Measure(0, &reason);
    ASSERT_TRUE(Done(acting)) << reason;
    ASSERT_TRUE(m_road.scan().road().WaitForPulses(5, 20));
    Snapshot(dialog, "measuring");
    // Escape goes to the facet, which ends the procedure and says so.
    Key(VK_ESCAPE, false, Find(dialog, IDCANCEL));
  });
  Dlg wizard(m_api, m_road.plate().plate().width(), nullptr);
  EXPECT_EQ(wizard.DoModal(), IDCANCEL);
  EXPECT_EQ(m_road.events().Finished(), 1);
  EXPECT_EQ(scene::ApiScan::State(facet()), DeviceStateIdle) << "the facet left the device";
  EXPECT_TRUE(ResultFiles(".qlf").empty());
  EXPECT_EQ(Played("SoundSuccess.wav"), 0);
}

}  // namespace
