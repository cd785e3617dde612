// Purpose: the plate fitter recovers the scene's scanner transform and velocity delay from the
// plate qualification's stripes, within the bounds noise allows, and answers every failure it
// can meet with its status.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <functional>

#include "api/QuorinApi/platequalification/mfitterqualificationplate.h"
#include "framework/core/merror.h"
#include "simulators/scene/scene_plate_data.h"

namespace scene {
namespace {

// The scene's true scanner transform, scanner frame to mount frame.
MTransform3D TrueScanner(const PlateScene& plate) {
  const Rigid& q = plate.scene().qualification();
  MTransform3D t;
  for (int i = 0; i < 3; ++i) {
    for (int k = 0; k < 3; ++k) t(i, k) = q.rotation[i][k];
    t(i, 3) = q.translation[i];
  }
  return t;
}

struct Errors {
  double translation = 0;  // mm
  double rotation = 0;     // largest element difference of the axes
  double delay = 0, slope = 0;
};

Errors Compare(const MPlateFitResult& result, const PlateScene& plate,
               const PlateStripeOptions& options) {
  const MTransform3D truth = TrueScanner(plate);
  Errors e;
  e.translation = (result.ScannerTransform.GetTranslation() - truth.GetTranslation()).Norm();
  for (int i = 0; i < 3; ++i) {
    for (int k = 0; k < 3; ++k) {
      e.rotation = std::fmax(e.rotation, std::fabs(result.ScannerTransform(i, k) - truth(i, k)));
    }
  }
  e.delay = std::fabs(result.Velocity.Delay - options.delay);
  e.slope = std::fabs(result.Velocity.Slope - options.slope);
  return e;
}

int FitData(const MPlateQualificationData& data, double width, MPlateFitResult* result = nullptr) {
  MFitterQualificationPlate fitter;
  if (!fitter.LoadMeasurements(data, width)) return -1;
  const int status = fitter.Fit();
  if (result) fitter.GetResult(*result);
  return status;
}

TEST(PlateFit, NoiseFreeDataGiveTheScenesScannerAndDelay) {
  const PlateScene plate;
  PlateStripeOptions options;
  MPlateQualificationData data;
  FillPlateData(plate, options, data);
  MPlateFitResult result;
  ASSERT_EQ(FitData(data, data.GetPlateWidth(), &result), 0);
  const Errors e = Compare(result, plate, options);
  EXPECT_LT(e.translation, 1e-6);
  EXPECT_LT(e.rotation, 1e-6);
  EXPECT_LT(e.delay, 1e-9);
  EXPECT_LT(e.slope, 1e-9);
  EXPECT_EQ(result.Velocity.Formula, 4);
  EXPECT_EQ(result.Velocity.Center.x, 0);
  EXPECT_EQ(result.Velocity.Center.y, 200);
  EXPECT_EQ(result.Velocity.SlopeX, 0);
  EXPECT_EQ(result.Velocity.SlopeXdZ, 0);
  EXPECT_EQ(result.Velocity.TanAlfa0, 0);
  EXPECT_LT(result.Statistics.GetRms(), 1e-6);
  EXPECT_GT(result.Statistics.GetCount(), 0.9 * 100 * 300);
  EXPECT_TRUE(std::isfinite(result.ConditionNumber));
  std::printf("noise-free: translation %.3g mm, axes %.3g, delay %.3g s, slope %.3g s\n",
              e.translation, e.rotation, e.delay, e.slope);
}

TEST(PlateFit, AnotherDelayAndWidthAreRecoveredToo) {
  const PlateScene plate(150);
  PlateStripeOptions options;
  options.delay = -0.0008;
  options.slope = 0.0012;
  options.rays = 500;
  MPlateQualificationData data;
  FillPlateData(plate, options, data);
  MPlateFitResult result;
  ASSERT_EQ(FitData(data, 150, &result), 0);
  const Errors e = Compare(result, plate, options);
  EXPECT_LT(e.translation, 1e-6);
  EXPECT_LT(e.rotation, 1e-6);
  EXPECT_LT(e.delay, 1e-9);
  EXPECT_LT(e.slope, 1e-9);
}

TEST(PlateFit, NoisyDataWithOutliersStayWithinBounds) {
  const PlateScene plate;
  PlateStripeOptions options;
  options.noise = 0.02;
  options.outliers = 0.02;
  for (std::uint32_t seed : {1u, 2u, 3u}) {
    SCOPED_TRACE(seed);
    options.seed = seed;
    MPlateQualificationData data;
    FillPlateData(plate, options, data);
    MPlateFitResult result;
    ASSERT_EQ(FitData(data, data.GetPlateWidth(), &result), 0);
    const Errors e = Compare(result, plate, options);
    EXPECT_LT(e.translation, 0.005);
    EXPECT_LT(e.rotation, 5e-5);
    EXPECT_LT(e.delay, 2e-5);
    EXPECT_LT(e.slope, 5e-5);
    // The outliers are left out: the residuals are those of the noise.
    EXPECT_LT(result.Statistics.GetRms(), 0.03);
    std::printf("noise 0.02 mm, 2 %% outliers, seed %u: translation %.3g mm, axes %.3g, "
                "delay %.3g s, slope %.3g s, rms %.3g mm\n",
                seed, e.translation, e.rotation, e.delay, e.slope, result.Statistics.GetRms());
  }
}

// The data with line `line` rewritten stripe by stripe.
void Rewrite(MPlateQualificationData& data, int line,
             const std::function<void(MScanStripe2D&, int)>& change) {
  MScanLine2D copy;
  data.GetLine(copy, line);
  data.ClearLine(line);
  for (int k = 0; k < copy.GetSize(); ++k) {
    MScanStripe2D stripe = copy.GetAt(k);
    change(stripe, k);
    data.AddStripe(line, stripe);
  }
}

MPlateQualificationData& Standard() {
  static const PlateScene plate;
  static MPlateQualificationData data;
  if (data.GetLineCount() == 0) FillPlateData(plate, PlateStripeOptions(), data);
  return data;
}

void CopyData(const MPlateQualificationData& from, MPlateQualificationData& to) {
  for (int line = 0; line < from.GetLineCount(); ++line) {
    for (int k = 0; k < from.GetStripeCount(line); ++k) {
      MScanStripe2D s;
      from.GetStripe(s, line, k);
      to.AddStripe(line, s);
    }
  }
  to.SetPlateWidth(from.GetPlateWidth());
}

TEST(PlateFit, LoadRefusesTheWrongLinesAndStripes) {
  struct Case {
    const char* name;
    std::function<void(MPlateQualificationData&)> change;
  };
  const Case cases[] = {
      {"EightLines", [](MPlateQualificationData& d) { d.ClearLine(8); }},
      {"TenLines",
       [](MPlateQualificationData& d) { d.AddStripe(9, *Standard().GetStripeAt(0, 0)); }},
      {"NineStripes",
       [](MPlateQualificationData& d) {
         MScanLine2D line;
         d.GetLine(line, 3);
         d.ClearLine(3);
         for (int k = 0; k < 9; ++k) d.AddStripe(3, line.GetAt(k));
       }},
      {"ElevenStripes",
       [](MPlateQualificationData& d) { d.AddStripe(5, *Standard().GetStripeAt(5, 0)); }},
      {"TwentyOneVelocityStripes",
       [](MPlateQualificationData& d) { d.AddStripe(8, *Standard().GetStripeAt(8, 0)); }},
      {"InvalidPoseStatus",
       [](MPlateQualificationData& d) {
         Rewrite(d, 4, [](MScanStripe2D& s, int k) {
           if (k != 7) return;
           MPositionInfoScanning info(s.GetPositionInfo());
           info.SetMachineLocation(info.GetMachineLocation(), 0x20000000);
           ASSERT_TRUE(s.SetPositionInfo(info));
         });
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MPlateQualificationData data;
    CopyData(Standard(), data);
    c.change(data);
    if (std::string(c.name) == "EightLines") {
      // A cleared line is still a line: drop it by building eight.
      MPlateQualificationData eight;
      for (int line = 0; line < 8; ++line) {
        for (int k = 0; k < data.GetStripeCount(line); ++k) {
          eight.AddStripe(line, *data.GetStripeAt(line, k));
        }
      }
      EXPECT_EQ(FitData(eight, 200), -1);
      continue;
    }
    EXPECT_EQ(FitData(data, 200), -1);
  }
}

TEST(PlateFit, AWidthThatIsNotSetOrNotPositiveIsMissingSetup) {
  for (double width : {0.0, -200.0, std::nan(""), HUGE_VAL}) {
    SCOPED_TRACE(width);
    EXPECT_EQ(FitData(Standard(), width), MFitterQualificationPlate::kMissingSetup);
  }
  MFitterQualificationPlate never;
  EXPECT_EQ(never.Fit(), MFitterQualificationPlate::kMissingSetup);
}

struct StatusCase {
  const char* name;
  int line;
  std::function<void(MScanStripe2D&, int)> change;
  int status;
};

class Status : public testing::TestWithParam<StatusCase> {};

TEST_P(Status, AnswersTheFailure) {
  MPlateQualificationData data;
  CopyData(Standard(), data);
  Rewrite(data, GetParam().line, GetParam().change);
  EXPECT_EQ(FitData(data, 200), GetParam().status);
}

// The second plane pass moved along the first's path: its poses take the first's positions.
void AlongTheFirstPass(MScanStripe2D& s, int k) {
  MPositionInfoScanning info(s.GetPositionInfo());
  MTransform3D pose = info.GetMachineLocation();
  pose.SetTranslation(Standard().GetStripeAt(2, k)->GetPositionInfo().GetMachineLocation()
                          .GetTranslation());
  info.SetMachineLocation(pose, info.GetMachineLocationStatus());
  ASSERT_TRUE(s.SetPositionInfo(info));
}

void StandingStill(MScanStripe2D& s, int) {
  MPositionInfoScanning info(s.GetPositionInfo());
  info.SetMachineLocation(Standard().GetStripeAt(2, 0)->GetPositionInfo().GetMachineLocation(),
                          info.GetMachineLocationStatus());
  ASSERT_TRUE(s.SetPositionInfo(info));
}

void NoPoints(MScanStripe2D& s, int k) {
  if (k == 4) s.SetSize(1);
}

void LevelLine(MScanStripe2D& s, int) {
  for (int i = 0; i < s.GetSize(); ++i) {
    MPoint3D c = s[i].GetCoordinate();
    c.z = 130;
    s[i].SetCoordinate(c);
  }
}

void NoDelayArgument(MScanStripe2D& s, int) {
  for (int i = 0; i < s.GetSize(); ++i) s[i].SetRelativeCaptureTime(0);
}

INSTANTIATE_TEST_SUITE_P(
    PlateFit, Status,
    testing::Values(
        // Plane passes along one line give a zero plate normal (the cross product of their
        // directions): the fitter stops with BadData before any step uses it.
        StatusCase{"ParallelPlanePasses", 3, AlongTheFirstPass, 1},
        StatusCase{"AStripeWithoutALine", 6, NoPoints, 1},
        // No line fits through the poses of a pass that stands still: FailedToFitLine.
        StatusCase{"FirstPlanePassStandingStill", 2, StandingStill, 4}),
    [](const testing::TestParamInfo<StatusCase>& info) { return std::string(info.param.name); });

TEST(PlateFit, AnUnobservableDelayParameterIsSingular) {
  MPlateQualificationData data;
  CopyData(Standard(), data);
  for (int line = 0; line < 9; ++line) Rewrite(data, line, NoDelayArgument);
  EXPECT_EQ(FitData(data, 200), MFitterQualificationPlate::kSingular);
}

// Every top-face line level in the laser plane: no axis pair solves for them.
TEST(PlateFit, LevelLinesEverywhereGiveNoSolution) {
  MPlateQualificationData data;
  CopyData(Standard(), data);
  for (int line = 2; line < 9; ++line) Rewrite(data, line, LevelLine);
  EXPECT_EQ(FitData(data, 200), MFitterQualificationPlate::kNoSolutionFound);
}

TEST(PlateFit, ResidualsThatAreNotFiniteNeverEnterTheStep) {
  // One stripe of the velocity pass with a velocity that is not a number: its points drop out.
  MPlateQualificationData data;
  CopyData(Standard(), data);
  Rewrite(data, 8, [](MScanStripe2D& s, int k) {
    if (k != 3) return;
    MPositionInfoScanning info(s.GetPositionInfo());
    info.SetDerivatives(MPoint3D(std::nan(""), 0, 0), MPoint3D(), info.GetOrientation(),
                        MQuaternion(0, 0, 0, 0), MQuaternion(0, 0, 0, 0), StatusValid);
    ASSERT_TRUE(s.SetPositionInfo(info));
  });
  MPlateFitResult result;
  ASSERT_EQ(FitData(data, 200, &result), 0);
  const Errors e = Compare(result, PlateScene(), PlateStripeOptions());
  EXPECT_LT(e.translation, 1e-6);
  EXPECT_LT(e.delay, 1e-9);
  EXPECT_EQ(result.Statistics.GetCount(),
            [&] {
              int points = 0;
              for (int line = 0; line < 9; ++line) {
                for (int k = 0; k < 20; ++k) points += data.GetPointCount(line, k);
              }
              return points - data.GetPointCount(8, 3);
            }());
}

// One point of the velocity pass with the largest delay argument a double holds: at the first
// step's slope of 0 its delay is 0, so its pose and residual stay those of the others, but its
// entry of the slope's column overflows, so the step's matrix is not finite and the solver
// cannot decompose it.
TEST(PlateFit, AStepTheSolverCannotDecomposeIsSingular) {
  MPlateQualificationData data;
  CopyData(Standard(), data);
  Rewrite(data, 8, [](MScanStripe2D& s, int k) {
    if (k == 10) s[0].SetRelativeCaptureTime(DBL_MAX);
  });
  EXPECT_EQ(FitData(data, 200), MFitterQualificationPlate::kSingular);
}

TEST(PlateFit, StatusFromTheExceptionsClass) {
  struct Case {
    MException chain;
    int status;
  };
  MException empty;
  const Case cases[] = {{empty, 3},
                        {MException(MErrorBadInput()), 1},
                        {MException(MErrorOutOfMemory()), 2},
                        {MException(MErrorUserEscape()), 5},
                        {MException(MErrorInternal(7)), 3},
                        {MException(MError(_T("MFitterQualificationPlate.Iterate:"
                                              "FailedToOrthogonaliseDRplate"))),
                         4}};
  for (const Case& c : cases) {
    EXPECT_EQ(MFitterQualificationPlate::FitStatusFromException(c.chain), c.status);
  }
}

}  // namespace
}  // namespace scene
