// KLogger: the flow-log core of a module. Flow events of every thread go, lock-free, into a
// ring of fixed-size records; names for the ids the records carry are kept in tables and
// looked up only when the ring is turned into text.
#pragma once

#include <atomic>
#include <cstdint>
#include <iosfwd>
#include <map>
#include <memory>
#include <string>

#include "framework/core/mmutex.h"
#include "platform/types/wintypes.h"

// Event numbers of the records.
enum KLoggerEvent : int {
  kLogModuleAdded = -202,
  kLogModuleRemoved = -201,
  kRootError = -105,
  kCascadeError = -104,
  kDismissedError = -103,
  kReturnError = -102,
  kStateChange = -25,
  kNotify = -23,
  kUpdate = -22,
  kConstruction = -14,
  kDestruction = -13,
  kScopePop = -8,
  kScopePush = -7,
  kTimingPointOld = -1,
  kTimingPoint = 0,
};

class KLogger {
 public:
  static constexpr ULONG kCapacity = 0x20000;

  // The module's core, created on first use; null when it cannot be allocated.
  static KLogger* GetInstance();

  // Allocates the zeroed ring (throws std::bad_alloc when it cannot).
  KLogger();
  ~KLogger();
  KLogger(const KLogger&) = delete;
  KLogger& operator=(const KLogger&) = delete;

  // Appends one record: one atomic increment, one counter read, one thread-id read and the
  // stores. No lock, no allocation; never fails.
  void AppendRecord(int event, int value1, int value2, int classId, int methodId,
                    const void* object);
  // The names other code of the system calls AppendRecord by.
  void LogEvent(int event, int value1, int value2, int classId, int methodId,
                const void* object) {
    AppendRecord(event, value1, value2, classId, methodId, object);
  }
  void RecordEvent(int event, int value1, int value2, int classId, int methodId,
                   const void* object) {
    AppendRecord(event, value1, value2, classId, methodId, object);
  }

  // Name-table inserts; a key already present keeps its first name. Names are kept with
  // their control characters escaped (EscapeLogText), as the dump prints them.
  void RegisterThreadName(DWORD thread, const std::string& name);
  // Class, method and error names share one table.
  void RegisterName(int id, const std::string& name);
  // key is class id * 100 + state number.
  void RegisterStateName(int key, const std::string& name);
  void NameObject(const void* object, const std::string& name);
  // Forgets the name of an object that goes away (a later object at its address is unnamed).
  void RemoveObjectName(const void* object);

  // The two-line text of the record at index, with times relative to the reference record;
  // empty for an empty slot, "*OUT OF BOUNDS*" for an index >= capacity.
  std::string FormatRecord(ULONG index, ULONG referenceIndex) const;
  // The header and every non-empty record, oldest first.
  void Dump(std::ostream& stream) const;
  // Dump into "C:\Temp\DebugDump.log" (the platform's private Temp folder, created 0700; the
  // file 0600, never through a link); false when the file cannot be opened.
  bool DumpToDebugFile() const;
  // Copies every name of this core into other's tables (first registration wins there),
  // holding one table lock at a time.
  void CopyNamesTo(KLogger& other) const;

  // "seconds.microseconds" of a counter difference: sign and magnitude.
  static std::string TimeText(LONGLONG difference, LONGLONG frequency);

 protected:
  // The number of records appended so far minus one, modulo 2^32. On a cache line of its own,
  // so that appends on other threads do not take the ring pointer's line away.
  alignas(64) std::atomic<ULONG> m_counter{0xFFFFFFFFu};

 private:
  // One event. mark is 0 while the record is written and the ticket of its append + 1 once it
  // is complete, so that a dump can tell finished records from ones being overwritten. One
  // cache line each: threads appending side by side do not share lines.
  struct alignas(64) Record {
    std::atomic<LONGLONG> time{0};
    std::atomic<std::uintptr_t> object{0};
    std::atomic<int> event{0};
    std::atomic<int> value1{0};
    std::atomic<int> value2{0};
    std::atomic<int> classId{0};
    std::atomic<int> methodId{0};
    std::atomic<DWORD> thread{0};
    std::atomic<ULONGLONG> mark{0};
  };
  // A consistent copy of one record.
  struct Snapshot {
    LONGLONG time;
    std::uintptr_t object;
    int event, value1, value2, classId, methodId;
    DWORD thread;
    bool empty;     // never written
    bool complete;  // a finished record
  };
  template <class Key>
  struct Table {
    mutable MMutex lock;
    std::map<Key, std::string> names;
  };

  Snapshot Read(ULONG index) const;
  ULONG ReferenceIndex() const;
  std::string FormatSnapshot(const Snapshot& r, LONGLONG referenceTime) const;
  template <class Key>
  static void Insert(Table<Key>& table, const Key& key, const std::string& name);
  template <class Key>
  static bool Lookup(const Table<Key>& table, const Key& key, std::string& name);
  template <class Key>
  static void CopyTable(const Table<Key>& from, Table<Key>& to);

  // The ring's pages come from the system zero-filled and untouched: a module that logs little
  // never pays for the rest, and the leak checker does not take the object addresses the
  // records hold for references.
  struct RingRelease {
    void operator()(Record* ring) const;
  };
  alignas(64) std::unique_ptr<Record[], RingRelease> m_ring;
  LONGLONG m_frequency = 0;
  LONGLONG m_startSeconds = 0;
  WORD m_startMilliseconds = 0;
  LONGLONG m_startCounter = 0;
  std::map<int, std::string> m_events;
  Table<DWORD> m_threads;
  Table<int> m_names;
  Table<int> m_states;
  Table<std::uintptr_t> m_objects;
};

// The module's static initialiser: creates the core and names itself "KLogger initialiser".
class KLoggerInitialiser {
 public:
  KLoggerInitialiser();
};
