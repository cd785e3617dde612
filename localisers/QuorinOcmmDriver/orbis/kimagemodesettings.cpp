// The image mode settings' table and their marker list.
#include "localisers/QuorinOcmmDriver/orbis/kimagemodesettings.h"

#include <sstream>

namespace {

// Describes eight rows whose values the base class stores and one custom row, the marker list,
// which is a member of the class itself. The base walks the table and calls WriteCustom or
// ReadCustom when it reaches that row. Row order must match the Row enumeration in the header.
constexpr KField kImageModeFields[] = {
    {"ImageModeActive", false, 16},
    {"TriggerType", 0, 16},
    {"TriggerDistance_mm", 1.0, 16},
    {"DistanceTriggerDelay_ms", 1000, 16},
    {"TriggerTime_ms", 1000, 16},
    {"AllowProbeInImagemode", true, 32},
    {"AllowAveraging", false, 16},
    {"LedWarmUpTime_ms", 1500, 16},
    {"MarkerList", {}, 16, KFieldRead::Required, true},
};

constexpr KFieldTable kImageModeTable{kImageModeFields, 90400, 90401};

}  // namespace

K_REGISTER_CLASS(KImageModeSettings, KAnyObject, kClassKImageModeSettings);

KImageModeSettings::KImageModeSettings() : KMemberSettings(kImageModeTable) {}

bool KImageModeSettings::operator==(const KImageModeSettings& other) const {
  // For the custom row the base compares just an empty placeholder and the access level, so the
  // list needs its own check. Equal counts also keep the loop below within both range arrays.
  if (!KMemberSettings::operator==(other) ||
      m_markerList.GetTotal() != other.m_markerList.GetTotal() ||
      m_markerList.GetCount() != other.m_markerList.GetCount()) {
    return false;
  }
  for (int i = 0; i < m_markerList.GetCount(); ++i) {
    const KRangeList::Range& a = m_markerList.GetRanges()[i];
    const KRangeList::Range& b = other.m_markerList.GetRanges()[i];
    if (a.start != b.start || a.length != b.length) return false;
  }
  return true;
}

int KImageModeSettings::WriteCustom(int, KArchive& archive, const std::string& key) {
  std::ostringstream text;
  if (m_markerList.GetTotal() != 0) text << m_markerList;
  return archive.WriteObject(key, text.str());
}

int KImageModeSettings::ReadCustom(int, KArchive& archive, const std::string& key) {
  std::string text;
  // A failed read returns before the list is touched, so the old markers stay, and ReadFields then
  // fails because the row is Required.
  if (const int result = archive.ReadObject(key, &text)) return result;
  std::istringstream in(text);
  in >> m_markerList;  // a text that does not parse leaves the list empty
  return 0;
}
