// KImageModeSettings (class 904): the server's image mode settings, carried unchanged. The
// marker list is a KRangeList archived as its text form, or as an empty text when its total is
// 0; a text that does not parse reads as the empty list. Codes: 90400 read, 90401 write.
#pragma once

#include "localisers/QuorinOcmmDriver/k/krangelist.h"
#include "localisers/QuorinOcmmDriver/orbis/kmembersettings.h"

class KImageModeSettings : public KMemberSettings {
  K_DECLARE_CLASS(KImageModeSettings)

 public:
  enum Row {
    kImageModeActive, kTriggerType, kTriggerDistance, kDistanceTriggerDelay, kTriggerTime,
    kAllowProbeInImagemode, kAllowAveraging, kLedWarmUpTime, kMarkerList,
  };

  KImageModeSettings();

  bool operator==(const KImageModeSettings& other) const;
  // Every value and access level, and the marker list entry by entry.
  void Assign(const KImageModeSettings& other) { *this = other; }
  const KRangeList& GetMarkerList() const { return m_markerList; }
  void SetMarkerList(const KRangeList& list) { m_markerList = list; }

 protected:
  int WriteCustom(int row, KArchive& archive, const std::string& key) override;
  int ReadCustom(int row, KArchive& archive, const std::string& key) override;

 private:
  KRangeList m_markerList;
};
