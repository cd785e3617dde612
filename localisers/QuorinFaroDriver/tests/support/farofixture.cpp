/*
 * Gives a FARO driver test its surroundings and takes them down again. SetUp joins the
 * multithreaded apartment, registers the arm server, resets it and writes the quick settings file,
 * so a driver created afterwards finds both. TearDown resets the arm while COM is still
 * initialised and leaves the apartment last.
 */
#include "localisers/QuorinFaroDriver/tests/support/farofixture.h"

#include <cmath>

#include "platform/com/module.h"
#include "platform/com/objbase.h"
#include "platform/files/fileapi.h"

extern "C" CAtlModule* FaroArmSimulatorModule();

namespace farotest {

void FaroFixture::SetUp() {
  // S_FALSE, COM's answer for a thread already initialised, fails here too, so a test must not
  // leave an initialisation behind.
  ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
  ASSERT_EQ(FaroArmSimulatorModule()->RegisterServer(platform::ServerKind::LocalServer), S_OK);
  Arm().Reset();
  WriteStatic(QuickStatic());
}

void FaroFixture::TearDown() {
  Arm().Reset();
  CoUninitialize();
}

MFaroStaticSettings FaroFixture::QuickStatic() {
  MFaroStaticSettings settings;
  settings.OpenRetryTimeout_ms = 10;
  settings.GiveUpTimeout_ms = 2000;
  return settings;
}

void FaroFixture::WriteStatic(const MFaroStaticSettings& settings) {
  const MString quorin = static_settings_detail::DefaultFolder(_T("\\Quorin"));
  // CreateDirectory makes one level at a time, so the outer folder comes first; the results are
  // ignored because the folders may already exist.
  CreateDirectory(static_cast<const TCHAR*>(quorin), nullptr);
  const MString folder = MFaroStaticSettings::GetDefaultSettingsFolder();
  CreateDirectory(static_cast<const TCHAR*>(folder.Left(folder.GetLength() - 1)), nullptr);
  settings.WriteToFile(MFaroStaticSettings::GetDefaultFilePath());
}

faroarm::Matrix Pose(double a, double b, double x, double y, double z) {
  const double r = 3.14159265358979323846 / 180.0;
  // Pose(90, 0, 1, 2, 3) has ca = 0, sa = 1, cb = 1, sb = 0, giving the rows (0, -1, 0, 1), (1, 0,
  // 0, 2), (0, 0, 1, 3) and (0, 0, 0, 1), up to rounding.
  const double ca = std::cos(a * r), sa = std::sin(a * r), cb = std::cos(b * r), sb = std::sin(b * r);
  // Rz(a) · Ry(b).
  return {ca * cb, -sa, ca * sb, x, sa * cb, ca, sa * sb, y, -sb, 0, cb, z, 0, 0, 0, 1};
}

}  // namespace farotest
