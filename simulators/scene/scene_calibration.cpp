// The scene's calibration file.
#include "simulators/scene/scene_calibration.h"

#include <algorithm>
#include <utility>

#include "framework/filers/mfilertagged.h"
#include "framework/filers/mtaggedasciifiler.h"
#include "framework/scandata/mfgprofile.h"
#include "framework/scandata/mscannerprofile.h"
#include "scanserver/interfaces/keskdscanner.h"
#include "scanserver/interfaces/scannerservice.h"

namespace scene {
namespace {

// A digital line scanner with one laser channel, as the line-scanner module accepts.
constexpr LONG kDigitalOneChannelType = 21;

}  // namespace

MQuorinScanner Calibration(const Scene& scene) {
  const ScannerModel& m = scene.scanner();
  // H takes (u, v, 1) to (X, Y, Z, W), the plane point being (X / W, Z / W); its row Y is
  // not used.
  const auto toPlane = m.PixelToPlane();
  MPerspective perspective;
  for (int c = 0; c < 3; ++c) {
    perspective.SetElement(0, c, toPlane[0][c]);
    perspective.SetElement(2, c, toPlane[1][c]);
    perspective.SetElement(3, c, toPlane[2][c]);
  }
  MCalibrationMap map;
  map.SetPerspective(perspective);
  map.SetFieldOfViewUV(0, 0, m.columns - 1, m.rows - 1);
  map.SetPinhole(MPoint3D(m.camera[0], m.camera[1], m.camera[2]));
  // The field of view: the rectangle of the plane inside the region the sensor sees, bounded
  // by the sensor's first and last columns in x and its first and last rows in z.
  const double lastU = m.columns - 1.0, lastV = m.rows - 1.0;
  // The range of one axis between two edges, each given by its two corners.
  auto between = [](Vec3 a0, Vec3 a1, Vec3 b0, Vec3 b1, int axis) {
    if (a0[axis] + a1[axis] > b0[axis] + b1[axis]) {
      std::swap(a0, b0);
      std::swap(a1, b1);
    }
    return std::pair{std::max(a0[axis], a1[axis]), std::min(b0[axis], b1[axis])};
  };
  const auto [minX, maxX] = between(m.Unproject(0, 0), m.Unproject(0, lastV), m.Unproject(lastU, 0),
                                  m.Unproject(lastU, lastV), 0);
  const auto [minZ, maxZ] = between(m.Unproject(0, 0), m.Unproject(lastU, 0), m.Unproject(0, lastV),
                                  m.Unproject(lastU, lastV), 2);
  map.SetFieldOfView(MFieldOfView(MPoint2D(minX, minZ), MPoint2D(maxX, maxZ)));
  map.SetSigma(0.01);
  MQuorinScanner scanner(1);
  scanner.GetProperties().SetScannerType(kDigitalOneChannelType);
  // The sensor's settings: its whole image as the video window, but for the first four
  // columns (the sensor's window starts at a non-zero multiple of four).
  MFGProfile profile;
  profile.SetType(MFGProfile::TypeKeskD);
  MDeviceInfoDigitalChannel& channel = profile.GetDeviceInfoKeskD().GetChannelSettings();
  channel.VideoWin_x1 = 4;
  channel.VideoWin_y1 = 0;
  channel.VideoWin_W = static_cast<USHORT>(m.columns - 4);
  channel.VideoWin_H = static_cast<USHORT>(m.rows);
  scanner.SetFGProfile(profile);
  scanner.SetCalibrationMap(0, map);
  scanner.RenewGuid();
  return scanner;
}

bool WriteCalibration(const Scene& scene, const MString& path) {
  return Calibration(scene).WriteFile(path);
}

bool WriteServiceConfiguration(const MString& path, const MString& calibrationFileName) {
  MScannerProfile profile;
  profile.SetScannerModule(MGuid(CLSID_CoMScannerModuleKeskD));
  profile.SetCaptureStore(MGuid(CLSID_CoMCaptureStore));
  profile.SetCaptureImageStore(MGuid(CLSID_CoMCaptureImageStore));
  profile.SetCalibrationMapFileName(calibrationFileName);
  IOutFilerTaggedAscii writer(path);
  MFilerTagged filer(nullptr, &writer);
  return profile.Write(filer, _T("Scanner Profile"));
}

}  // namespace scene
