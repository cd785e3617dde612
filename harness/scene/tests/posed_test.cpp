// The localiser's side of the road below the COM interfaces: the scene's files as the system
// reads them, the arm's counts through the arm driver's own decoding, parameter files and
// kinematics, the qualification's tool pose and the stripe conversion put the laser line's
// exact pixels back on the scene's object.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "api/QuorinApi/pipeline/mconvertorscanstripe2dto3d.h"
#include "api/QuorinApi/pipeline/toolpose.h"
#include "framework/filers/mbinaryfiler.h"
#include "framework/filers/mtaggedxmlfilertext.h"
#include "framework/scandata/mcalibrationevaluatorset.h"
#include "framework/scandata/mscanstripe2d.h"
#include "framework/scandata/mscanstripepixel.h"
#include "localisers/QuorinArvoServer/arm/arvo_armfiles.h"
#include "localisers/QuorinArvoServer/arm/arvo_decode.h"
#include "localisers/QuorinArvoServer/arm/arvo_kinematics.h"
#include "simulators/arvo/arm_model.h"
#include "simulators/scene/scene_files.h"

namespace scene {
namespace {

// Takes each named scene on a round trip: the scene gives the exact pixels of its laser line at a
// time t and the simulated arm's reply for the same time, and the system's reading, decoding and
// conversion code must turn the two back into 3D points on the object. SetUp writes the scene's
// calibration, qualification and arm files and reads them back, so the test works from parsed
// files and not from the scene's own values. Mount then supplies the arm's pose, and the test
// joins it with the tool pose and the evaluated stripe.
class Posed : public ::testing::TestWithParam<const char*> {
 protected:
  Posed() : m_scene(*Scene::Named(GetParam())), m_model(m_scene.arm(), m_scene.path()) {}

  void SetUp() override {
    const std::string root = std::getenv("QUORIN_ROOT");
    const MString calibrationFile = MTaggedXmlFromUtf8(root + "/scene.asc");
    const MString qualificationFile = MTaggedXmlFromUtf8(root + "/scene.qlf");
    ASSERT_TRUE(WriteSceneFiles(m_scene, calibrationFile, qualificationFile));
    ASSERT_TRUE(m_calibration.ReadFile(calibrationFile));
    m_evaluators.SetScanner(m_calibration);
    IInFilerBinary reader(qualificationFile);
    MFiler filer(&reader, nullptr);
    ASSERT_TRUE(m_qualification.ReadImp(filer));
    // Ties the two files together by the calibration's GUID: a qualification made for another
    // calibration would give a tool pose that does not belong to these evaluators.
    ASSERT_TRUE(m_qualification.AreAllChannelsQualifiedFor(m_calibration.GetGuid()));

    ASSERT_TRUE(arvosim::WriteArmFiles(m_scene.arm(), root));
    const MString folder = MTaggedXmlFromUtf8(root + "/");
    ASSERT_TRUE(arvo::ReadParameters(arvo::ArmFileName(folder, m_scene.arm().serial, _T(".par")),
                                     6, &m_parameters));
  }

  // The mount's pose as the arm driver computes it from the counts the arm sends at time t.
  MTransform3D Mount(double t) {
    const auto reply = m_model.Handle({'D'}, t);
    EXPECT_TRUE(reply.has_value());
    arvo::EncoderLayout layout;
    // Degrees per encoder count, used again below to turn counts into angles: an axis with 36000
    // pulses gets 0.01, so a count of 9000 becomes 90 degrees.
    for (int a = 0; a < arvo::kMaxAxes; ++a) layout.resolution[a] = 360.0 / m_scene.arm().pulses[a];
    std::int32_t counts[arvo::kMaxAxes] = {};
    arvo::DecodeEncoders(layout, reply->data(), 6, counts);
    double angles[arvo::kMaxAxes] = {};
    for (int a = 0; a < arvo::kMaxAxes; ++a) angles[a] = counts[a] * layout.resolution[a];
    arvo::cArvo_KinematicModel model;
    model.blocks = m_parameters.blocks;
    // The scene's arm holds its temperatures in tenths, so 215 reaches the model as 21.5.
    model.temperature1 = m_scene.arm().temperature1 / 10.0;
    model.temperature2 = m_scene.arm().temperature2 / 10.0;
    arvo::cArvo_Pose pose;
    arvo::FrameMethod(model, angles, {0, 0, 0}, false, &pose);
    // The driver reports the mount with its second axis reversed.
    MTransform3D mount;
    // Negating one axis flips the handedness of the frame, so the sign must stay in step with the
    // frame the qualification is expressed in.
    mount.SetAxes(MPoint3D(pose.u1.x, pose.u1.y, pose.u1.z),
                  MPoint3D(-pose.u2.x, -pose.u2.y, -pose.u2.z),
                  MPoint3D(pose.u3.x, pose.u3.y, pose.u3.z),
                  MPoint3D(pose.origin.x, pose.origin.y, pose.origin.z));
    return mount;
  }

  // Must stay declared before m_model, which is constructed from this scene's arm and path:
  // members are initialised in the order of declaration.
  Scene m_scene;
  arvosim::ArmModel m_model;
  MQuorinScanner m_calibration;
  MCalibrationEvaluatorSet m_evaluators;
  MQualificationInfo m_qualification;
  arvo::cArvo_Parameters m_parameters;
};

TEST_P(Posed, ExactPixelsComeBackOnTheObject) {
  size_t total = 0;
  for (double t : {0.1, 0.6, 1.0, 1.5, 1.9}) {
    SCOPED_TRACE(t);
    MScanStripePixel pixels;
    for (const LinePoint& p : m_scene.LaserLine(t)) {
      MScanPixel pixel;
      pixel.SetCoordinate(MPoint2D(p.column, p.row));
      pixels.GetPixels().Add(pixel);
    }
    MScanStripe2D stripe;
    // With the field of view check off, each pixel must yield a stripe point; a dropped pixel
    // fails here instead of quietly shortening the stripe.
    ASSERT_EQ(m_evaluators.ConvertStripe(pixels, stripe, kFovCheckNone),
              pixels.GetPixels().GetSize());
    MPositionInfoScanning position;
    // The pose is taken at the same t as the laser line above; another time would put the stripe
    // where the scanner was not.
    position.SetMachineLocation(Mount(t), MakeStatus(0, 0, 0));
    SetToolPose(position, &m_qualification, 0);
    // The convertor is given only the stripe, so the completed position has to reach it through
    // this call.
    ASSERT_TRUE(stripe.SetPositionInfo(position));
    MConvertorScanStripe2DTo3D convertor(&stripe, nullptr);
    MArray<MPoint3D> points;
    ASSERT_EQ(convertor.GetConvertedData(points, false, false), stripe.GetSize());
    for (int i = 0; i < points.GetSize(); ++i) {
      const MPoint3D& p = points[i];
      ASSERT_NEAR(m_scene.object().SurfaceDistance({p.x, p.y, p.z}), 0, 1e-4) << i;
    }
    total += static_cast<size_t>(points.GetSize());
  }
  // Keeps the test from passing on nothing: with no pixels the size checks compare 0 with 0 and
  // the distance loop never runs. Over five times, 300 points are 60 a stripe on average.
  EXPECT_GT(total, 300u);
}

INSTANTIATE_TEST_SUITE_P(Scenes, Posed, ::testing::Values("plane", "sphere", "step"));

}  // namespace
}  // namespace scene
