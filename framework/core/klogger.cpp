/*
 * Keeps the latest events of the module in a fixed ring of records and writes them out as text.
 * Writers claim a slot through an atomic counter and fill it without a lock; a mark in each record
 * tells readers whether their copy is consistent. Records hold only numbers and addresses, and the
 * names for them sit in mutex-guarded tables that are consulted when a record is formatted. A dump
 * finds the oldest record, takes its time as the reference and walks the ring once from there.
 */
#include "framework/core/klogger.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <ctime>
#include <new>
#include <ostream>
#include <utility>

#include "framework/core/flowlogfile.h"
#include "framework/core/logescape.h"
#include "platform/files/path.h"
#include "platform/files/private_file.h"
#include "platform/files/root.h"
#include "platform/time/clock.h"
#include "platform/time/system_time.h"
#include "platform/time/thread_id.h"

namespace {

constexpr char kDebugDumpFile[] = "C:\\Temp\\DebugDump.log";

std::atomic<KLogger*> g_instance{nullptr};

LONGLONG PerformanceCounter() {
  LARGE_INTEGER count;
  QueryPerformanceCounter(&count);
  return count.QuadPart;
}

std::string Decimal(LONGLONG value) {
  // The longest 64-bit value needs 20 characters with its sign, plus the terminator.
  char text[24];
  std::snprintf(text, sizeof text, "%" PRId64, static_cast<int64_t>(value));
  return text;
}

// Pads to two digits per byte, so with 8-byte pointers 0x1A2B becomes 0000000000001A2B.
std::string PointerHex(std::uintptr_t value) {
  char text[2 * sizeof value + 1];
  std::snprintf(text, sizeof text, "%0*" PRIXPTR, static_cast<int>(2 * sizeof value), value);
  return text;
}

}  // namespace

