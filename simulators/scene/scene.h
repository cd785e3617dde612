// The scene the simulators share: an arm that follows a scripted path of joint angles, a line
// scanner on its last link, and a known object in the arm's frame.
//
// Frames: the arm frame (the arm's base), the mount frame (the last link, as the arm driver
// reports it: axes u1, -u2, u3 at the origin of the simulator's pose) and the scanner frame,
// whose laser plane is y = 0 with the laser fanning out from the origin towards +z. A scanner
// point p lies in the arm frame at Mount(t) . qualification . p. The camera is a pinhole that
// sees the laser plane through a homography: the calibration that the scene writes is that
// homography's inverse, so a line rendered here and extracted by the system comes back on the
// object.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "simulators/arvo/arm_description.h"
#include "simulators/arvo/arm_path.h"

namespace scene {

using Vec3 = std::array<double, 3>;

// A rigid transform: x -> rotation . x + translation.
struct Rigid {
  std::array<Vec3, 3> rotation{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};  // rows
  Vec3 translation{0, 0, 0};

  Vec3 Apply(const Vec3& p) const;
  Vec3 Turn(const Vec3& d) const;
  Rigid Inverse() const;
  Rigid operator*(const Rigid& inner) const;
};

// The known object: a union of convex solids (balls and intersections of half-spaces), whose
// boundary the laser lights.
class SceneObject {
 public:
  enum class Kind { kPlane, kSphere, kStep, kPlate };

  // A plane through point with the outward normal; the solid is behind it.
  static SceneObject Plane(const Vec3& point, const Vec3& normal);
  static SceneObject Sphere(const Vec3& centre, double radius);
  // Two levels of a plane: the upper one `height` in front of the lower one on the side of
  // the edge that `across` points to. The edge runs through point, perpendicular to across.
  static SceneObject Step(const Vec3& point, const Vec3& normal, const Vec3& across,
                          double height);
  // A box: its top face centred on point with the outward normal, two side faces `width`
  // apart whose outward normals are +-across, end faces `length` apart, `thickness` deep.
  static SceneObject Plate(const Vec3& point, const Vec3& normal, const Vec3& across,
                           double width, double length, double thickness);

  Kind kind() const { return m_kind; }
  // Sphere: centre and radius; plane and step: the lower level's point and normal, the step's
  // across direction and height; plate: the top face's centre and normal, the side normal
  // (across), the thickness (height), width and length.
  const Vec3& point() const { return m_point; }
  const Vec3& normal() const { return m_normal; }
  const Vec3& across() const { return m_across; }
  double radius() const { return m_radius; }
  double height() const { return m_height; }
  double width() const { return m_width; }
  double length() const { return m_length; }

  // The first point where the ray from origin along the unit direction enters the solid (its
  // distance along the ray), and the outward normal there.
  std::optional<double> FirstHit(const Vec3& origin, const Vec3& direction, Vec3* normal) const;
  // The distance of p from the object's surface (signed: positive outside).
  double SurfaceDistance(const Vec3& p) const;

 private:
  struct HalfSpace {
    Vec3 normal;  // outward, unit
    double offset;  // inside: normal . x <= offset
  };
  struct Convex {
    bool ball = false;
    Vec3 centre{};
    double radius = 0;
    std::vector<HalfSpace> planes;
  };
  static std::optional<double> Enter(const Convex& c, const Vec3& origin, const Vec3& direction,
                                     Vec3* normal);

  Kind m_kind = Kind::kPlane;
  Vec3 m_point{}, m_normal{}, m_across{};
  double m_radius = 0, m_height = 0, m_width = 0, m_length = 0;
  std::vector<Convex> m_solids;
};

// The line scanner: the laser fan and the camera, in the scanner frame, and the image the
// camera makes of the laser line.
struct ScannerModel {
  double fanHalfAngle = 25.0;  // degrees either side of +z
  Vec3 camera{0, -70, 10};     // the camera's centre
  Vec3 target{0, 0, 130};      // the point on the laser plane the camera looks at
  double focal = 1780;         // pixels
  // The sensor as the controller reads it out: each line of an image block is one column u,
  // its pixels the rows v; 1024 lines of 1280 pixels.
  double centreU = 512, centreV = 640;
  int columns = 1024, rows = 1280;
  double sigma = 1.5;          // rows, the line's Gaussian profile across it
  // The line's peak, in grey levels above the background, at the reference laser power and
  // exposure; it is proportional to both (an exposure never sent counts as the reference; the
  // controller's dynamic laser power control holds the power at the reference) and the pixels
  // clip at the sensor's 255. A laser power of 0 leaves the laser dark.
  double peak = 180;
  double referencePower = 2048;  // of the laser's 0 to 4095
  double referenceLines = 20;    // integration lines: a laser profile's default exposure,
                                 // 100 µs, at the controller's 5 µs line time
  double background = 10;
  double noise = 2.0;          // standard deviation of the pixel noise, grey levels

