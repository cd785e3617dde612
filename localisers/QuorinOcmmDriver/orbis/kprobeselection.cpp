// The reduced and the full probe selection.
#include "localisers/QuorinOcmmDriver/orbis/kprobeselection.h"

#include "framework/k/kerrors.h"
#include "localisers/QuorinOcmmDriver/k/karchivexml.h"

namespace {

// Archives the probe choice in two layers: a two-row table handled by the base class, then the
// serials, locations and models that KProbeSelection writes and reads by hand. The second layer
// uses the same key order in both directions and folds each result into ok, so one failure does
// not stop the later keys. A slot's location is handled before its model because it decides
// whether the model is archived. Copies go through Assign, which clones models since each
// selection owns its own.
constexpr KField kReduxFields[] = {
    {"SelectedUserDefinedProbe", "", 32},
    {"SelectedProbeType", 0, 32, KFieldRead::Required, false, 0, 1},
};

// The final true reverses the access levels, so SelectedProbeType_AL is archived before
// SelectedUserDefinedProbe_AL.
constexpr KFieldTable kReduxTable{kReduxFields, 92400, 92401, true};

// Indexed like m_serials and m_serialLevels, in the order of the Serials enumeration; reordering
// one means reordering the other.
constexpr const char* kSerialKeys[] = {"SelectedHalcySerialNumber",
                                       "SelectedVexscanProbeSerialNumber",
                                       "SelectedActiveProbeSerialNumber"};

std::string LocationKey(int slot) { return "ProbeModelsLocation" + std::to_string(slot); }
std::string ModelKey(int slot) { return "ProbeModel" + std::to_string(slot); }

// An INT read into a temporary, stored when it is within [minimum, maximum]; false otherwise.
bool ReadBounded(KArchive& archive, const std::string& key, int minimum, int maximum, int& value) {
  int read = value;
  if (archive.ReadObject(key, &read) != 0 || read < minimum || read > maximum) return false;
  value = read;
  return true;
}

}  // namespace

K_REGISTER_CLASS(KProbeSelectionRedux, KAnyObject, kClassKProbeSelectionRedux);
K_REGISTER_CLASS(KProbeSelection, KProbeSelectionRedux, kClassKProbeSelection);

KProbeSelectionRedux::KProbeSelectionRedux() : KMemberSettings(kReduxTable) {}

void KProbeSelection::Assign(const KProbeSelection& other) {
  // Self-assignment must stop here: CopyProbeModel empties the target slot first, which would
  // destroy the source model as well.
  if (this == &other) return;
  KProbeSelectionRedux::operator=(other);
  m_serials = other.m_serials;
  m_serialLevels = other.m_serialLevels;
  m_locations = other.m_locations;
  m_locationLevel = other.m_locationLevel;
  m_modelLevel = other.m_modelLevel;
  m_activeProbeType = other.m_activeProbeType;
  for (int slot = 0; slot < kSlots; ++slot) CopyProbeModel(slot, other);
}

void KProbeSelection::CopyProbeModel(int slot, const KProbeSelection& other) {
  // The old model goes even when the source slot is empty or holds another class. The at call
  // throws for a bad slot, so the unchecked index further down sees valid ones only.
  m_models.at(slot).reset();
  const KUnifiedProbeModel* source = other.m_models.at(slot).get();
  if (!source) return;
  const std::int16_t id = source->GetClassId();
  if (id != kClassKUnifiedHalcyModel && id != kClassKUnifiedVexscanProbeModel &&
      id != kClassKUnifiedUserProbeModel) {
    return;
  }
  m_models[slot].reset(dynamic_cast<KUnifiedProbeModel*>(KAnyObject::Clone(*source)));
}

void KProbeSelection::SetSelectedActiveProbe(const std::string& serial, int type,
                                             const int* level) {
  m_serials[kActive] = serial;
  m_activeProbeType = type;
  if (level) m_serialLevels[kActive] = *level;
}