KLogger* KLogger::GetInstance() {
  KLogger* logger = g_instance.load(std::memory_order_acquire);
  if (logger) return logger;
  KLogger* created = nullptr;
  try {
    // The constructor reports a failed ring mapping as bad_alloc too, so both failures give null
    // here and a later call tries again.
    created = new KLogger;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  // After a lost race logger holds the winner's pointer, and deleting the spare object releases
  // its ring.
  if (!g_instance.compare_exchange_strong(logger, created, std::memory_order_acq_rel)) {
    delete created;
    return logger;
  }
  return created;
}

KLogger::KLogger() {
  m_events = {{kLogModuleAdded, "Log_module_added"}, {kLogModuleRemoved, "Log_module_removed"},
              {kRootError, "Root_error"},            {kCascadeError, "Cascade_error"},
              {kDismissedError, "Dismissed_error"},  {kReturnError, "Return_error"},
              {kStateChange, "State_change"},        {kNotify, "Notify"},
              {kUpdate, "Update"},                   {kConstruction, "Construction"},
              {kDestruction, "Destruction"},         {kScopePop, "Scope_pop"},
              {kScopePush, "Scope_push"},            {kTimingPointOld, "Timing_point"},
              {kTimingPoint, "Timing_point"}};
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  m_frequency = frequency.QuadPart;
  platform::SecondsMs now = platform::SystemTimeSecMs();
  m_startSeconds = now.seconds;
  m_startMilliseconds = now.milliseconds;
  // Read right after the wall clock, so that the two describe nearly the same moment; Dump uses
  // the pair to relate record times to the time of day.
  m_startCounter = PerformanceCounter();
  void* ring = mmap(nullptr, sizeof(Record) * kCapacity, PROT_READ | PROT_WRITE,
                    MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (ring == MAP_FAILED) throw std::bad_alloc();
  // Zero-filled memory is a ring of empty records: every field of an empty record is 0.
  m_ring.reset(static_cast<Record*>(ring));
}

KLogger::~KLogger() = default;

void KLogger::RingRelease::operator()(Record* ring) const {
  // The length must equal the one mapped in the constructor.
  munmap(ring, sizeof(Record) * kCapacity);
}

void KLogger::AppendRecord(int event, int value1, int value2, int classId, int methodId,
                           const void* object) {
  // The ticket equals the counter after the increment, so the newest claimed slot is m_counter %
  // kCapacity; ReferenceIndex depends on this.
  ULONG ticket = m_counter.fetch_add(1, std::memory_order_relaxed) + 1;
  Record& r = m_ring[ticket % kCapacity];
  // Release stores of the fields (plain stores on x86) keep the cleared mark before them, so a
  // reader that sees any new field also sees the mark change.
  r.mark.store(0, std::memory_order_relaxed);
  r.time.store(PerformanceCounter(), std::memory_order_release);
  r.event.store(event, std::memory_order_release);
  r.value1.store(value1, std::memory_order_release);
  r.value2.store(value2, std::memory_order_release);
  r.object.store(reinterpret_cast<std::uintptr_t>(object), std::memory_order_release);
  r.classId.store(classId, std::memory_order_release);
  r.methodId.store(methodId, std::memory_order_release);
  r.thread.store(GetCurrentThreadId(), std::memory_order_release);
  // Stored last, to declare the record finished. Mark 0 means unfinished, so the ticket is widened
  // before 1 is added and even the highest ticket gives a non-zero mark. Ticket 5 gives mark 6;
  // the next use of the slot gives a different mark, which lets Read notice an overwrite.
  r.mark.store(static_cast<ULONGLONG>(ticket) + 1, std::memory_order_release);
}

// Copies one slot without stopping writers. The mark is read before and after the fields, and the
// copy counts as complete only if both readings agree and are not 0.
KLogger::Snapshot KLogger::Read(ULONG index) const {
  const Record& r = m_ring[index];
  Snapshot s{};
  ULONGLONG mark = r.mark.load(std::memory_order_acquire);
  s.time = r.time.load(std::memory_order_acquire);
  s.object = r.object.load(std::memory_order_acquire);
  s.event = r.event.load(std::memory_order_acquire);
  s.value1 = r.value1.load(std::memory_order_acquire);
  s.value2 = r.value2.load(std::memory_order_acquire);
  s.classId = r.classId.load(std::memory_order_acquire);
  s.methodId = r.methodId.load(std::memory_order_acquire);
  s.thread = r.thread.load(std::memory_order_acquire);
  // A relaxed load is enough, because the acquire loads of the fields above cannot move below it.
  s.complete = mark != 0 && r.mark.load(std::memory_order_relaxed) == mark;
  // Mark 0 alone is not enough for empty: a slot with mark 0 and another field set is in the
  // middle of being written.
  s.empty = mark == 0 && s.time == 0 && s.object == 0 && s.event == 0 && s.value1 == 0 &&
            s.value2 == 0 && s.classId == 0 && s.methodId == 0 && s.thread == 0;
  return s;
}

template <class Key>
void KLogger::Insert(Table<Key>& table, const Key& key, const std::string& name) {
  // Names go into the dump's lines: kept escaped, one name cannot forge another line.
  std::string escaped = EscapeLogText(name);
  MMutexLock lock(table.lock);
  // emplace keeps an existing entry, so the first name for a key wins. An address reused by a new
  // object needs RemoveObjectName before it can get another name.
  table.names.emplace(key, std::move(escaped));
}

template <class Key>
bool KLogger::Lookup(const Table<Key>& table, const Key& key, std::string& name) {
  MMutexLock lock(table.lock);
  auto found = table.names.find(key);
  if (found == table.names.end()) return false;
  // Copied while the lock is held, so the caller never refers into the table. On a miss name keeps
  // its old content, so callers use it only after a true result.
  name = found->second;
  return true;
}

template <class Key>
void KLogger::CopyTable(const Table<Key>& from, Table<Key>& to) {
  // Copied out first, so that no thread waits for one table's lock while it holds another's:
  // two cores linking each other at the same time would otherwise wait for each other for ever.
  std::map<Key, std::string> names;
  {
    MMutexLock fromLock(from.lock);
    names = from.names;
  }
  MMutexLock toLock(to.lock);
  // Keys that the target already has keep their names there.
  to.names.insert(names.begin(), names.end());
}

void KLogger::RegisterThreadName(DWORD thread, const std::string& name) {
  Insert(m_threads, thread, name);
}

void KLogger::RegisterName(int id, const std::string& name) { Insert(m_names, id, name); }

void KLogger::RegisterStateName(int key, const std::string& name) { Insert(m_states, key, name); }

void KLogger::NameObject(const void* object, const std::string& name) {
  Insert(m_objects, reinterpret_cast<std::uintptr_t>(object), name);
}

void KLogger::RemoveObjectName(const void* object) {
  MMutexLock lock(m_objects.lock);
  m_objects.names.erase(reinterpret_cast<std::uintptr_t>(object));
}

void KLogger::CopyNamesTo(KLogger& other) const {
  if (&other == this) return;
  CopyTable(m_threads, other.m_threads);
  CopyTable(m_names, other.m_names);
  CopyTable(m_states, other.m_states);
  CopyTable(m_objects, other.m_objects);
}

// Formats a counter difference as seconds with six decimals, cut off rather than rounded. A
// difference of -1500000 at frequency 1000000 gives 1 second and 500000 microseconds, so
// "-1.500000".
std::string KLogger::TimeText(LONGLONG difference, LONGLONG frequency) {
  bool negative = difference < 0;
  // The magnitude as unsigned, so that the most negative difference has one too.
  ULONGLONG magnitude = negative ? 0 - static_cast<ULONGLONG>(difference)
                                 : static_cast<ULONGLONG>(difference);
  // A frequency of zero or less counts as 1, which avoids a division by zero.
  ULONGLONG f = frequency > 0 ? static_cast<ULONGLONG>(frequency) : 1;
  ULONGLONG seconds = magnitude / f;
  // Working on the remainder keeps the product small: it fits 64 bits for frequencies up to about
  // 1.8e13.
  ULONGLONG micros = (magnitude % f) * 1000000 / f;
  char text[48];
  // The sign is dropped when the visible digits are all zero, so that "-0.000000" does not appear.
  std::snprintf(text, sizeof text, "%s%" PRIu64 ".%06" PRIu64,
                negative && (seconds || micros) ? "-" : "", static_cast<uint64_t>(seconds),
                static_cast<uint64_t>(micros));
  return text;
}

// The slot after the newest one holds the oldest record once the ring has wrapped. With a capacity
// of 8 and the counter at 11, that is slot 4, which holds ticket 4. If that slot is still empty
// the ring has not wrapped, and reading starts at slot 0.
ULONG KLogger::ReferenceIndex() const {
  ULONG next = (m_counter.load(std::memory_order_acquire) + 1) % kCapacity;
  return Read(next).empty ? 0 : next;
}

std::string KLogger::FormatRecord(ULONG index, ULONG referenceIndex) const {
  if (index >= kCapacity) return "*OUT OF BOUNDS*";
  Snapshot r = Read(index);
  if (!r.complete) return std::string();
  // A reference index outside the ring gives reference time 0, so the text then shows the raw
  // counter time in seconds.
  LONGLONG referenceTime = referenceIndex < kCapacity ? Read(referenceIndex).time : 0;
  return FormatSnapshot(r, referenceTime);
}

// Builds two lines: a readable one with names looked up, and an indented one with the time and the
// raw numbers, which still identifies the record when names are unknown.
std::string KLogger::FormatSnapshot(const Snapshot& r, LONGLONG referenceTime) const {
  std::string name;
  auto event = m_events.find(r.event);
  std::string text = "% " + (event != m_events.end() ? event->second : "unknown event");
  // For these events value1 is the id of the error name.
  if (r.event == kRootError || r.event == kCascadeError || r.event == kDismissedError ||
      r.event == kReturnError) {
    text += " " + (Lookup(m_names, r.value1, name) ? name : "(unknown)");
  }
  if (r.event == kStateChange) {
    // The same key as in MKLoggerAdapter::RegisterStateName, with the same unsigned wrap; a change
    // on one side only would lose the state names.
    int key = static_cast<int>(static_cast<ULONG>(r.classId) * 100u + static_cast<ULONG>(r.value1));
    text += Lookup(m_states, key, name) ? " to " + name : " to state " + Decimal(r.value1);
  }
  if (r.event == kTimingPoint) {
    text += " (" + Decimal(r.value1) + ", " + Decimal(r.value2) + ")";
  }
  text += " in_class " + (Lookup(m_names, r.classId, name) ? name : "(unknown)");
  if (r.event != kTimingPoint) {
    text += " at " + (Lookup(m_names, r.methodId, name) ? name : "(unknown)");
  } else {
    // The method id of a timing point may be a plain number instead of a registered name, so it is
    // printed as such when the lookup fails.
    text += Lookup(m_names, r.methodId, name) ? " at " + name : " at_point " + Decimal(r.methodId);
  }
  text += " for_object " + PointerHex(r.object) + " (" +
          (Lookup(m_objects, r.object, name) ? name : "unknown") + ")";
  if (r.thread != 0) {
    text += " in_thread " + Decimal(static_cast<int>(r.thread)) + " (" +
            (Lookup(m_threads, r.thread, name) ? name : "unknown") + ")";
  }
  text += "\n    " + TimeText(r.time - referenceTime, m_frequency);
  // The order is fixed: event, the two values, class, method, object, thread. Object and thread
  // are printed as signed numbers, so a thread id 0xFFFFFFFF appears as -1.
  for (LONGLONG field : {LONGLONG{r.event}, LONGLONG{r.value1}, LONGLONG{r.value2},
                         LONGLONG{r.classId}, LONGLONG{r.methodId},
                         static_cast<LONGLONG>(static_cast<std::intptr_t>(r.object)),
                         LONGLONG{static_cast<int>(r.thread)}}) {
    text += ", " + Decimal(field);
  }
  return text;
}

void KLogger::Dump(std::ostream& stream) const {
  // Chosen once for the whole dump, although writers may go on appending and overwrite slots
  // during the walk.
  ULONG reference = ReferenceIndex();
  LONGLONG referenceTime = Read(reference).time;
  // The start time relative to the reference record: with a start counter of 1000, a reference of
  // 3000 and a frequency of 1000 this prints -2.000000.
  stream << "%% Reference time: " << TimeText(m_startCounter - referenceTime, m_frequency);
  std::time_t seconds = static_cast<std::time_t>(m_startSeconds);
  char wallClock[64];  // ctime_r needs 26
  // The text from ctime_r ends in a newline, so only the other branch adds one.
  if (ctime_r(&seconds, wallClock)) {
    stream << " is approximately " << static_cast<unsigned>(m_startMilliseconds) << "ms past "
           << wallClock;
  } else {
    stream << " is wrong.\n";
  }
  stream << "%%\n";
  for (ULONG i = 0; i < kCapacity; ++i) {
    // Wraps past the end of the ring: with capacity 8 and reference 4 the order is 4 to 7, then 0
    // to 3.
    ULONG slot = (reference + i) % kCapacity;
    Snapshot r = Read(slot);
    // Skips slots that are unused or were being rewritten while they were read.
    if (!r.complete) continue;
    stream << FormatSnapshot(r, referenceTime) << '\n';
    // Flushed per record, so that the lines written so far survive if the dump is cut short.
    stream.flush();
  }
}

bool KLogger::DumpToDebugFile() const {
  std::string path = platform::MapPath(std::string_view(kDebugDumpFile));
  std::string folder = path.substr(0, path.find_last_of('/'));
  if (!platform::EnsurePrivateFolder(folder)) return false;
  int fd = platform::CreatePrivateFile(path, platform::PrivateFileMode::Truncate);
  if (fd < 0) return false;
  // The stream owns the descriptor from here on, and Close reports whether all the output was
  // written.
  FlowLogFileStream stream(fd);
  Dump(stream);
  return stream.Close();
}

KLoggerInitialiser::KLoggerInitialiser() {
  // Naming this object is what creates the logger, so its start time lies close to the loading of
  // the module.
  if (KLogger* logger = KLogger::GetInstance()) logger->NameObject(this, "KLogger initialiser");
}

namespace {
const KLoggerInitialiser g_kloggerInitialiser;
}  // namespace