  // The peak at a laser power and exposure (0 lines: the reference), or with the dynamic laser
  // power control on at the exposure.
  double PeakAt(std::uint16_t laserPower, std::uint16_t integrationLines, bool dlpc = false) const;
  // The homography from the laser plane's (x, z) to pixels: (u w, v w, w) = G (x, z, 1).
  std::array<Vec3, 3> PlaneToPixel() const;
  // Its inverse, pixels to (x, z): the scanner's calibration.
  std::array<Vec3, 3> PixelToPlane() const;
  // The pixel of a point of the laser plane (its y is not looked at); false behind the camera.
  bool Project(const Vec3& scannerPoint, double* u, double* v) const;
  // The point of the laser plane a pixel sees.
  Vec3 Unproject(double u, double v) const;
  // The camera's axes (rows: its x, y and z) in the scanner frame.
  std::array<Vec3, 3> CameraAxes() const;
};

// The arm's path: the joints go from one set of angles to another in `sweep` seconds and back,
// over and over (before time 0 they hold the first set). Linear: at a constant speed that turns
// at once at either end; smooth: as a cosine, so that the mount's speed changes smoothly (its
// largest, half-way, is pi/2 times the linear sweep's).
class SweepPath : public arvosim::ArmPath {
 public:
  enum class Speed { kLinear, kSmooth };

  SweepPath(const arvosim::JointAngles& from, const arvosim::JointAngles& to, double sweep,
            Speed speed = Speed::kLinear)
      : m_from(from), m_to(to), m_sweep(sweep), m_speed(speed) {}
  arvosim::JointAngles At(double seconds) const override;
  // The same ends and sweep time at another speed.
  SweepPath WithSpeed(Speed speed) const { return SweepPath(m_from, m_to, m_sweep, speed); }

 private:
  arvosim::JointAngles m_from, m_to;
  double m_sweep;
  Speed m_speed;
};

// One column of the laser line in a frame: the centre row, and the lit point in the scanner
// and arm frames.
struct LinePoint {
  int column = 0;
  double row = 0;
  Vec3 scannerPoint{}, armPoint{};
};

class Scene {
 public:
  // The standard scene with the object of the kind, placed in front of the scanner at the
  // middle of the path. Sphere radius 20 mm; the step is 5 mm high.
  static Scene Standard(SceneObject::Kind kind);
  // "plane", "sphere", "step" or "plate"; none for another name.
  static std::optional<Scene> Named(const std::string& name);

  // The same scene with another object.
  Scene WithObject(const SceneObject& object) const {
    Scene s = *this;
    s.m_object = object;
    return s;
  }
  // The same scene on another path.
  Scene WithPath(std::shared_ptr<const arvosim::ArmPath> path) const {
    Scene s = *this;
    s.m_path = std::move(path);
    return s;
  }
  // The same scene with its sweep at a smooth speed (see SweepPath).
  Scene WithSmoothSweep() const;
  // The same scene with a scanner that exposes its line `seconds` after the trigger of its
  // frame (the arm's position is taken at the trigger): the velocity compensation's constant
  // delay.
  Scene WithExposureDelay(double seconds) const {
    Scene s = *this;
    s.m_exposureDelay = seconds;
    return s;
  }

  const arvosim::ArmDescription& arm() const { return m_arm; }
  std::shared_ptr<const arvosim::ArmPath> path() const { return m_path; }
  // The seconds of one sweep over the object.
  double duration() const { return m_duration; }
  const SceneObject& object() const { return m_object; }
  const ScannerModel& scanner() const { return m_scanner; }
  // Scanner frame to mount frame.
  const Rigid& qualification() const { return m_qualification; }
  // Seconds from a frame's trigger to the exposure of its line (0: at the trigger).
  double exposureDelay() const { return m_exposureDelay; }
  std::uint32_t seed() const { return m_seed; }
  void SetSeed(std::uint32_t seed) { m_seed = seed; }

  // The mount's pose in the arm frame at time t (seconds on the path), for the joint angles
  // in whole encoder counts, as the arm reports them.
  Rigid Mount(double t) const;
  // The mount's pose for the joint angles as they are, not rounded to encoder counts.
  Rigid MountOf(const arvosim::JointAngles& angles) const;
  // Scanner frame to arm frame at time t.
  Rigid ScannerPose(double t) const;
  // The laser line the camera sees at time t, one point per column it crosses, in column order.
  std::vector<LinePoint> LaserLine(double t) const;
  // The same into line, whose storage is reused.
  void LaserLine(double t, std::vector<LinePoint>& line) const;

 private:
  // The fan is sampled at kFanSamples angles evenly from -fanHalfAngle to +fanHalfAngle.
  static constexpr int kFanSamples = 2049;
  double FanAngle(int sample) const;
  // The fan ray at angle a (degrees), in the scanner frame.
  static Vec3 FanRay(double angle);
  // The lit point of the fan ray (a unit direction of the fan), when the camera sees it.
  std::optional<Vec3> LitPoint(const Rigid& pose, const Vec3& ray) const;
  // The lit point whose pixel is in column c, on the fan between the lit samples at angles
  // from and to (pixel columns uFrom and uTo on either side of c), with its row; false when
  // a point between them is not lit or not seen.
  bool ColumnPoint(const Rigid& pose, const std::array<Vec3, 3>& toPixel, int c, double from,
                   double uFrom, double to, double uTo, Vec3* point, double* row) const;

  arvosim::ArmDescription m_arm;
  std::shared_ptr<const arvosim::ArmPath> m_path;
  std::shared_ptr<const SweepPath> m_sweep;  // the standard path
  double m_duration = 2.0;
  double m_exposureDelay = 0;
  ScannerModel m_scanner;
  Rigid m_qualification;
  SceneObject m_object;
  std::uint32_t m_seed = 1;
  std::vector<Vec3> m_fan;  // the fan's sample rays, made with the scanner
};

}  // namespace scene
