// The probe selection of the server settings document. KProbeSelectionRedux (class 924), the
// reduced form: a user-defined probe name and the selected probe type (0 or 1; another value
// read is ignored). KProbeSelection (class 926) adds the serial numbers of the selected tactile,
// scanner and active probes, the active probe type ("ProbeModelType", 0 to 3) and three probe
// model slots, each with a location (0 to 2): a slot of location 0 carries its model in the
// settings ("ProbeModel%d"), made by its recorded class id, which must be a probe model's. The
// locations share one access level, archived under two keys, and so do the models (one key
// written twice). The selection owns its models.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "localisers/QuorinOcmmDriver/orbis/kmembersettings.h"
#include "localisers/QuorinOcmmDriver/orbis/kunifiedprobemodel.h"

class KProbeSelectionRedux : public KMemberSettings {
  K_DECLARE_CLASS(KProbeSelectionRedux)

 public:
  enum Row { kSelectedUserDefinedProbe, kSelectedProbeType };

  // Codes: 92400 read, 92401 write.
  KProbeSelectionRedux();

  const std::string& GetSelectedUserDefinedProbe() const {
    return Get<std::string>(kSelectedUserDefinedProbe);
  }
  int GetSelectedProbeType() const { return Get<int>(kSelectedProbeType); }
  void SetSelectedUserDefinedProbe(const std::string& name) {
    Set(kSelectedUserDefinedProbe, name);
  }
  void SetSelectedProbeType(int type) { Set(kSelectedProbeType, type); }
};

class KProbeSelection : public KProbeSelectionRedux {
  K_DECLARE_CLASS(KProbeSelection)

 public:
  static constexpr int kSlots = 3;

  KProbeSelection() = default;
  KProbeSelection(const KProbeSelection& other) : KProbeSelectionRedux(other) { Assign(other); }
  KProbeSelection& operator=(const KProbeSelection& other) {
    Assign(other);
    return *this;
  }

  // Copies every value and access level; of the models only the tactile, scanner and user
  // probe models, as deep copies (CopyProbeModel).
  void Assign(const KProbeSelection& other);
  // Slot i receives a copy of other's model of slot i when it is a tactile, scanner or user
  // probe model; else it stays empty.
  void CopyProbeModel(int slot, const KProbeSelection& other);

  // Codes: 92600 read, 92601 write.
  int ReadObject(KArchive& archive) override;
  int WriteObject(KArchive& archive) override;

  std::string GetSelectedHalcySerialNumber(int* level = nullptr) const {
    return Serial(kHalcy, level);
  }
  std::string GetSelectedVexscanProbeSerialNumber(int* level = nullptr) const {
    return Serial(kVexscan, level);
  }
  std::string GetSelectedActiveProbeSerialNumber(int* level = nullptr) const {
    return Serial(kActive, level);
  }
  // std::out_of_range for a slot outside 0 to 2.
  int GetProbeModelsLocation(int slot, int* level = nullptr) const {
    if (level) *level = m_locationLevel;
    return m_locations.at(slot);
  }
  int GetActiveProbeType() const { return m_activeProbeType; }
  // The active probe's serial number and type; the serial's access level when level is not null.
  void SetSelectedActiveProbe(const std::string& serial, int type, const int* level = nullptr);

  void SetSelectedHalcySerialNumber(const std::string& serial) { m_serials[kHalcy] = serial; }
  void SetSelectedVexscanProbeSerialNumber(const std::string& serial) {
    m_serials[kVexscan] = serial;
  }
  // std::out_of_range for a slot outside 0 to 2.
  void SetProbeModelsLocation(int slot, int location) { m_locations.at(slot) = location; }
  KUnifiedProbeModel* GetProbeModel(int slot) const { return m_models.at(slot).get(); }
  void SetProbeModel(int slot, std::unique_ptr<KUnifiedProbeModel> model) {
    m_models.at(slot) = std::move(model);
  }

 private:
  enum Serials { kHalcy, kVexscan, kActive };

  std::string Serial(int which, int* level) const {
    if (level) *level = m_serialLevels[which];
    return m_serials[which];
  }
  bool ReadModel(KArchive& archive, int slot);

  std::array<std::string, 3> m_serials;
  std::array<int, 3> m_serialLevels{32, 32, 32};
  std::array<int, kSlots> m_locations{1, 1, 1};
  int m_locationLevel = 32;
  std::array<std::unique_ptr<KUnifiedProbeModel>, kSlots> m_models;
  int m_modelLevel = 32;
  int m_activeProbeType = 3;
};
