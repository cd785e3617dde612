// The hardware configuration and the camera setup's reconciliation.
#include "localisers/QuorinOcmmDriver/orbis/orbishardwareconfiguration.h"

#include <algorithm>

#include "framework/core/klogger.h"
#include "framework/k/kerrors.h"
#include "localisers/QuorinOcmmDriver/k/karchivexml.h"

namespace {

// Moves the server's report of connected and active devices between an XML archive and the
// members, and brings a camera setup into line with it. The connection tests are exact matches in
// the three serial number lists. Both reconciliation methods leave the configuration as it is and
// write to the setup passed in, raising changed when they alter it. SelectFirstAvailableCamera
// goes by the availability marks that UpdateCameraSetup sets, so it has to run after it.
bool Holds(const std::vector<std::string>& list, const std::string& serial) {
  return std::find(list.begin(), list.end(), serial) != list.end();
}

}  // namespace

K_REGISTER_CLASS(OrBisHardwareConfiguration, KAnyObject, kClassOrBisHardwareConfiguration);

bool OrBisHardwareConfiguration::IsCameraConnected(const std::string& serial) const {
  return Holds(m_cameras, serial);
}

bool OrBisHardwareConfiguration::IsHalcyConnected(const std::string& serial) const {
  return Holds(m_halcys, serial);
}

bool OrBisHardwareConfiguration::IsVexscanProbeConnected(const std::string& serial) const {
  return Holds(m_vexscanProbes, serial);
}

// The test for an empty serial number keeps "no active probe" from matching an empty entry in the
// list.
bool OrBisHardwareConfiguration::ActiveProbeIsHalcy() const {
  return !m_activeProbeSerialNumber.empty() && IsHalcyConnected(m_activeProbeSerialNumber);
}

bool OrBisHardwareConfiguration::ActiveProbeIsVexscanProbe() const {
  return !m_activeProbeSerialNumber.empty() && IsVexscanProbeConnected(m_activeProbeSerialNumber);
}

int OrBisHardwareConfiguration::ReadObject(KArchive& archive) {
  // Another kind of archive ends here, before any member is touched.
  auto* xml = dynamic_cast<KArchiveXML*>(&archive);
  if (!xml) return K_ROOT_ERROR(159100, this);
  bool ok = xml->ReadObject("ActiveCameraSerialNumber", &m_activeCameraSerialNumber) == 0;
  // The read stands before "&& ok" so that it still runs after an earlier failure. With the
  // operands swapped, one missing field would leave the later ones unread.
  ok = xml->ReadObject("ActiveProbeSerialNumber", &m_activeProbeSerialNumber) == 0 && ok;
  // A missing scanner camera is logged as dismissed and leaves ok alone, so the report still
  // counts as complete.
  if (xml->ReadObject("VexscanCameraSerialNumber", &m_vexscanCameraSerialNumber) != 0) {
    if (KLogger* logger = KLogger::GetInstance()) {
      logger->LogEvent(kDismissedError, 159100, 0, 159100, __LINE__, this);
    }
  }
  ok = xml->ReadContainer("ConnectedCameraSerialNumbers", m_cameras) == 0 && ok;
  ok = xml->ReadContainer("ConnectedHalcyList", m_halcys) == 0 && ok;
  ok = xml->ReadContainer("ConnectedVexscanProbeList", m_vexscanProbes) == 0 && ok;
  ok = xml->ReadObject("MaxScanningRateInHz", &m_maxScanningRateInHz) == 0 && ok;
  ok = xml->ReadObject("TotalNumberOfLeds", &m_totalNumberOfLeds) == 0 && ok;
  // A failed read returns before the tip fields and does not roll back: members already read keep
  // their new values.
  if (!ok) return K_ROOT_ERROR(159100, this);
  // The defaults are assigned here as well as in the class, so a reused object does not keep the
  // tip of an earlier report.
  if (xml->ReadObject("ActiveProbeTipRadius", &m_activeProbeTipRadius) != 0) {
    m_activeProbeTipRadius = -1.0;
  }
  if (xml->ReadObject("ActiveProbeTipNumber", &m_activeProbeTipNumber) != 0) {
    m_activeProbeTipNumber = 12;
  }
  return 0;
}

