// Purpose: the measuring steps as their facet sees them: what each step shows on entry (prompt,
// controls, progress, hint, cells) in the order given, its coverage as the filters report it and
// when it lets the user continue, its stripe messages, where Back goes while nothing is measured,
// the orientation step's line put into cell order when it is left, and the plate reference that
// the move from plane 1 to plane 2 takes from plane 1's chain.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "api/QuorinApi/platequalification/mplatequalificationstatemeasureorientation.h"
#include "api/QuorinApi/platequalification/mplatequalificationstatemeasureplane.h"
#include "api/QuorinApi/platequalification/mplatequalificationstatemeasureside.h"
#include "api/QuorinApi/platequalification/mplatequalificationstatemeasurevelocity.h"
#include "api/QuorinApi/platequalification/tests/stripemaker.h"
#include "framework/core/tests/support/testtext.h"

namespace platestepstest {

using testtext::T;
using testtext::Utf8;

// The facet as the steps see it: every event it is asked to raise, as a line of text, and the
// moves it is asked to make.
class StepFacet : public IPlateQualificationFacetEventHandler, public IPlateQualificationFacet {
 public:
  StepFacet() {
    folder = std::string(testing::TempDir()) + "platestepsXXXXXX";
    EXPECT_NE(mkdtemp(folder.data()), nullptr);
    folder += "/";
  }

  void RaiseEventUserMessage(const MString& text, LONG type) override {
    events.push_back("message " + std::to_string(type) + " " + Utf8(text));
  }
  void RaiseEventControlUpdate(LONG control, LONG state) override {
    events.push_back("control " + std::to_string(control) + "=" + std::to_string(state));
  }
  void RaiseEventUserHint(LONG hint) override { events.push_back("hint " + std::to_string(hint)); }
  void RaiseEventGlobalProgress(LONG step, LONG total) override {
    events.push_back("global " + std::to_string(step) + "/" + std::to_string(total));
  }
  void RaiseEventFovCoverageUpdate() override { events.push_back("fov"); }
  void RaiseEventLinearCoverage() override { events.push_back("linear"); }
  void RaiseEventStepProgress(LONG percentage) override {
    events.push_back("progress " + std::to_string(percentage));
  }
  void RaiseEventQualificationFinished() override { events.push_back("finished"); }

  void ChangeState(LONG id) override { moves.push_back(id); }
  LONG GetCurrentStateId() const override { return kStateInactive; }
  void StartDevice() override { ADD_FAILURE() << "no step here starts the device"; }
  void StopDevice() override { ADD_FAILURE() << "no step here stops the device"; }
  std::shared_ptr<MQualificationLinebufferEngine> GetEngine() override { return nullptr; }
  MString GetPersistencePath() override { return T(folder); }
  MString GetLocaleName() override { return _T("en-US"); }
  void LogErrorEvent(const MException&) override { ADD_FAILURE() << "an error was logged"; }
  void GetDeviceProperties(MString&, MString&) override {}
  MPlateReference& GetPlateReference() override { return reference; }

  // The events of the given kind ("message", "fov", ...).
  std::vector<std::string> Of(const std::string& kind) const {
    std::vector<std::string> of;
    for (const std::string& event : events) {
      if (event.rfind(kind, 0) == 0) of.push_back(event);
    }
    return of;
  }

  std::string folder;
  std::vector<std::string> events;
  std::vector<LONG> moves;
  MPlateReference reference;
};

using Events = std::vector<std::string>;

// Every step of the procedure over one facet, its data and control states.
class PlateSteps : public testing::Test {
 protected:
  template <class Step>
  std::unique_ptr<Step> Make() {
    return std::make_unique<Step>(facet, facet, controls, data);
  }
  // The step entered afresh, its events forgotten.
  template <class Step>
  std::unique_ptr<Step> Entered() {
    std::unique_ptr<Step> step = Make<Step>();
    step->OnStateEntry();
    facet.events.clear();
    return step;
  }

  static MArray<float> Values(std::vector<float> values) {
    MArray<float> array;
    array.SetSize(static_cast<int>(values.size()));
    for (int i = 0; i < array.GetSize(); ++i) array[i] = values[static_cast<size_t>(i)];
    return array;
  }

