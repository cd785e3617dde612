// The camera records and the camera setup.
#include "localisers/QuorinOcmmDriver/orbis/kcamerasetup.h"

#include <stdexcept>

#include "framework/k/kerrors.h"
#include "localisers/QuorinOcmmDriver/k/karchivexml.h"

namespace {

constexpr KFieldRead kCameraOptional = KFieldRead::Optional;

// The rows stand in the order of the Row enum in the header, because the getters and setters pick
// a field by that enum: a row added or moved here needs the same change there.
constexpr KField kCameraFields[] = {
    {"CameraSerialNumber", ""},
    {"CameraName", "", 0},
    {"Selected", false, 16},
    {"Priority", 0, 16},
    {"IsAvailable", true, 64, kCameraOptional},
    {"DynamicReferenceActive", false, 16},
    {"CameraJumpFile", "default", 16},
    {"DynReferenceFile", "default", 16},
    {"WalkAroundReferenceFile", "..\\data\\omnidir.dat", 16},
};

constexpr KFieldTable kCameraTable{kCameraFields, 98500, 98501};

}  // namespace

K_REGISTER_CLASS(KCameraSpecificSettings, KAnyObject, kClassKCameraSpecificSettings);
K_REGISTER_CLASS(KCameraSetup, KAnyObject, kClassKCameraSetup);

KCameraSpecificSettings::KCameraSpecificSettings() : KMemberSettings(kCameraTable) {}

int KCameraSpecificSettings::ReadObject(KArchive& archive) {
  const bool ok = ReadFields(archive);
  // Runs even when ReadFields failed, so the record never keeps such a path: "..\data\jump.dat"
  // becomes "default", while "jump.dat" stays.
  if (GetCameraJumpFile().find('\\') != std::string::npos) SetCameraJumpFile("default");
  return Outcome(ok, 98500);
}

void KCameraSetup::DropPlaceholder() {
  // With a count of 0 the vector can hold only the default entry, so no counted record is lost;
  // whatever a caller wrote into that entry goes with it.
  if (m_count == 0) m_cameras.clear();
}

KCameraSpecificSettings& KCameraSetup::GetSelectedCameraSettings(int* level) {
  if (level) *level = m_level;
  // Gives the last return an entry to refer to; the count stays 0, so the loop below is skipped.
  if (m_cameras.empty()) m_cameras.emplace_back();
  for (int i = 0; i < m_count; ++i) {
    if (m_cameras[i].GetSelected()) return m_cameras[i];
  }
  return m_cameras[0];
}

KCameraSpecificSettings& KCameraSetup::GetCameraSettings(const std::string& serial, int* level) {
  if (level) *level = m_level;
  if (m_cameras.empty()) throw std::out_of_range("invalid vector<T> subscript");
  for (int i = 0; i < m_count; ++i) {
    if (m_cameras[i].GetCameraSerialNumber() == serial) return m_cameras[i];
  }
  // An unknown serial number is not reported: the caller has to compare the number of the entry it
  // receives.
  return m_cameras[0];
}

void KCameraSetup::AddOrReplaceCameraSettings(const KCameraSpecificSettings& settings) {
  DropPlaceholder();
  const std::string serial = settings.GetCameraSerialNumber();
  bool matched = false;
  // Runs to the end without a break, so that a selected record clears the entries after its match
  // too. With A selected and B replaced by a selected B, A loses Selected; an unselected B leaves
  // A as it is.
  for (int i = 0; i < m_count; ++i) {
    if (m_cameras[i].GetCameraSerialNumber() == serial) {
      m_cameras[i] = settings;
      matched = true;
    } else if (settings.GetSelected()) {
      m_cameras[i].SetSelected(false);
    }
  }
  if (matched) return;
  m_cameras.push_back(settings);
  ++m_count;
}

int KCameraSetup::ReadObject(KArchive& archive) {
  auto* xml = dynamic_cast<KArchiveXML*>(&archive);
  if (!xml) return K_ROOT_ERROR(92903, this);
  m_cameras.clear();
  bool ok = xml->ReadObjectContainer("CameraSpecificSettings", m_cameras) == 0;
  // Taken from the vector even after a failed read, so that the count matches the entries it
  // holds.
  m_count = static_cast<int>(m_cameras.size());
  // The read stands left of && so that the level is read even when the list failed.
  ok = xml->ReadObject("CameraSpecificSettings_AL", &m_level) == 0 && ok;
  return ok ? 0 : K_CASCADE_ERROR(92900, this);
}

int KCameraSetup::WriteObject(KArchive& archive) {
  auto* xml = dynamic_cast<KArchiveXML*>(&archive);
  if (!xml) return K_ROOT_ERROR(92902, this);
  // Keeps the default entry of an empty setup out of the document.
  DropPlaceholder();
  bool ok = xml->WriteObjectContainer("CameraSpecificSettings", m_cameras) == 0;
  m_count = static_cast<int>(m_cameras.size());
  ok = xml->WriteObject("CameraSpecificSettings_AL", m_level) == 0 && ok;
  return ok ? 0 : K_CASCADE_ERROR(92901, this);
}
