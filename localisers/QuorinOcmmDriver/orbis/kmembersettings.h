// KMemberSettings, the base of the settings objects that travel inside the Orbis server's
// settings document: each class is a table of fields (KField), one row per value with its key,
// its kind and default (the alternative of `initial`), the default of its access level and what
// a failed read of it does. Values and access levels live here, row by row; the class names its
// rows with an enumeration in table order and reaches them through Get, Set and Level.
//
// Archive form: every value in table order under its key, then every access level (an INT under
// the key followed by "_AL") in table order, or in the reverse order for a table that says so.
// Writing tries every key and fails when any write failed. Reading tries every key, each into a
// temporary, and stores what it read; a key that cannot be read leaves its member, and fails the
// read when its row is required. Rows whose values the class archives itself (custom rows:
// objects, texts with a form of their own) go through WriteCustom and ReadCustom in their place.
#pragma once

#include <climits>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "localisers/QuorinOcmmDriver/k/kanyobject.h"
#include "localisers/QuorinOcmmDriver/k/karchive.h"

// What a failed read of a row's value or access level does.
enum class KFieldRead {
  Required,    // the member stays; the read fails
  Optional,    // the member stays; no failure
  Reset,       // the member takes its default; no failure
  ResetValue,  // the value (not the access level) takes its default; no failure
};

// A row's kind and default: TEXT (a literal), BOOL, CHAR, INT, UINT, FLOAT or DOUBLE; none for
// an access level alone, or for a custom row.
using KFieldInitial =
    std::variant<std::monostate, bool, char, int, unsigned int, float, double, const char*>;

inline constexpr int kNoAccessLevel = INT_MIN;

struct KField {
  const char* key;
  KFieldInitial initial;
  int accessLevel = kNoAccessLevel;  // its default; kNoAccessLevel: the value has none
  KFieldRead read = KFieldRead::Required;
  bool custom = false;
  // INT rows: a value read outside [minimum, maximum] is not stored, and fails the read when
  // rangeFails.
  int minimum = INT_MIN;
  int maximum = INT_MAX;
  bool rangeFails = false;
};

struct KFieldTable {
  std::span<const KField> fields;
  int readCode;
  int writeCode;
  bool levelsReversed = false;
};

class KMemberSettings : public KAnyObject {
 public:
  using Value = std::variant<std::monostate, bool, char, int, unsigned int, float, double,
                             std::string>;

  // Whether every value and access level equals other's (both of one class).
  bool operator==(const KMemberSettings& other) const {
    return m_values == other.m_values && m_levels == other.m_levels;
  }

  // Member-wise copy of every value and access level of an object of the same class.
  void Assign(const KMemberSettings& other) {
    if (other.m_table != m_table) return;
    m_values = other.m_values;
    m_levels = other.m_levels;
  }

  // WriteFields and ReadFields, then the table's code appended to the calling thread's error
  // chain on failure.
  int ReadObject(KArchive& archive) override;
  int WriteObject(KArchive& archive) override;

  // The table's code appended to the thread's error chain (with its flow-log event) when !ok.
  int Outcome(bool ok, int code) const;

 protected:
  explicit KMemberSettings(const KFieldTable& table);

  template <class T>
  const T& Get(int row) const {
    return std::get<T>(m_values[row]);
  }
  template <class T>
  T Get(int row, int* level) const {
    if (level) *level = m_levels[row];
    return std::get<T>(m_values[row]);
  }
  // Sets the value; the access level too when level is not null.
  template <class T>
  void Set(int row, T value, const int* level = nullptr) {
    std::get<T>(m_values[row]) = std::move(value);
    if (level) m_levels[row] = *level;
  }
  int Level(int row) const { return m_levels[row]; }
  void SetLevel(int row, int level) { m_levels[row] = level; }

  // True when every write succeeded (custom rows included).
  bool WriteFields(KArchive& archive);
  // True when no required read failed.
  bool ReadFields(KArchive& archive);
  // A custom row's value; 0 or the code of the failure.
  virtual int WriteCustom(int row, KArchive& archive, const std::string& key);
  virtual int ReadCustom(int row, KArchive& archive, const std::string& key);

 private:
  int WriteValue(const KField& field, const Value& value, KArchive& archive);
  bool ReadValue(const KField& field, Value& value, KArchive& archive);

  const KFieldTable* m_table;
  std::vector<Value> m_values;
  std::vector<int> m_levels;
};