  StepFacet facet;
  MPlateQualificationData data;
  MPlateQualificationControlState controls{&facet};
};

const char kSide1Prepare[] =
    "Prepare to measure the first side of the plate. Position the scan line within the green "
    "band on the screen.\nPress primary button to begin.";
const char kPlane1Prepare[] =
    "Position scan line within the green band on the screen and prepare to move scanner from "
    "near edge to far edge of the plate.\nPress primary button to begin.";
const char kOrientation1Prepare[] =
    "Hold scanner inclined forward and prepare to move it up and down slowly, keeping the laser "
    "line in the middle of the plate.\nPress primary button to begin.";
const char kVelocityPrepare[] =
    "Prepare to move the scanner up and down.\nPress primary button to begin.";

// Entry in a fresh facet: the controls that leave Hidden, the prompt, the coverage (the chain's
// reset reports its coverage filter's empty cells first), the global step and the hint.
TEST_F(PlateSteps, EachFamilyEntersWithItsPromptControlsProgressAndHint) {
  Make<MPlateQualificationStateMeasureSide1>()->OnStateEntry();
  EXPECT_EQ(facet.events,
            (Events{"progress 0", "control 0=2", "control 1=1", "control 2=2", "control 3=2",
                    "control 4=1", "control 5=2", "control 6=1", "control 7=1", "control 9=2",
                    std::string("message 0 ") + kSide1Prepare, "fov", "progress 0", "fov",
                    "global 1/10", "hint 0"}));

  facet.events.clear();
  MPlateQualificationControlState freshPlane{&facet};
  MPlateQualificationStateMeasurePlane1 plane(facet, facet, freshPlane, data);
  plane.OnStateEntry();
  EXPECT_EQ(facet.events,
            (Events{"progress 0", "control 0=2", "control 1=1", "control 2=2", "control 3=2",
                    "control 4=1", "control 5=2", "control 6=1", "control 7=1", "control 8=2",
                    "control 9=2", std::string("message 0 ") + kPlane1Prepare, "linear",
                    "progress 0", "linear", "fov", "global 3/10", "hint 2"}));

  facet.events.clear();
  MPlateQualificationControlState freshOrientation{&facet};
  MPlateQualificationStateMeasureOrientation1 orientation(facet, facet, freshOrientation, data);
  orientation.OnStateEntry();
  EXPECT_EQ(facet.events,
            (Events{std::string("message 0 ") + kOrientation1Prepare, "progress 0", "control 1=1",
                    "control 3=2", "control 4=1", "control 5=2", "control 6=1", "control 7=1",
                    "control 9=2", "fov", "global 5/10", "hint 4"}));

  facet.events.clear();
  MPlateQualificationControlState freshVelocity{&facet};
  MPlateQualificationStateMeasureVelocity velocity(facet, facet, freshVelocity, data);
  velocity.OnStateEntry();
  EXPECT_EQ(facet.events,
            (Events{std::string("message 0 ") + kVelocityPrepare, "progress 0", "control 1=1",
                    "control 3=2", "control 4=1", "control 5=2", "control 6=1", "control 7=1",
                    "control 9=2", "global 9/10", "hint 8", "fov"}));
  EXPECT_TRUE(facet.moves.empty());
}

// The steps' global step and hint, and where Back goes from Ready.
TEST_F(PlateSteps, EveryStepNamesItsPlaceAndGoesBackOneStep) {
  std::vector<std::unique_ptr<MPlateQualificationState>> steps;
  steps.push_back(Make<MPlateQualificationStateMeasureSide1>());
  steps.push_back(Make<MPlateQualificationStateMeasureSide2>());
  steps.push_back(Make<MPlateQualificationStateMeasurePlane1>());
  steps.push_back(Make<MPlateQualificationStateMeasurePlane2>());
  steps.push_back(Make<MPlateQualificationStateMeasureOrientation1>());
  steps.push_back(Make<MPlateQualificationStateMeasureOrientation2>());
  steps.push_back(Make<MPlateQualificationStateMeasureOrientation3>());
  steps.push_back(Make<MPlateQualificationStateMeasureOrientation4>());
  steps.push_back(Make<MPlateQualificationStateMeasureVelocity>());
  for (size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE(i);
    MPlateQualificationState& step = *steps[i];
    EXPECT_EQ(step.GetLineIndex(), static_cast<LONG>(i));
    step.OnStateEntry();
    EXPECT_EQ(facet.Of("global"), Events{"global " + std::to_string(i + 1) + "/10"});
    EXPECT_EQ(facet.Of("hint"), Events{"hint " + std::to_string(i)});
    facet.events.clear();
    // Nothing is measured: Continue, Start, Accept and Retry do nothing; Back leaves.
    step.OnContinue();
    step.OnStart();
    step.OnAccept();
    step.OnRetry();
    EXPECT_TRUE(facet.events.empty());
    EXPECT_TRUE(facet.moves.empty());
    step.OnBack();
    EXPECT_EQ(facet.moves, std::vector<LONG>{static_cast<LONG>(i + 1)}) << "one step back";
    facet.moves.clear();
  }
}

// A code shown once until another comes (the velocity step shows every one); a passing stripe's
// code is a warning, a rejected one's an error; code 0 shows the prompt again.
TEST_F(PlateSteps, StripeMessagesNameTheReasonOnceAsWarningOrError) {
  std::vector<std::unique_ptr<MPlateQualificationState>> steps;
  steps.push_back(Entered<MPlateQualificationStateMeasureSide1>());
  steps.push_back(Entered<MPlateQualificationStateMeasurePlane1>());
  steps.push_back(Entered<MPlateQualificationStateMeasureOrientation1>());
  steps.push_back(Entered<MPlateQualificationStateMeasureVelocity>());
  const char* const prompts[] = {kSide1Prepare, kPlane1Prepare, kOrientation1Prepare,
                                 kVelocityPrepare};
  for (size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE(i);
    facet.events.clear();
    steps[i]->OnFilterStripeMessage(157, false);
    steps[i]->OnFilterStripeMessage(157, false);
    steps[i]->OnFilterStripeMessage(114, true);
    steps[i]->OnFilterStripeMessage(0, true);
    Events expected{"message 2 No localizer position.", "message 1 The scanner is moving too fast.",
                    std::string("message 0 ") + prompts[i]};
    if (i == 3) expected.insert(expected.begin(), "message 2 No localizer position.");
    EXPECT_EQ(facet.events, expected);
  }
}

TEST_F(PlateSteps, ASideStepContinuesAtItsTenthStripe) {
  auto side = Entered<MPlateQualificationStateMeasureSide2>();
  ULONG count = 0;
  const QualificationFovCoverageCell* band = nullptr;
  side->GetFovCoverageCells(count, band);
  ASSERT_EQ(count, 1u);
  // The green band: 10 mm either side over a half depth of 50 mm, covered while Ready.
  EXPECT_EQ((std::vector<float>{band->x1, band->y1, band->x2, band->y2, band->x3, band->y3,
                                band->x4, band->y4}),
            (std::vector<float>{-10, -0.2f, 10, -0.2f, 10, 0.2f, -10, 0.2f}));
  EXPECT_EQ(band->covered, 1.0f);

  side->OnProgressUpdate(nullptr, Values({0.5f}));
  EXPECT_EQ(band->covered, 0.5f);
  side->OnProgressUpdate(nullptr, Values({0.75f}));
  EXPECT_EQ(facet.events, (Events{"fov", "progress 50", "fov", "progress 75"}));
  facet.events.clear();
  side->OnProgressUpdate(nullptr, Values({1.0f}));
  EXPECT_EQ(facet.events, (Events{"control 3=1", "fov", "progress 100"}));
}

TEST_F(PlateSteps, AnOrientationStepsCellsSlantWithItsBand) {
  const struct {
    std::unique_ptr<MPlateQualificationState> step;
    float slant;  // 10 tan(e)
  } cases[] = {{Make<MPlateQualificationStateMeasureOrientation2>(), 0.0f},
               {Make<MPlateQualificationStateMeasureOrientation3>(), -10.0f},
               {Make<MPlateQualificationStateMeasureOrientation4>(), 10.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.slant);
    ULONG count = 0;
    const QualificationFovCoverageCell* cells = nullptr;
    c.step->GetFovCoverageCells(count, cells);
    ASSERT_EQ(count, 10u);
    // Ten bands from -1 to 1, 0.2 deep.
    for (int i = 0; i < 10; ++i) {
      const float lower = static_cast<float>(i) * 0.2f - 1.0f;
      const float upper = static_cast<float>(i + 1) * 0.2f - 1.0f;
      const QualificationFovCoverageCell& cell = cells[i];
      EXPECT_EQ(cell.x1, -10.0f);
      EXPECT_EQ(cell.x2, 10.0f);
      EXPECT_EQ(cell.x3, 10.0f);
      EXPECT_EQ(cell.x4, -10.0f);
      EXPECT_FLOAT_EQ(cell.y1, lower + c.slant);
      EXPECT_FLOAT_EQ(cell.y2, lower - c.slant);
      EXPECT_FLOAT_EQ(cell.y3, upper - c.slant);
      EXPECT_FLOAT_EQ(cell.y4, upper + c.slant);
      EXPECT_EQ(cell.covered, 0.0f);
    }
  }
}

// Ten stripes, one per band, arrive out of band order: the step counts the bands, continues at
// ten, and when left holds the line in band order. A line left with nine stays as it came.
TEST_F(PlateSteps, AnOrientationStepLeavesItsLineInBandOrder) {
  const int bands[] = {3, 0, 7, 1, 9, 2, 8, 4, 6, 5};  // the band of each stripe as it came
  for (int stripes : {10, 9}) {
    SCOPED_TRACE(stripes);
    auto orientation = Entered<MPlateQualificationStateMeasureOrientation1>();
    data.ClearLine(4);
    std::vector<float> covered(10, 0.0f);
    for (int i = 0; i < stripes; ++i) {
      // Stripe i told apart by its i + 1 points.
      ASSERT_TRUE(data.AddStripe(4, stripemaker::Line(i + 1, -1, 100, 1, 100)));
      covered[static_cast<size_t>(bands[i])] = 1.0f;
      orientation->OnProgressUpdate(nullptr, Values(covered));
      EXPECT_EQ(facet.Of("progress").back(), "progress " + std::to_string((i + 1) * 10));
    }
    EXPECT_EQ(facet.Of("control"), stripes == 10 ? Events{"control 3=1"} : Events{});
    orientation->OnStateExit();
    ASSERT_EQ(data.GetStripeCount(4), stripes);
    for (int position = 0; position < stripes; ++position) {
      int arrived = position;
      if (stripes == 10) {
        while (bands[arrived] != position) arrived = (arrived + 1) % 10;
      }
      EXPECT_EQ(data.GetPointCount(4, position), arrived + 1) << position;
    }
    facet.events.clear();
  }
}

// Two stripes a band, half a band each: progress counts stripes of the twenty.
TEST_F(PlateSteps, TheVelocityStepContinuesAtTwentyStripes) {
  auto velocity = Entered<MPlateQualificationStateMeasureVelocity>();
  std::vector<float> covered(10, 0.0f);
  for (size_t band = 0; band < 10; ++band) {
    covered[band] = 0.5f;
    velocity->OnProgressUpdate(nullptr, Values(covered));
  }
  EXPECT_EQ(facet.events.back(), "progress 50");
  velocity->OnProgressUpdate(nullptr, Values(covered));
  EXPECT_EQ(facet.events.size(), 20u) << "no band grew: nothing told";
  for (size_t band = 0; band < 10; ++band) {
    covered[band] = 1.0f;
    velocity->OnProgressUpdate(nullptr, Values(covered));
  }
  EXPECT_EQ(facet.events.end()[-3], "fov");
  EXPECT_EQ(facet.events.end()[-2], "progress 100");
  EXPECT_EQ(facet.events.back(), "control 3=1");
  EXPECT_EQ(facet.Of("control").size(), 1u);
}

// Plane 1's chain judges a straight pass at a fixed orientation. Its plate coverage fills the ten
// linear cells, one per 16 mm of the 160 mm required, and the move to plane 2 takes the pass's
// line and orientation as the plate reference; a second pass, after going back, replaces it.
TEST_F(PlateSteps, PlaneOnesPassBecomesThePlateReference) {
  auto plane1 = Entered<MPlateQualificationStateMeasurePlane1>();
  auto plane2 = Make<MPlateQualificationStateMeasurePlane2>();
  // A rotation of angle about axis z (c, s its cosine and sine), at a translation.
  auto pose = [](double angle, const MPoint3D& at) {
    MTransform3D t;
    const double c = std::cos(angle), s = std::sin(angle);
    t(0, 0) = c;
    t(0, 1) = -s;
    t(1, 0) = s;
    t(1, 1) = c;
    t(0, 3) = at.x;
    t(1, 3) = at.y;
    t(2, 3) = at.z;
    return t;
  };
  // The pass: a level line in the middle of a field of view 80 to 180 mm deep, every 16 mm
  // (plus 1) along direction from start.
  auto pass = [&](double angle, const MPoint3D& start, const MPoint3D& direction) {
    for (int i = 0; i < 10; ++i) {
      MScanStripe2D stripe = stripemaker::Line(130, -40, 130, 40, 130);
      stripemaker::SetFov(stripe, 80, 180);
      const double along = i == 0 ? 0.0 : 16.0 * i + 1.0;
      stripemaker::SetPose(stripe, pose(angle, start + along * direction));
      DWORD code = 0;
      bool accepted = false;
      plane1->GetFilterChain().RunFilter(stripe, code, accepted);
      EXPECT_TRUE(accepted) << i << ": code " << code;
    }
  };
  auto expectReference = [&](double angle, const MPoint3D& start, const MPoint3D& direction) {
    const MPlateReference& reference = facet.reference;
    const MPoint3D moved = reference.GetMovementDirection();
    EXPECT_NEAR(std::fabs(moved.Dot(direction)), 1.0, 1e-9);
    for (const MPoint3D& p : {reference.GetStart(), reference.GetEnd()}) {
      const MPoint3D off = p - start;
      EXPECT_NEAR((off - off.Dot(direction) * direction).Norm(), 0.0, 1e-6) << "on the pass";
    }
    // The unit quaternion of the rotation: (cos, 0, 0, sin) of half the angle, either sign.
    const MQuaternion& q = reference.GetOrientation();
    EXPECT_NEAR(std::fabs(q.w * std::cos(angle / 2) + q.z * std::sin(angle / 2)), 1.0, 1e-9);
  };

  const MPoint3D start(100, 50, 300);
  pass(0.5, start, MPoint3D(1, 0, 0));
  ULONG count = 0;
  const QualificationLinearCoverageCell* cells = nullptr;
  plane1->GetLinearCoverageCells(count, cells);
  ASSERT_EQ(count, 10u);
  for (ULONG i = 0; i < count; ++i) {
    EXPECT_FLOAT_EQ(cells[i].from, 0.1f * static_cast<float>(i));
    EXPECT_FLOAT_EQ(cells[i].to, 0.1f * static_cast<float>(i + 1));
    EXPECT_EQ(cells[i].covered, 1.0f);
  }
  EXPECT_EQ(facet.Of("progress").back(), "progress 100");
  EXPECT_EQ(facet.Of("control"), Events{"control 3=1"});

  plane2->TransitionFrom(*plane1);
  expectReference(0.5, start, MPoint3D(1, 0, 0));
  // Back to plane 1 keeps it; plane 1 measured again and left forward replaces it.
  plane1->TransitionFrom(*plane2);
  expectReference(0.5, start, MPoint3D(1, 0, 0));
  plane1->OnStateEntry();
  const MPoint3D other(-20, 10, 250);
  pass(-1.0, other, MPoint3D(0, 1, 0));
  plane2->TransitionFrom(*plane1);
  expectReference(-1.0, other, MPoint3D(0, 1, 0));
}

// Each step's chain, first filter to last: the code of the first filter a stripe fails. The
// stripes are level lines of n points in the middle of a field of view 80 to 180 mm deep (at
// depth z), at rest unless a speed is given, on a pose whose status is given.
TEST_F(PlateSteps, EachStepsChainJudgesInItsOrder) {
  constexpr DWORD kEndStop = 0x80212500;  // an error of source 2: the arm's joint 75008
  struct Stripe {
    int points;
    DWORD status;
    double speed;  // mm/s along x
    double z;
  };
  auto judge = [](MPlateQualificationState& step, const Stripe& s) {
    MScanStripe2D stripe = stripemaker::Line(s.points, -40, s.z, 40, s.z);
    stripemaker::SetFov(stripe, 80, 180);
    stripemaker::SetPose(stripe, MTransform3D::Translation(0, 0, 300), s.status,
                         MPoint3D(s.speed, 0, 0));
    stripemaker::Outcome o{12345, false};
    step.GetFilterChain().RunFilter(stripe, o.code, o.accepted);
    return o;
  };
  const Stripe endStop{10, kEndStop, 0, 130}, noPosition{10, StatusNoData, 0, 130},
      few{50, StatusValid, 0, 130}, fast{130, StatusValid, 100, 130},
      offCentre{130, StatusValid, 0, 165}, good{130, StatusValid, 0, 130},
      slow{130, StatusValid, 10, 130}, quick{130, StatusValid, 300, 130};
  const struct {
    std::unique_ptr<MPlateQualificationState> step;
    std::vector<std::pair<Stripe, DWORD>> cases;  // the stripe and its code, 0 for accepted
  } chains[] = {
      {Entered<MPlateQualificationStateMeasureSide1>(),
       {{endStop, 156}, {noPosition, 157}, {few, 115}, {fast, 114}, {offCentre, 152},
        {good, 0}}},
      {Entered<MPlateQualificationStateMeasurePlane1>(),
       {{endStop, 156}, {noPosition, 157}, {few, 115}, {offCentre, 152}, {fast, 114},
        {good, 0}}},
      // The tilt comes before the points: a level scanner is refused however many it has.
      {Entered<MPlateQualificationStateMeasureOrientation1>(),
       {{endStop, 156}, {noPosition, 157}, {few, 153}, {good, 153}}},
      {Entered<MPlateQualificationStateMeasureVelocity>(),
       {{endStop, 156}, {noPosition, 157}, {few, 115}, {slow, 113}, {quick, 114},
        {Stripe{130, StatusValid, 100, 130}, 0}}},
  };
  for (size_t family = 0; family < std::size(chains); ++family) {
    for (const auto& [stripe, code] : chains[family].cases) {
      SCOPED_TRACE(testing::Message() << family << ": " << stripe.points << " points, status "
                                      << stripe.status << ", speed " << stripe.speed << ", z "
                                      << stripe.z);
      const stripemaker::Outcome o = judge(*chains[family].step, stripe);
      EXPECT_EQ(o.code, code);
      EXPECT_EQ(o.accepted, code == 0);
    }
  }
}

// Only a change reaches the client; a control outside the ten is refused.
TEST_F(PlateSteps, TheControlStoreTellsOnlyChanges) {
  controls.SetState(QualificationControlRetryButton, QualificationControlStateEnabled);
  controls.SetState(QualificationControlRetryButton, QualificationControlStateEnabled);
  controls.SetState(QualificationControlStartButton, QualificationControlStateHidden);
  controls.SetState(QualificationControlRetryButton, QualificationControlStateDisabled);
  EXPECT_EQ(facet.events, (Events{"control 5=1", "control 5=2"}));
  for (LONG control : {-1, 10}) {
    try {
      controls.SetState(control, QualificationControlStateEnabled);
      ADD_FAILURE() << control;
    } catch (const MException& error) {
      EXPECT_EQ(Utf8(error.GetError(error.GetCount() - 1)->GetName()),
                "MPlateQualificationControlState.SetState:ControlUnknown");
    }
  }
}

TEST(PlateReference, AMovementWithoutLengthHasNoDirection) {
  MPlateReference reference;
  reference.SetMovementLine(MPoint3D(1, 2, 3), MPoint3D(1, 2, 3));
  EXPECT_EQ(reference.GetMovementDirection().Norm(), 0.0);
  reference.SetMovementLine(MPoint3D(1, 2, 3), MPoint3D(1, 6, 6));
  const MPoint3D direction = reference.GetMovementDirection();
  EXPECT_DOUBLE_EQ(direction.y, 0.8);
  EXPECT_DOUBLE_EQ(direction.z, 0.6);
}

}  // namespace platestepstest
