// The table-driven member settings.
#include "localisers/QuorinOcmmDriver/orbis/kmembersettings.h"

#include <type_traits>
#include <utility>

#include "framework/k/kerrors.h"

namespace {

// Turns a constant field table into stored values and moves them to and from an archive. The
// constructor fills two parallel vectors, values and access levels, indexed by table row;
// ReadObject and WriteObject run ReadFields and WriteFields over them and hand the result to
// Outcome. Both passes handle all values first and the levels second. The table is held by
// pointer, so it must outlive the object.
std::string LevelKey(const KField& field) { return std::string(field.key) + "_AL"; }

// A custom row has no default here yet still takes part, since its value lives in the derived
// class. False is left for rows that are an access level alone.
bool HasValue(const KField& field) {
  return field.custom || !std::holds_alternative<std::monostate>(field.initial);
}

KMemberSettings::Value InitialValue(const KFieldInitial& initial) {
  return std::visit(
      [](auto v) -> KMemberSettings::Value {
        using T = decltype(v);
        // Value has no const char* alternative, so the literal becomes the std::string that Get
        // and Set expect.
        if constexpr (std::is_same_v<T, const char*>) {
          return std::string(v);
        } else {
          return v;
        }
      },
      initial);
}

}  // namespace

KMemberSettings::KMemberSettings(const KFieldTable& table) : m_table(&table) {
  m_values.reserve(table.fields.size());
  m_levels.reserve(table.fields.size());
  // Each row gets an entry in both vectors, even when it lacks a value or a level, so one row
  // number indexes either of them.
  for (const KField& field : table.fields) {
    m_values.push_back(InitialValue(field.initial));
    m_levels.push_back(field.accessLevel);
  }
}

int KMemberSettings::Outcome(bool ok, int code) const {
  return ok ? 0 : K_CASCADE_ERROR(code, this);
}

int KMemberSettings::ReadObject(KArchive& archive) {
  return Outcome(ReadFields(archive), m_table->readCode);
}

int KMemberSettings::WriteObject(KArchive& archive) {
  return Outcome(WriteFields(archive), m_table->writeCode);
}

int KMemberSettings::WriteCustom(int, KArchive&, const std::string&) { return 0; }

int KMemberSettings::ReadCustom(int, KArchive&, const std::string&) { return 0; }

int KMemberSettings::WriteValue(const KField& field, const Value& value, KArchive& archive) {
  return std::visit(
      [&](const auto& v) -> int {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::monostate>) {
          return 0;
        } else {
          return archive.WriteObject(field.key, v);
        }
      },
      value);
}

bool KMemberSettings::ReadValue(const KField& field, Value& value, KArchive& archive) {
  return std::visit(
      [&](auto& v) -> bool {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::monostate>) {
          return true;
        } else {
          T read = v;
          if (archive.ReadObject(field.key, &read) != 0) return false;
          if constexpr (std::is_same_v<T, int>) {
            // Out of range counts as a successful read unless rangeFails is set, and v keeps its
            // old value: with limits 0 and 1, a 2 in the archive returns true and changes nothing.
            if (read < field.minimum || read > field.maximum) return !field.rangeFails;
          }
          v = std::move(read);
          return true;
        }
      },
      value);
}

bool KMemberSettings::WriteFields(KArchive& archive) {
  const auto& fields = m_table->fields;
  bool ok = true;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (!HasValue(fields[i])) continue;
    const int result = fields[i].custom
                           ? WriteCustom(static_cast<int>(i), archive, fields[i].key)
                           : WriteValue(fields[i], m_values[i], archive);
    ok = result == 0 && ok;
  }
  for (std::size_t k = 0; k < fields.size(); ++k) {
    // With levelsReversed and three rows, k = 0, 1, 2 visits rows 2, 1, 0.
    const std::size_t i = m_table->levelsReversed ? fields.size() - 1 - k : k;
    if (fields[i].accessLevel == kNoAccessLevel) continue;
    // The write stands left of &&, so it still runs after ok has become false.
    ok = archive.WriteObject(LevelKey(fields[i]), m_levels[i]) == 0 && ok;
  }
  return ok;
}

bool KMemberSettings::ReadFields(KArchive& archive) {
  const auto& fields = m_table->fields;
  bool ok = true;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const KField& field = fields[i];
    if (!HasValue(field)) continue;
    const bool read = field.custom
                          ? ReadCustom(static_cast<int>(i), archive, field.key) == 0
                          : ReadValue(field, m_values[i], archive);
    if (read) continue;
    if (field.read == KFieldRead::Required) ok = false;
    // The default replaces whatever the member held before the read, not just an untouched
    // default.
    if (field.read == KFieldRead::Reset || field.read == KFieldRead::ResetValue) {
      m_values[i] = InitialValue(field.initial);
    }
  }
  for (std::size_t k = 0; k < fields.size(); ++k) {
    const std::size_t i = m_table->levelsReversed ? fields.size() - 1 - k : k;
    const KField& field = fields[i];
    if (field.accessLevel == kNoAccessLevel) continue;
    int level = m_levels[i];
    if (archive.ReadObject(LevelKey(field), &level) == 0) {
      m_levels[i] = level;
      continue;
    }
    if (field.read == KFieldRead::Required) ok = false;
    if (field.read == KFieldRead::Reset) m_levels[i] = field.accessLevel;
    // For a ResetValue row a missing access level discards even a value that was read successfully
    // above, while the level itself stays.
    if (field.read == KFieldRead::ResetValue) m_values[i] = InitialValue(field.initial);
  }
  return ok;
}
