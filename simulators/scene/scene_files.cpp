// The scene's calibration and qualification files.
#include "simulators/scene/scene_files.h"

#include "framework/filers/mbinaryfiler.h"
#include "framework/filers/mfiler.h"
#include "simulators/scene/scene_calibration.h"

namespace scene {

// Rigid keeps its rotation by rows, so column k, the image of unit axis k, is gathered from one
// element of each row.
MTransform3D ToTransform(const Rigid& rigid) {
  auto column = [&](int k) {
    return MPoint3D(rigid.rotation[0][k], rigid.rotation[1][k], rigid.rotation[2][k]);
  };
  MTransform3D t;
  t.SetAxes(column(0), column(1), column(2),
            MPoint3D(rigid.translation[0], rigid.translation[1], rigid.translation[2]));
  return t;
}

MQualificationInfo Qualification(const Scene& scene, const MQuorinScanner& calibration) {
  MQualificationInfo info;
  info.SetName(_T("Scene"));
  MScanReferenceSystem reference;
  reference.SetNew(true);
  // The GUID ties channel 0 to this very calibration.
  info.QualifyChannel(0, true, reference, calibration.GetGuid(),
                      ToTransform(scene.qualification()));
  info.SetScannerProperties(calibration.GetProperties());
  return info;
}

bool WriteSceneFiles(const Scene& scene, const MString& calibrationFile,
                     const MString& qualificationFile) {
  // Both files must come from this one object: Calibration renews the GUID on each call, so a
  // second call would leave the qualification naming a GUID that the calibration file does not
  // hold.
  const MQuorinScanner calibration = Calibration(scene);
  // A failure here leaves the qualification file untouched.
  if (!calibration.WriteFile(calibrationFile)) return false;
  IOutFilerBinary writer(qualificationFile, false);
  MFiler filer(nullptr, &writer);
  return Qualification(scene, calibration).WriteImp(filer);
}

}  // namespace scene