int KProbeSelection::WriteObject(KArchive& archive) {
  // When the reduced part fails, 92401 joins the error chain first and 92601 follows at the end.
  bool ok = KProbeSelectionRedux::WriteObject(archive) == 0;
  for (int i = 0; i < 3; ++i) ok = archive.WriteObject(kSerialKeys[i], m_serials[i]) == 0 && ok;
  ok = archive.WriteObject("ProbeModelType", m_activeProbeType) == 0 && ok;
  for (int slot = 0; slot < kSlots; ++slot) {
    ok = archive.WriteObject(LocationKey(slot), m_locations[slot]) == 0 && ok;
    // A slot with location 0 but no model writes just its location, and that is not counted as a
    // failure.
    if (m_locations[slot] == 0 && m_models[slot]) {
      ok = archive.WriteObject(ModelKey(slot), static_cast<KAnyObject*>(m_models[slot].get())) ==
               0 &&
           ok;
    }
  }
  ok = archive.WriteObject("ProbeModelLocation_AL", m_locationLevel) == 0 && ok;
  ok = archive.WriteObject("ProbeModels_AL", m_modelLevel) == 0 && ok;
  for (int i = 0; i < 3; ++i) {
    ok = archive.WriteObject(std::string(kSerialKeys[i]) + "_AL", m_serialLevels[i]) == 0 && ok;
  }
  // ReadObject repeats this key at the same point, which keeps the two key sequences aligned.
  ok = archive.WriteObject("ProbeModels_AL", m_modelLevel) == 0 && ok;
  ok = archive.WriteObject("ProbeModelsLocation_AL", m_locationLevel) == 0 && ok;
  return ok ? 0 : K_CASCADE_ERROR(92601, this);
}

bool KProbeSelection::ReadModel(KArchive& archive, int slot) {
  auto& model = m_models[slot];
  // The XML archive is given a KUnifiedProbeModel pointer, other archives a KAnyObject pointer. In
  // both branches the slot gives up ownership before the call and afterwards takes back whatever
  // the pointer then holds.
  if (auto* xml = dynamic_cast<KArchiveXML*>(&archive)) {
    KUnifiedProbeModel* read = model.release();
    const int result = xml->ReadObject(ModelKey(slot), read);
    model.reset(read);
    return result == 0;
  }
  KAnyObject* read = model.release();
  const int result = archive.ReadObject(ModelKey(slot), read);
  model.reset(dynamic_cast<KUnifiedProbeModel*>(read));
  // After a failed cast nothing owns the object, so it is deleted here; the slot is left empty and
  // the read fails.
  if (read && !model) delete read;
  return result == 0 && model;
}

int KProbeSelection::ReadObject(KArchive& archive) {
  bool ok = KProbeSelectionRedux::ReadObject(archive) == 0;
  for (int i = 0; i < 3; ++i) ok = archive.ReadObject(kSerialKeys[i], &m_serials[i]) == 0 && ok;
  ok = ReadBounded(archive, "ProbeModelType", 0, 3, m_activeProbeType) && ok;
  for (int slot = 0; slot < kSlots; ++slot) {
    ok = ReadBounded(archive, LocationKey(slot), 0, 2, m_locations[slot]) && ok;
    // A rejected location leaves the old one in force: with 0 stored and 5 in the archive, ok
    // turns false but the slot still counts as 0 and its model is read.
    if (m_locations[slot] == 0) ok = ReadModel(archive, slot) && ok;
  }
  ok = archive.ReadObject("ProbeModelLocation_AL", &m_locationLevel) == 0 && ok;
  ok = archive.ReadObject("ProbeModels_AL", &m_modelLevel) == 0 && ok;
  for (int i = 0; i < 3; ++i) {
    ok = archive.ReadObject(std::string(kSerialKeys[i]) + "_AL", &m_serialLevels[i]) == 0 && ok;
  }
  ok = archive.ReadObject("ProbeModels_AL", &m_modelLevel) == 0 && ok;
  // Both location keys fill m_locationLevel, so when they differ and both can be read, this later
  // one decides.
  ok = archive.ReadObject("ProbeModelsLocation_AL", &m_locationLevel) == 0 && ok;
  return ok ? 0 : K_CASCADE_ERROR(92600, this);
}
