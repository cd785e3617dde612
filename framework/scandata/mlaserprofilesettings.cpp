/*
 * Keeps the values of named laser profiles and an ordered list of them, and moves both through a
 * tagged filer. Setters for names and percentages check their input before they store it, while
 * the readers report failure as false and may leave partly read values behind. The list finds
 * profiles by a linear search on the name, on which adding, updating, removing and selecting are
 * built. Selecting also reorders: the chosen profile moves to index 0, so an index obtained
 * earlier may point to another profile afterwards. Writing uses the newest layout, and the readers
 * branch on the version number to supply what older layouts lack.
 */
#include "framework/scandata/mlaserprofilesettings.h"

#include "framework/core/tracing.h"

FLOW_CLASS(MLaserProfileSettings);
FLOW_CLASS(MLaserProfileSettingsList);

namespace {

// Two positive comparisons, both of which are false for NaN, so NaN counts as out of range. The
// bounds 0 and 100 themselves pass.
bool IsPercentage(double percent) { return percent >= 0 && percent <= 100; }

}  // namespace

// MLaserProfileSettings

void MLaserProfileSettings::SetProfileName(const MString& name) {
  FLOW_METHOD(MLaserProfileSettings, "SetProfileName");
  if (name.GetLength() == 0) FLOW_THROW_ERROR("ProfileNameEmpty");
  m_profileName = name;
}

double MLaserProfileSettings::SetLaserPowerPercentage(double percent) {
  FLOW_METHOD(MLaserProfileSettings, "SetLaserPowerPercentage");
  if (!IsPercentage(percent)) FLOW_THROW_ERROR("OutOfRange");
  // Taken after the range check and before the assignment, so a raised error leaves the member as
  // it was and the caller gets the value that was replaced.
  const double previous = m_laserPower;
  m_laserPower = percent;
  return previous;
}

double MLaserProfileSettings::SetExposurePercentage(double percent) {
  FLOW_METHOD(MLaserProfileSettings, "SetExposurePercentage");
  if (!IsPercentage(percent)) FLOW_THROW_ERROR("OutOfRange");
  const double previous = m_exposureTime;
  m_exposureTime = percent;
  return previous;
}

bool MLaserProfileSettings::SetDLPCEnabled(bool enabled) {
  const bool previous = m_dlpcEnabled;
  m_dlpcEnabled = enabled;
  return previous;
}

bool MLaserProfileSettings::SetRFEnabled(bool enabled) {
  const bool previous = m_rfEnabled;
  m_rfEnabled = enabled;
  return previous;
}

bool MLaserProfileSettings::HasName(const MString& text) const {
  return m_profileName.CompareNoCase(text) == 0;
}

bool MLaserProfileSettings::HasSameValues(const MLaserProfileSettings& other) const {
  // The doubles are compared exactly, without a tolerance: a power of 20.0 and one of 20.000001
  // are different values.
  return m_laserPower == other.m_laserPower && m_exposureTime == other.m_exposureTime &&
         m_dlpcEnabled == other.m_dlpcEnabled && m_rfEnabled == other.m_rfEnabled;
}

bool MLaserProfileSettings::Read(MFilerTagged& filer, const MString& tag,
                                 const MLaserProfileSettings& deflt) {
  if (!filer.BeginGroup(tag)) return false;
  bool ok = ReadImpTagged(filer, deflt);
  // The &= evaluates EndGroup even when ok is already false. With && a failed read would leave the
  // filer inside the group.
  ok &= filer.EndGroup();
  return ok;
}

bool MLaserProfileSettings::Write(MFilerTagged& filer, const MString& tag) const {
  if (!filer.BeginGroup(tag)) return false;
  bool ok = WriteImpTagged(filer);
  ok &= filer.EndGroup();
  return ok;
}

