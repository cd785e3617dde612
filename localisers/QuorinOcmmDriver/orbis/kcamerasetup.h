// The camera setup of the server settings document: KCameraSpecificSettings (class 985), the
// record of one camera (its serial number, priority, whether it is selected and available, and
// the reference files the server uses for it), and KCameraSetup (class 929), the list of records
// with the count of its valid entries and the list's access level.
//
// KCameraSetup's vector may hold one entry more than the count: the placeholder that
// GetSelectedCameraSettings adds to an empty setup. Whatever adds entries or writes the setup
// first drops the vector's entries when the count is 0. It archives only to and from the XML
// archive.
#pragma once

#include <string>
#include <vector>

#include "localisers/QuorinOcmmDriver/orbis/kmembersettings.h"

class KCameraSpecificSettings : public KMemberSettings {
  K_DECLARE_CLASS(KCameraSpecificSettings)

 public:
  enum Row {
    kCameraSerialNumber, kCameraName, kSelected, kPriority, kIsAvailable,
    kDynamicReferenceActive, kCameraJumpFile, kDynReferenceFile, kWalkAroundReferenceFile,
  };

  KCameraSpecificSettings();

  // A "CameraJumpFile" holding a backslash reads as "default". Codes: 98500 read, 98501 write.
  int ReadObject(KArchive& archive) override;

  std::string GetCameraSerialNumber() const { return Get<std::string>(kCameraSerialNumber); }
  const std::string& GetCameraName() const { return Get<std::string>(kCameraName); }
  const std::string& GetCameraJumpFile() const { return Get<std::string>(kCameraJumpFile); }
  bool GetSelected() const { return Get<bool>(kSelected); }
  bool GetIsAvailable() const { return Get<bool>(kIsAvailable); }
  int GetPriority() const { return Get<int>(kPriority); }
  void SetCameraSerialNumber(const std::string& serial) { Set(kCameraSerialNumber, serial); }
  void SetCameraName(const std::string& name) { Set(kCameraName, name); }
  void SetCameraJumpFile(const std::string& file) { Set(kCameraJumpFile, file); }
  void SetSelected(bool selected) { Set(kSelected, selected); }
  void SetIsAvailable(bool available) { Set(kIsAvailable, available); }
  void SetPriority(int priority) { Set(kPriority, priority); }
};

class KCameraSetup : public KAnyObject {
  K_DECLARE_CLASS(KCameraSetup)

 public:
  bool operator==(const KCameraSetup& other) const {
    return m_cameras == other.m_cameras && m_count == other.m_count && m_level == other.m_level;
  }
  // Copies the list, the count and the access level.
  void Assign(const KCameraSetup& other) { *this = other; }

  // Codes: 92900 read, 92901 write, 92902 and 92903 for an archive that is not XML.
  int ReadObject(KArchive& archive) override;
  int WriteObject(KArchive& archive) override;

  int GetCount() const { return m_count; }
  const std::vector<KCameraSpecificSettings>& GetCameras() const { return m_cameras; }
  int GetLevel() const { return m_level; }

  // The first valid entry that is selected, else entry 0; an empty vector first receives a
  // default entry, the count left as it is. The list's access level through level.
  KCameraSpecificSettings& GetSelectedCameraSettings(int* level = nullptr);
  // The first valid entry whose serial number is serial, else entry 0; std::out_of_range for
  // an empty vector.
  KCameraSpecificSettings& GetCameraSettings(const std::string& serial, int* level = nullptr);
  // Replaces the valid entry of the same serial number (a selected one clears Selected on every
  // other entry), or appends the settings as a new valid entry.
  void AddOrReplaceCameraSettings(const KCameraSpecificSettings& settings);

 private:
  void DropPlaceholder();

  std::vector<KCameraSpecificSettings> m_cameras;
  int m_count = 0;
  int m_level = 16;
};