int OrBisHardwareConfiguration::WriteObject(KArchive& archive) {
  auto* xml = dynamic_cast<KArchiveXML*>(&archive);
  if (!xml) return K_ROOT_ERROR(159101, this);
  bool ok = xml->WriteObject("MaxScanningRateInHz", m_maxScanningRateInHz) == 0;
  ok = xml->WriteObject("TotalNumberOfLeds", m_totalNumberOfLeds) == 0 && ok;
  ok = xml->WriteObject("ActiveCameraSerialNumber", m_activeCameraSerialNumber) == 0 && ok;
  ok = xml->WriteObject("ActiveProbeSerialNumber", m_activeProbeSerialNumber) == 0 && ok;
  ok = xml->WriteObject("ActiveProbeTipRadius", m_activeProbeTipRadius) == 0 && ok;
  ok = xml->WriteObject("ActiveProbeTipNumber", m_activeProbeTipNumber) == 0 && ok;
  ok = xml->WriteObject("VexscanCameraSerialNumber", m_vexscanCameraSerialNumber) == 0 && ok;
  ok = xml->WriteContainer("ConnectedCameraSerialNumbers", m_cameras) == 0 && ok;
  ok = xml->WriteContainer("ConnectedHalcyList", m_halcys) == 0 && ok;
  ok = xml->WriteContainer("ConnectedVexscanProbeList", m_vexscanProbes) == 0 && ok;
  return ok ? 0 : K_ROOT_ERROR(159101, this);
}

// Runs in a fixed order: add the missing cameras, refresh availability and selection, then arrange
// the priorities. The additions come first so that the later passes cover the new entries too.
void OrBisHardwareConfiguration::UpdateCameraSetup(KCameraSetup& setup, bool& changed) const {
  const auto& cameras = setup.GetCameras();
  int next = 0;
  // New cameras are numbered after the highest priority in use: entries with 0 and 2 make the next
  // one 3. An empty setup starts at 0.
  for (int i = 0; i < setup.GetCount(); ++i) next = std::max(next, cameras[i].GetPriority() + 1);
  auto known = [&](const std::string& serial) {
    for (int i = 0; i < setup.GetCount(); ++i) {
      if (cameras[i].GetCameraSerialNumber() == serial) return true;
    }
    return false;
  };
  for (const std::string& serial : m_cameras) {
    if (known(serial)) continue;
    KCameraSpecificSettings camera;
    camera.SetCameraSerialNumber(serial);
    camera.SetCameraName(serial);
    camera.SetCameraJumpFile(serial + "_points");
    camera.SetPriority(next++);
    // Evaluated before the entry is added, so a camera that enters an empty setup starts out
    // selected.
    camera.SetSelected(setup.GetCount() == 0);
    setup.AddOrReplaceCameraSettings(camera);
    changed = true;
  }
  for (int i = 0; i < setup.GetCount(); ++i) {
    KCameraSpecificSettings& entry = setup.GetCameraSettings(cameras[i].GetCameraSerialNumber());
    if (IsCameraConnected(entry.GetCameraSerialNumber())) {
      // Compared before the mark is set, so a camera that was already available does not count as
      // a change.
      if (!entry.GetIsAvailable()) changed = true;
      entry.SetIsAvailable(true);
      continue;
    }
    if (entry.GetIsAvailable()) {
      changed = true;
      entry.SetIsAvailable(false);
    }
    // Without an active serial number the selection stays on the missing camera, and
    // SelectFirstAvailableCamera can move it later.
    if (entry.GetSelected() && !m_activeCameraSerialNumber.empty()) {
      KCameraSpecificSettings active = setup.GetCameraSettings(m_activeCameraSerialNumber);
      active.SetSelected(true);
      setup.AddOrReplaceCameraSettings(active);
      changed = true;
    }
  }
  if (m_vexscanProbes.empty()) return;
  int first = -1, scanner = -1;
  for (int i = 0; i < setup.GetCount(); ++i) {
    if (cameras[i].GetPriority() == 0) first = i;
    if (cameras[i].GetCameraSerialNumber() == m_vexscanCameraSerialNumber) scanner = i;
  }
  // Nothing is swapped when no entry has priority 0, when the scanner camera is not in the setup,
  // or when it already comes first.
  if (first < 0 || scanner < 0 || first == scanner) return;
  // Both entries are copied before either is written back, and the demoted one takes the old
  // priority before it is overwritten. With the scanner camera at 2 and another at 0, they end as
  // 0 and 2, so no number is lost or doubled by the swap.
  KCameraSpecificSettings promoted = cameras[scanner];
  KCameraSpecificSettings demoted = cameras[first];
  demoted.SetPriority(promoted.GetPriority());
  promoted.SetPriority(0);
  setup.AddOrReplaceCameraSettings(promoted);
  setup.AddOrReplaceCameraSettings(demoted);
  changed = true;
}

// "First" means the order of the setup's entries, not their priority. If none is available, the
// setup and changed stay as they were.
void OrBisHardwareConfiguration::SelectFirstAvailableCamera(KCameraSetup& setup,
                                                            bool& changed) const {
  if (setup.GetSelectedCameraSettings().GetIsAvailable()) return;
  const auto& cameras = setup.GetCameras();
  for (int i = 0; i < setup.GetCount(); ++i) {
    if (!cameras[i].GetIsAvailable()) continue;
    KCameraSpecificSettings selected = cameras[i];
    selected.SetSelected(true);
    setup.AddOrReplaceCameraSettings(selected);
    changed = true;
    return;
  }
}