bool MLaserProfileSettings::ReadImpTagged(MFilerTagged& filer,
                                          const MLaserProfileSettings& deflt) {
  LONG version = 0;
  // Refuses only versions above 2. A 0, the default handed to ReadLong, passes and is read like
  // version 2, with "RFEnabled" included.
  if (!filer.ReadLong(_T("Version"), &version, 0) || version > 2) return false;
  // The chain stops at the first failure, so members ahead of it already hold new values while the
  // later ones keep their old ones. deflt may be this very object, as in the list's reader; each
  // member is then its own default.
  bool ok = filer.ReadString(_T("ProfileName"), &m_profileName, deflt.m_profileName) &&
            filer.ReadDouble(_T("LaserPower"), &m_laserPower, deflt.m_laserPower) &&
            filer.ReadDouble(_T("ExposureTime"), &m_exposureTime, deflt.m_exposureTime) &&
            filer.ReadBool(_T("DLPCEnabled"), &m_dlpcEnabled, deflt.m_dlpcEnabled);
  if (version == 1) {
    // Ignores deflt: a version 1 profile gets the flag switched on even when the defaults have it
    // off.
    m_rfEnabled = true;
    return ok;
  }
  ok &= filer.ReadBool(_T("RFEnabled"), &m_rfEnabled, deflt.m_rfEnabled);
  return ok;
}

bool MLaserProfileSettings::WriteImpTagged(MFilerTagged& filer) const {
  return filer.WriteLong(_T("Version"), 2) &&
         filer.WriteString(_T("ProfileName"), m_profileName) &&
         filer.WriteDouble(_T("LaserPower"), m_laserPower) &&
         filer.WriteDouble(_T("ExposureTime"), m_exposureTime) &&
         filer.WriteBool(_T("DLPCEnabled"), m_dlpcEnabled) &&
         filer.WriteBool(_T("RFEnabled"), m_rfEnabled);
}

// MLaserProfileSettingsList

const TCHAR MLaserProfileSettingsList::kDefaultProfileName[] = _T("$DEFAULT");
const TCHAR MLaserProfileSettingsList::kLaserOffProfileName[] = _T("$LASEROFF");
const TCHAR MLaserProfileSettingsList::kCustomProfileName[] = _T("$CUSTOM");

namespace {

// Sets only the name; power 20, exposure 1 and both flags on come from the member initialisers.
// The "$DEFAULT" and "$CUSTOM" profiles made here therefore have equal values until one of them is
// changed.
MLaserProfileSettings MakeProfile(const TCHAR* name) {
  MLaserProfileSettings profile;
  profile.SetProfileName(name);
  return profile;
}

MLaserProfileSettings MakeLaserOffProfile() {
  MLaserProfileSettings profile = MakeProfile(MLaserProfileSettingsList::kLaserOffProfileName);
  profile.SetLaserPowerPercentage(0);
  profile.SetDLPCEnabled(false);
  return profile;
}

}  // namespace

MLaserProfileSettingsList::MLaserProfileSettingsList() {
  // Stores the selection while the list is still empty, so nothing is moved. The first push then
  // puts "$DEFAULT", the selected profile, at index 0.
  Clear();
  m_profiles.push_back(MakeProfile(kDefaultProfileName));
  m_profiles.push_back(MakeLaserOffProfile());
  m_profiles.push_back(MakeProfile(kCustomProfileName));
}

// Returns the first match, which is also the only one: profiles enter as distinct reserved ones or
// through AddProfile, which never appends a second profile of the same name.
int MLaserProfileSettingsList::Find(const MString& name) const {
  for (std::size_t i = 0; i < m_profiles.size(); ++i) {
    if (m_profiles[i].HasName(name)) return static_cast<int>(i);
  }
  return -1;
}

void MLaserProfileSettingsList::GetProfile(int index, MLaserProfileSettings& profile) const {
  FLOW_METHOD(MLaserProfileSettingsList, "GetProfile");
  if (index < 0 || index >= GetNumberOfProfiles()) FLOW_THROW_ERROR("IndexOutOfRange");
  profile = m_profiles[static_cast<std::size_t>(index)];
}

