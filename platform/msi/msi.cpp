/*
 * Keeps installer records and sessions in memory behind integer handles. A caller creates a
 * session and a record, fills the record's fields, and processes a message, which expands the
 * record's template and appends the text to the session. One table, shared by the whole process
 * and guarded by one mutex, holds both kinds of object. Functions that need a certain kind
 * therefore check the variant as well as the handle.
 */
#include "platform/msi/msi.h"

#include <map>
#include <mutex>
#include <variant>

#include "platform/types/winerror.h"

namespace {

constexpr int kIdOk = 1;

// Field 0 is the template; the fields after it are the values it refers to.
struct Record {
  std::vector<std::string> fields;
};
struct Session {
  std::vector<platform::InstallMessage> messages;
};

struct Handles {
  std::mutex lock;
  std::map<MSIHANDLE, std::variant<Record, Session>> objects;
  // Starts at 1, so the first handle differs from 0, and counts on instead of reusing the numbers
  // of closed objects.
  MSIHANDLE next = 1;
};

// Allocated once and not deleted, so the table stays usable while static objects are destroyed at
// exit.
Handles& Table() {
  static Handles* handles = new Handles();
  return *handles;
}

// Takes the lock itself; since std::mutex is not recursive, callers must not hold it.
MSIHANDLE Add(std::variant<Record, Session> object) {
  Handles& table = Table();
  std::lock_guard<std::mutex> guard(table.lock);
  const MSIHANDLE handle = table.next++;
  table.objects.emplace(handle, std::move(object));
  return handle;
}

// The template with "[n]" replaced by field n (an empty text for a field the record lacks).
std::string Format(const Record& record) {
  // The conditional yields a temporary string, whose life the const reference extends to the end
  // of the function.
  const std::string& pattern = record.fields.empty() ? std::string() : record.fields[0];
  std::string text;
  for (size_t i = 0; i < pattern.size(); ++i) {
    const size_t close = pattern[i] == '[' ? pattern.find(']', i) : std::string::npos;
    // Needs at least one character between the brackets, and digits alone. With field 1 set to
    // "disk", "No [1]" becomes "No disk", while "[]" and "[Name]" are copied as they stand.
    if (close != std::string::npos && close > i + 1 &&
        pattern.find_first_not_of("0123456789", i + 1) == close) {
      const size_t field = std::stoul(pattern.substr(i + 1, close - i - 1));
      // Inserted text is not scanned again, so brackets inside a field stay literal.
      if (field < record.fields.size()) text += record.fields[field];
      i = close;
    } else {
      text += pattern[i];
    }
  }
  return text;
}

}  // namespace

// One more than asked for, because field 0 holds the template; valid indexes run from 0 to fields.
MSIHANDLE MsiCreateRecord(UINT fields) { return Add(Record{std::vector<std::string>(fields + 1)}); }

UINT MsiRecordSetStringA(MSIHANDLE record, UINT field, LPCSTR value) {
  Handles& table = Table();
  std::lock_guard<std::mutex> guard(table.lock);
  const auto found = table.objects.find(record);
  if (found == table.objects.end() || !std::holds_alternative<Record>(found->second)) {
    return static_cast<UINT>(ERROR_INVALID_HANDLE);
  }
  Record& fields = std::get<Record>(found->second);
  if (field >= fields.fields.size()) return static_cast<UINT>(ERROR_INVALID_PARAMETER);
  // A null value clears the field to an empty text.
  fields.fields[field] = value ? value : "";
  return static_cast<UINT>(ERROR_SUCCESS);
}

// Both lookups and the append happen under one lock, so neither object can be closed in between.
// The text is expanded now, and later changes to the record do not alter the stored message.
int MsiProcessMessage(MSIHANDLE install, INSTALLMESSAGE type, MSIHANDLE record) {
  Handles& table = Table();
  std::lock_guard<std::mutex> guard(table.lock);
  const auto session = table.objects.find(install);
  const auto fields = table.objects.find(record);
  if (session == table.objects.end() || !std::holds_alternative<Session>(session->second) ||
      fields == table.objects.end() || !std::holds_alternative<Record>(fields->second)) {
    return -1;
  }
  std::get<Session>(session->second)
      .messages.push_back({type, Format(std::get<Record>(fields->second))});
  return kIdOk;
}

// Works for either kind of object; closing a session also discards its messages.
UINT MsiCloseHandle(MSIHANDLE handle) {
  Handles& table = Table();
  std::lock_guard<std::mutex> guard(table.lock);
  return static_cast<UINT>(table.objects.erase(handle) == 1 ? ERROR_SUCCESS : ERROR_INVALID_HANDLE);
}

namespace platform {

MSIHANDLE CreateInstallSession() { return Add(Session{}); }

// Returns a copy made under the lock, so the result stays valid after the session is closed. An
// unknown handle gives the same empty list as a session without messages.
std::vector<InstallMessage> InstallSessionMessages(MSIHANDLE install) {
  Handles& table = Table();
  std::lock_guard<std::mutex> guard(table.lock);
  const auto session = table.objects.find(install);
  if (session == table.objects.end() || !std::holds_alternative<Session>(session->second)) {
    return {};
  }
  return std::get<Session>(session->second).messages;
}

// Counts records and sessions together, which lets a caller notice handles left open.
size_t OpenInstallerHandles() {
  Handles& table = Table();
  std::lock_guard<std::mutex> guard(table.lock);
  return table.objects.size();
}

}  // namespace platform
