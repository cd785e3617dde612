// Laser profiles: named sets of laser power, exposure time, DLP control and reflection filter
// (MLaserProfileSettings), and the list of profiles with the selected one
// (MLaserProfileSettingsList). Power and exposure are percentages of the scanner's ranges.
// Profile names compare without regard to case; "$DEFAULT", "$LASEROFF" and "$CUSTOM" are
// reserved.
#pragma once

#include <vector>

#include "framework/core/mstring.h"
#include "framework/filers/mfilertagged.h"
#include "platform/types/wintypes.h"

class MLaserProfileSettings {
 public:
  MLaserProfileSettings() = default;
  MLaserProfileSettings(const MLaserProfileSettings&) = default;
  MLaserProfileSettings& operator=(const MLaserProfileSettings&) = default;
  virtual ~MLaserProfileSettings() = default;

  const MString& GetProfileName() const { return m_profileName; }
  double GetLaserPower() const { return m_laserPower; }
  double GetExposureTime() const { return m_exposureTime; }
  bool GetDLPCEnabled() const { return m_dlpcEnabled; }
  bool GetRFEnabled() const { return m_rfEnabled; }

  // Raises "ProfileNameEmpty" for an empty name.
  void SetProfileName(const MString& name);
  // Each raises "OutOfRange" unless 0 <= percent <= 100 (NaN included) and returns the
  // previous value.
  double SetLaserPowerPercentage(double percent);
  double SetExposurePercentage(double percent);
  // Each returns the previous flag.
  bool SetDLPCEnabled(bool enabled);
  bool SetRFEnabled(bool enabled);

  // The name equals text without regard to case.
  bool HasName(const MString& text) const;
  bool HasSameName(const MLaserProfileSettings& other) const {
    return HasName(other.m_profileName);
  }
  // Power, exposure and both flags equal; the names are not compared.
  bool HasSameValues(const MLaserProfileSettings& other) const;

  // A missing group gives false and leaves the profile untouched; an opened group is always
  // closed again.
  virtual bool Read(MFilerTagged& filer, const MString& tag, const MLaserProfileSettings& deflt);
  virtual bool Write(MFilerTagged& filer, const MString& tag) const;
  // "Version" (2; 1 has no "RFEnabled", which then counts as enabled; above 2 refused),
  // "ProfileName", "LaserPower", "ExposureTime", "DLPCEnabled", "RFEnabled". The percentages
  // are not range-checked.
  bool ReadImpTagged(MFilerTagged& filer, const MLaserProfileSettings& deflt);
  bool WriteImpTagged(MFilerTagged& filer) const;

 private:
  MString m_profileName;
  double m_laserPower = 20.0;
  double m_exposureTime = 1.0;
  bool m_dlpcEnabled = true;
  bool m_rfEnabled = true;
};

class MLaserProfileSettingsList {
 public:
  static const TCHAR kDefaultProfileName[];   // "$DEFAULT"
  static const TCHAR kLaserOffProfileName[];  // "$LASEROFF"
  static const TCHAR kCustomProfileName[];    // "$CUSTOM"

  // The three reserved profiles ("$DEFAULT" and "$CUSTOM" with the profile defaults,
  // "$LASEROFF" with power 0 and DLP control off), "$DEFAULT" selected, so that a new list
  // writes a document that reads back.
  MLaserProfileSettingsList();
  MLaserProfileSettingsList(const MLaserProfileSettingsList&) = default;
  MLaserProfileSettingsList& operator=(const MLaserProfileSettingsList&) = default;
  virtual ~MLaserProfileSettingsList() = default;

  int GetNumberOfProfiles() const { return static_cast<int>(m_profiles.size()); }
  const MString& GetSelectedProfileName() const { return m_selectedProfileName; }

  // Copies the profile at index (0 = first); raises "IndexOutOfRange" unless
  // 0 <= index < count.
  void GetProfile(int index, MLaserProfileSettings& profile) const;
  // Copies the profile of that name; raises "NoSuchProfile".
  void GetProfile(const MString& name, MLaserProfileSettings& profile) const;
  bool Contains(const MString& name) const;
  // The name of a user profile with the same values, else of "$DEFAULT", "$CUSTOM" or
  // "$LASEROFF" (in this order) when it has them; false and name unchanged otherwise.
  bool FindProfileNameByValues(const MLaserProfileSettings& values, MString& name) const;
  // Raises "EmptyName" for a profile without a name. Appends a copy when no profile has its
  // name; otherwise replaces that one when overwrite is set, else returns false.
  bool AddProfile(const MLaserProfileSettings& profile, bool overwrite);
  // Replaces the profile of the same name in place; raises "NoSuchProfile".
  void UpdateProfile(const MLaserProfileSettings& profile);
  // Raises "InvalidSelection" for "$LASEROFF", changing nothing. Otherwise stores the name and
  // moves the profile of that name, if any, to the front.
  void SetSelectedProfileName(const MString& name);
  // Raises "Reserved" for a reserved name. Removing the selected profile selects "$DEFAULT".
  void RemoveProfile(const MString& name);
  // No profiles, "$DEFAULT" selected.
  void Clear();
  static bool IsReserved(const MString& name);

  // A missing group gives false and leaves the list untouched; an opened group is always
  // closed again.
  virtual bool Read(MFilerTagged& filer, const MString& tag,
                    const MLaserProfileSettingsList& deflt);
  virtual bool Write(MFilerTagged& filer, const MString& tag) const;
  // "Version" (UShort 3; 1 and 2 hold no "$DEFAULT" and "$LASEROFF", which are added),
  // "SelectedProfileName", "NumberOfLaserProfileSettings", one group "Profile" per profile.
  // Reading stops at the first profile that cannot be read or added (unnamed or a duplicate);
  // a selected "$LASEROFF" is refused. The result is false then and when a reserved profile is
  // missing; the read never raises.
  bool ReadImpTagged(MFilerTagged& filer, const MLaserProfileSettingsList& deflt);
  bool WriteImpTagged(MFilerTagged& filer) const;

 private:
  // Index of the profile of that name, or -1.
  int Find(const MString& name) const;

  std::vector<MLaserProfileSettings> m_profiles;
  MString m_selectedProfileName;
};