void MLaserProfileSettingsList::GetProfile(const MString& name,
                                           MLaserProfileSettings& profile) const {
  FLOW_METHOD(MLaserProfileSettingsList, "GetProfile");
  const int index = Find(name);
  if (index < 0) FLOW_THROW_ERROR("NoSuchProfile");
  profile = m_profiles[static_cast<std::size_t>(index)];
}

bool MLaserProfileSettingsList::Contains(const MString& name) const { return Find(name) >= 0; }

bool MLaserProfileSettingsList::FindProfileNameByValues(const MLaserProfileSettings& values,
                                                        MString& name) const {
  const MLaserProfileSettings* custom = nullptr;
  const MLaserProfileSettings* deflt = nullptr;
  const MLaserProfileSettings* laserOff = nullptr;
  // Reserved profiles are only remembered in this pass, so a user profile further down wins over a
  // reserved one ahead of it. In a new list with an added profile "A" of power 20, exposure 1 and
  // both flags on, these values give "A", although "$DEFAULT" at index 0 matches too.
  for (const MLaserProfileSettings& profile : m_profiles) {
    if (profile.HasName(kCustomProfileName)) {
      custom = &profile;
    } else if (profile.HasName(kDefaultProfileName)) {
      deflt = &profile;
    } else if (profile.HasName(kLaserOffProfileName)) {
      laserOff = &profile;
    } else if (profile.HasSameValues(values)) {
      name = profile.GetProfileName();
      return true;
    }
  }
  for (const MLaserProfileSettings* reserved : {deflt, custom, laserOff}) {
    // A pointer is null when its reserved profile is not in the list, as after Clear.
    if (reserved != nullptr && reserved->HasSameValues(values)) {
      name = reserved->GetProfileName();
      return true;
    }
  }
  return false;
}

bool MLaserProfileSettingsList::AddProfile(const MLaserProfileSettings& profile,
                                           bool overwrite) {
  FLOW_METHOD(MLaserProfileSettingsList, "AddProfile");
  if (profile.GetProfileName().GetLength() == 0) FLOW_THROW_ERROR("EmptyName");
  const int index = Find(profile.GetProfileName());
  if (index < 0) {
    m_profiles.push_back(profile);
    return true;
  }
  if (!overwrite) return false;
  // Replaces in place, so the profile keeps its index; the letter case of the name is taken from
  // the new profile as well.
  m_profiles[static_cast<std::size_t>(index)] = profile;
  return true;
}

void MLaserProfileSettingsList::UpdateProfile(const MLaserProfileSettings& profile) {
  FLOW_METHOD(MLaserProfileSettingsList, "UpdateProfile");
  const int index = Find(profile.GetProfileName());
  if (index < 0) FLOW_THROW_ERROR("NoSuchProfile");
  m_profiles[static_cast<std::size_t>(index)] = profile;
}

void MLaserProfileSettingsList::SetSelectedProfileName(const MString& name) {
  FLOW_METHOD(MLaserProfileSettingsList, "SetSelectedProfileName");
  if (name.CompareNoCase(kLaserOffProfileName) == 0) FLOW_THROW_ERROR("InvalidSelection");
  // Stored before the search, so the selection may name a profile that is not in the list. Clear
  // depends on this.
  m_selectedProfileName = name;
  const int index = Find(name);
  // Covers both a missing profile (-1) and one that is already first (0).
  if (index <= 0) return;
  // Must be a copy: erase shifts the elements, and a reference would then show another profile or
  // none. Selecting C in A, B, C gives C, A, B; the others keep their order.
  const MLaserProfileSettings selected = m_profiles[static_cast<std::size_t>(index)];
  m_profiles.erase(m_profiles.begin() + index);
  m_profiles.insert(m_profiles.begin(), selected);
}

