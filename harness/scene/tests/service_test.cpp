// The scanner service's configuration for a scene: the service and the scanner driver's
// calibration object find it through the one registry value, and the calibration object loads
// the scene's calibration file from it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "framework/filers/mregistryfiler.h"
#include "scanserver/KeskDscanner/objects/ccomfovcalibrationkeskd.h"
#include "scanserver/QuorinScannerServiceNimba35/control/mscannercontrolsingleton.h"
#include "scanserver/interfaces/scannerservice.h"
#include "simulators/scene/scene_calibration.h"

namespace scene {
namespace {

// The order matters: the two files are written first, then the registry value that names the
// configuration, and only then do the service and the calibration object look them up.
TEST(ServiceConfiguration, TheServiceAndTheCalibrationObjectLoadTheScenesCalibration) {
  const std::string folder = std::string(std::getenv("QUORIN_ROOT")) + "/Configuration";
  std::filesystem::create_directories(folder);
  const Scene sphere = *Scene::Named("sphere");
  const MString calibrationFile((folder + "/scene.cal").c_str());
  const MString configurationFile((folder + "/ScannerService.cfg").c_str());
  ASSERT_TRUE(WriteCalibration(sphere, calibrationFile));
  // The configuration gets the bare name scene.cal and not the full path used for writing, so the
  // load below also depends on that name being resolved to the Configuration folder.
  ASSERT_TRUE(WriteServiceConfiguration(configurationFile, _T("scene.cal")));
  {
    // The block ends the filer's life before the value is looked up.
    IOutFilerTaggedRegistry registry(MString(kScannerServiceKey) + _T("\\") + kConfigurationSubKey);
    registry.SetRootKey(1);
    ASSERT_TRUE(registry.WriteString(kConfigurationFileValue, configurationFile));
  }
  EXPECT_EQ(MScannerControlSingleton::GetConfigurationFileName(), configurationFile);

  CComObject<CCoMFOVCalibrationKeskD>* object = nullptr;
  ASSERT_EQ(CComObject<CCoMFOVCalibrationKeskD>::CreateInstance(&object), S_OK);
  // CreateInstance hands out an object whose reference count is still zero; this pointer takes the
  // first reference, and the raw pointer is usable only while it is held.
  CComPtr<IUnknown> held(object->GetUnknown());
  ASSERT_NO_THROW(object->LoadConfiguration());
  // The GUID to compare with is read back from the written file.
  MQuorinScanner written;
  ASSERT_TRUE(written.ReadFile(calibrationFile));
  MGuid loaded;
  object->GetCalibrationGuid(loaded);
  EXPECT_EQ(loaded, written.GetGuid()) << "the scene's calibration, found through the profile";
  MQuorinScanner description;
  object->GetScannerDescription(description);
  const MPoint3D pinhole = description.GetCalibrationMap(0).GetPinhole();
  EXPECT_EQ(pinhole, MPoint3D(sphere.scanner().camera[0], sphere.scanner().camera[1],
                              sphere.scanner().camera[2]));
}

}  // namespace
}  // namespace scene
