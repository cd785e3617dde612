// The scene's calibration file.
#include "simulators/scene/scene_calibration.h"

#include <algorithm>

#include "framework/filers/mfilertagged.h"
#include "framework/filers/mtaggedasciifiler.h"
#include "framework/scandata/mfgprofile.h"
#include "framework/scandata/mscannerprofile.h"
#include "scanserver/interfaces/keskdscanner.h"
#include "scanserver/interfaces/scannerservice.h"

namespace scene {
namespace {

constexpr LONG kSceneScannerType = 3;

}  // namespace

MQuorinScanner Calibration(const Scene& scene) {
  const ScannerModel& m = scene.scanner();
  // H takes (u, v, 1) to (X, Y, Z, W), the plane point being (X / W, Z / W); its row Y is
  // not used. The camera's x axis lies along the plane's, so Z and W depend on v alone, and
  // the depth Z / W tends to z0 as v grows without bound. Measured from z0, the depth has the
  // legacy form whose inverse the system takes exactly; the map's reference system adds z0
  // back.
  const auto toPlane = m.PixelToPlane();
  const double z0 = toPlane[1][1] / toPlane[2][1];
  MPerspective perspective;
  for (int c = 0; c < 3; ++c) {
    perspective.SetElement(0, c, toPlane[0][c]);
    perspective.SetElement(2, c, toPlane[1][c] - z0 * toPlane[2][c]);
    perspective.SetElement(3, c, toPlane[2][c]);
  }
  MCalibrationMap map;
  map.SetPerspective(perspective);
  MTransform3D fromLegacy;
  fromLegacy.SetTranslation(0, 0, z0);
  map.SetRefSystem(fromLegacy);
  map.SetFieldOfViewUV(0, 0, m.columns - 1, m.rows - 1);
  map.SetPinhole(MPoint3D(m.camera[0], m.camera[1], m.camera[2]));
  // The field of view, the range the scanner is rated for: 100 mm deep about the depth the
  // camera looks at, as wide as the whole sensor sees over that depth. The first and the last
  // column each see a line of the plane, which bounds the sensor's view on either side.
  const double minZ = m.target[2] - 50, maxZ = m.target[2] + 50;
  const auto columnX = [&m](double u, double z) {
    const Vec3 a = m.Unproject(u, 0), b = m.Unproject(u, m.rows - 1.0);
    return a[0] + (b[0] - a[0]) * (z - a[2]) / (b[2] - a[2]);
  };
  double minX = -1e300, maxX = 1e300;
  for (const double z : {minZ, maxZ}) {
    const double first = columnX(0, z), last = columnX(m.columns - 1.0, z);
    minX = std::max(minX, std::min(first, last));
    maxX = std::min(maxX, std::max(first, last));
  }
  map.SetFieldOfView(MFieldOfView(MPoint2D(minX, minZ), MPoint2D(maxX, maxZ)));
  map.SetSigma(0.01);
  MQuorinScanner scanner(1);
  scanner.SetCalibrationMap(0, map);
  // The sensor set-up the calibration was made with: a KeskD head whose video window is the
  // whole sensor but for the first and last four rows (the window's x runs along the rows; its
  // left edge and width go in steps of four, and it cannot start at 0).
  MFGProfile profile;
  profile.SetType(MFGProfile::TypeKeskD);
  MDeviceInfoDigitalChannel& channel = profile.GetDeviceInfoKeskD().GetChannelSettings();
  channel.VideoWin_x1 = 4;
  channel.VideoWin_y1 = 0;
  channel.VideoWin_W = static_cast<USHORT>(m.rows - 8);
  channel.VideoWin_H = static_cast<USHORT>(m.columns);
  scanner.SetFGProfile(profile);
  // A single-channel digital line scanner, the one the simulated controller says it is.
  scanner.GetProperties().SetScannerType(kSceneScannerType);
  scanner.GetProperties().SetSerial(_T("4711"));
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
