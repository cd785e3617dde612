// The scene's calibration file.
#include "simulators/scene/scene_calibration.h"

#include <algorithm>

#include "framework/filers/mfilertagged.h"
#include "framework/filers/mtaggedasciifiler.h"
#include "framework/scandata/mscannerprofile.h"
#include "scanserver/interfaces/keskdscanner.h"
#include "scanserver/interfaces/scannerservice.h"

namespace scene {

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
  // The field of view: the plane region the sensor's corners bound.
  double minX = 1e300, maxX = -1e300, minZ = 1e300, maxZ = -1e300;
  for (double u : {0.0, m.columns - 1.0}) {
    for (double v : {0.0, m.rows - 1.0}) {
      const Vec3 p = m.Unproject(u, v);
      minX = std::min(minX, p[0]);
      maxX = std::max(maxX, p[0]);
      minZ = std::min(minZ, p[2]);
      maxZ = std::max(maxZ, p[2]);
    }
  }
  map.SetFieldOfView(MFieldOfView(MPoint2D(minX, minZ), MPoint2D(maxX, maxZ)));
  map.SetSigma(0.01);
  MQuorinScanner scanner(1);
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
