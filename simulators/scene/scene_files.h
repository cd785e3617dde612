// The files the system under test loads for a scene: the scanner's calibration file and the
// qualification file, whose one channel is qualified, for that calibration, with the scene's
// transform from the scanner to the mount.
#pragma once

#include "framework/core/mstring.h"
#include "framework/math/mtransform.h"
#include "framework/qualification/mqualificationinfo.h"
#include "framework/scandata/mquorinscanner.h"
#include "simulators/scene/scene.h"

namespace scene {

MTransform3D ToTransform(const Rigid& rigid);
MQualificationInfo Qualification(const Scene& scene, const MQuorinScanner& calibration);
// Writes both files; false when one cannot be written.
bool WriteSceneFiles(const Scene& scene, const MString& calibrationFile,
                     const MString& qualificationFile);

}  // namespace scene