void MLaserProfileSettingsList::RemoveProfile(const MString& name) {
  FLOW_METHOD(MLaserProfileSettingsList, "RemoveProfile");
  if (IsReserved(name)) FLOW_THROW_ERROR("Reserved");
  const int index = Find(name);
  if (index < 0) return;
  m_profiles.erase(m_profiles.begin() + index);
  // Without this the selection would go on naming the erased profile. The call also brings
  // "$DEFAULT" to the front if it is in the list.
  if (name.CompareNoCase(m_selectedProfileName) == 0) {
    SetSelectedProfileName(kDefaultProfileName);
  }
}

void MLaserProfileSettingsList::Clear() {
  // Emptied first, so that the selection is stored without a move. The reserved profiles go too,
  // and the list does not read back from its written form until they are added again.
  m_profiles.clear();
  SetSelectedProfileName(kDefaultProfileName);
}

bool MLaserProfileSettingsList::IsReserved(const MString& name) {
  return name.CompareNoCase(kDefaultProfileName) == 0 ||
         name.CompareNoCase(kLaserOffProfileName) == 0 ||
         name.CompareNoCase(kCustomProfileName) == 0;
}

bool MLaserProfileSettingsList::Read(MFilerTagged& filer, const MString& tag,
                                     const MLaserProfileSettingsList& deflt) {
  if (!filer.BeginGroup(tag)) return false;
  bool ok = ReadImpTagged(filer, deflt);
  ok &= filer.EndGroup();
  return ok;
}

bool MLaserProfileSettingsList::Write(MFilerTagged& filer, const MString& tag) const {
  if (!filer.BeginGroup(tag)) return false;
  bool ok = WriteImpTagged(filer);
  ok &= filer.EndGroup();
  return ok;
}

bool MLaserProfileSettingsList::ReadImpTagged(MFilerTagged& filer,
                                              const MLaserProfileSettingsList&) {
  // From here on the previous content is gone, whatever fails below; a caller who still needs it
  // must read into another list.
  Clear();
  USHORT version = 1;
  if (!filer.ReadUShort(_T("Version"), &version, 1) || version > 3) return false;
  MString selected;
  if (!filer.ReadString(_T("SelectedProfileName"), &selected, kCustomProfileName)) return false;
  LONG count = 0;
  if (!filer.ReadLong(_T("NumberOfLaserProfileSettings"), &count, 0)) return false;
  // Added ahead of the loop, so a stored profile with either name fails as a duplicate in these
  // versions. "$CUSTOM" is not added and has to come from the document.
  if (version < 3) {
    m_profiles.push_back(MakeProfile(kDefaultProfileName));
    m_profiles.push_back(MakeLaserOffProfile());
  }
  bool ok = true;
  for (LONG i = 0; ok && i < count; ++i) {
    MLaserProfileSettings profile;
    // The fresh profile serves as its own defaults. The length test has to precede AddProfile,
    // which raises an error for an empty name instead of returning false.
    ok = profile.Read(filer, _T("Profile"), profile) &&
         profile.GetProfileName().GetLength() > 0 && AddProfile(profile, false);
  }
  // Tested here because SetSelectedProfileName raises an error for this name; the "$DEFAULT"
  // selection made by Clear then stays. The selection waits until after the loop, as only then is
  // there a profile to move to the front.
  if (selected.CompareNoCase(kLaserOffProfileName) == 0) {
    ok = false;
  } else {
    SetSelectedProfileName(selected);
  }
  return ok && Contains(kDefaultProfileName) && Contains(kLaserOffProfileName) &&
         Contains(kCustomProfileName);
}

bool MLaserProfileSettingsList::WriteImpTagged(MFilerTagged& filer) const {
  if (!filer.WriteUShort(_T("Version"), 3) ||
      !filer.WriteString(_T("SelectedProfileName"), m_selectedProfileName) ||
      !filer.WriteLong(_T("NumberOfLaserProfileSettings"), GetNumberOfProfiles())) {
    return false;
  }
  for (const MLaserProfileSettings& profile : m_profiles) {
    if (!profile.Write(filer, _T("Profile"))) return false;
  }
  return true;
}
