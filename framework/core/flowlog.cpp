/*
 * Carries events and names from traced code to the KLogger cores that store them. MFlowLogger
 * hands out the module's adapter, which translates the event kind and appends the record to its
 * own core and, while linked, to another module's core as well. Names take the same double route,
 * so that either core can resolve the ids in its dump. Adapter and handle are created on first use
 * and published with an atomic exchange, and a static object at the end creates the adapter at
 * load time.
 */
#include "framework/core/flowlog.h"

#include <cstring>
#include <new>
#include <string>
#include <typeinfo>

#include "framework/core/klogger.h"
#include "platform/time/thread_id.h"

namespace {

// Recorded event number of each kind.
constexpr int kKindEvents[] = {kTimingPoint,   kRootError,     kCascadeError, kDismissedError,
                               kConstruction,  kDestruction,   kStateChange,  kScopePush,
                               kScopePop,      kTimingPoint,   kReturnError,  kTimingPoint};
// Kinds index the table directly: kind 4 (Construction) gives kConstruction and kind 10
// (ReturnError) gives kReturnError. Entries 0 and 11 have no enumerator and give kTimingPoint. A
// new kind needs its entry at the matching position.
constexpr unsigned kKindCount = sizeof kKindEvents / sizeof kKindEvents[0];

// Names are kept as 8-bit text: each code unit keeps its low 8 bits.
std::string Narrow(const TCHAR* text) {
  std::string narrow;
  if (!text) return narrow;
  // A code unit 0x0141, for example, is kept as 0x41.
  for (; *text; ++text) narrow += static_cast<char>(static_cast<unsigned>(*text) & 0xFFu);
  return narrow;
}

std::atomic<MKLoggerAdapter*> g_adapter{nullptr};
std::atomic<MFlowLogger*> g_flowLogger{nullptr};

}  // namespace

MKLoggerAdapter::MKLoggerAdapter(KLogger* ownCore) : m_ownCore(ownCore) {}

MKLoggerAdapter* MKLoggerAdapter::Instance() {
  MKLoggerAdapter* adapter = g_adapter.load(std::memory_order_acquire);
  if (adapter) return adapter;
  MKLoggerAdapter* created = new (std::nothrow) MKLoggerAdapter(KLogger::GetInstance());
  if (!created) return nullptr;
  // Several threads may get here at once and only one exchange succeeds. A failed exchange loads
  // the winner's pointer into adapter, so the loser deletes its own object and returns the shared
  // one. The core is not owned, so the delete leaves it alone.
  if (!g_adapter.compare_exchange_strong(adapter, created, std::memory_order_acq_rel)) {
    delete created;
    return adapter;
  }
  return created;
}

// Both getters return the same object, so events and the names they refer to meet in the same
// cores.
MFlowLoggerImplementation* MKLoggerAdapter::GetFlowLoggerImplementation() { return Instance(); }

MDiagnosticsRegistryImplementation* MKLoggerAdapter::GetDiagnosticsRegistryImplementation() {
  return Instance();
}

void MKLoggerAdapter::LogEvent(unsigned kind, int value1, int value2, const TCHAR* classText,
                               const TCHAR* methodText, const void* object) {
  // Kinds outside the table (no caller passes one) record a plain timing point.
  int event = kind < kKindCount ? kKindEvents[kind] : kTimingPoint;
  // Only the addresses of the texts are used here, which is why the caller must pass the same
  // static texts whose ids were registered.
  int classId = FlowNameId(classText);
  int methodId = FlowNameId(methodText);
  if (m_ownCore) m_ownCore->AppendRecord(event, value1, value2, classId, methodId, object);
  if (KLogger* linked = m_linkedCore.load(std::memory_order_acquire)) {
    linked->AppendRecord(event, value1, value2, classId, methodId, object);
  }
}

void MKLoggerAdapter::DumpFlowLog(std::ostream& stream) {
  // Only the own core is written; records sent to a linked core appear in the dump of that core.
  if (m_ownCore) m_ownCore->Dump(stream);
}

bool MKLoggerAdapter::DumpToDebugFile() { return m_ownCore && m_ownCore->DumpToDebugFile(); }

MKLoggerAdapter* MKLoggerAdapter::AsAdapter(MFlowLoggerImplementation* logger) {
  if (!logger) return nullptr;
  if (auto* adapter = dynamic_cast<MKLoggerAdapter*>(logger)) return adapter;
  // Another module's copy of this class has its own type information under the same name.
  if (std::strcmp(typeid(*logger).name(), typeid(MKLoggerAdapter).name()) == 0) {
    // The cast relies on both modules being built with the same class layout.
    return static_cast<MKLoggerAdapter*>(logger);
  }
  return nullptr;
}

// The link works in one direction: this adapter starts sending to the other core, while the other
// adapter's own link is left as it was. Both cores get a record that carries the address of their
// counterpart.
void MKLoggerAdapter::LinkModuleLogger(MFlowLoggerImplementation* other) {
  if (MKLoggerAdapter* adapter = AsAdapter(other)) {
    KLogger* otherCore = adapter->m_ownCore;
    if (m_ownCore) m_ownCore->AppendRecord(kLogModuleAdded, 0, 0, 0, 0, otherCore);
    // LogEvent and Register load this pointer once per call and use it without a lock, so a linked
    // core has to outlive calls that already loaded it.
    m_linkedCore.store(otherCore, std::memory_order_release);
    if (otherCore) {
      otherCore->AppendRecord(kLogModuleAdded, 0, 0, 0, 0, m_ownCore);
      // Register forwards only names that arrive while the link is set, so earlier ones are
      // copied. Copying after the link is published leaves no gap; a name that arrives both ways
      // is harmless, because the tables keep the first entry.
      if (m_ownCore) m_ownCore->CopyNamesTo(*otherCore);
    }
    return;
  }
  KLogger* linked = m_linkedCore.load(std::memory_order_acquire);
  if (!linked) return;
  if (m_ownCore) m_ownCore->AppendRecord(kLogModuleRemoved, 0, 0, 0, 0, linked);
  m_linkedCore.store(nullptr, std::memory_order_release);
  linked->AppendRecord(kLogModuleRemoved, 0, 0, 0, 0, m_ownCore);
}

template <class Insert>
void MKLoggerAdapter::Register(Insert insert) {
  // insert runs before Register returns, so callers can capture their local text by reference.
  if (m_ownCore) insert(*m_ownCore);
  if (KLogger* linked = m_linkedCore.load(std::memory_order_acquire)) insert(*linked);
}

void MKLoggerAdapter::RegisterClassName(int id, const TCHAR* name) {
  std::string text = Narrow(name);
  Register([&](KLogger& core) { core.RegisterName(id, text); });
}

void MKLoggerAdapter::RegisterMethodName(const TCHAR*, int id, const TCHAR* name) {
  // Class, method and error names share one id table in the core, so the class name is not needed
  // here.
  RegisterClassName(id, name);
}

void MKLoggerAdapter::RegisterErrorName(int id, const TCHAR* name) { RegisterClassName(id, name); }

void MKLoggerAdapter::RegisterObjectName(const void* object, const TCHAR* name) {
  std::string text = Narrow(name);
  Register([&](KLogger& core) { core.NameObject(object, text); });
}

void MKLoggerAdapter::RegisterThreadName(const TCHAR* name) {
  std::string text = Narrow(name);
  DWORD thread = GetCurrentThreadId();
  Register([&](KLogger& core) { core.RegisterThreadName(thread, text); });
}

void MKLoggerAdapter::RegisterStateName(int classId, int state, const TCHAR* name) {
  std::string text = Narrow(name);
  // Must match the key computed in KLogger::FormatSnapshot. Class id 7 with state 3 gives 703;
  // states 0 to 99 keep neighbouring class ids apart. Unsigned arithmetic makes large ids wrap
  // instead of overflowing a signed int.
  int key = static_cast<int>(static_cast<ULONG>(classId) * 100u + static_cast<ULONG>(state));
  Register([&](KLogger& core) { core.RegisterStateName(key, text); });
}

// The pointer is fetched once and kept for the life of the handle. It may be null, so users check
// it.
MFlowLogger::MFlowLogger() : m_implementation(MKLoggerAdapter::GetFlowLoggerImplementation()) {}

MFlowLogger* MFlowLogger::GetInstance() {
  MFlowLogger* logger = g_flowLogger.load(std::memory_order_acquire);
  if (logger) return logger;
  MFlowLogger* created = new (std::nothrow) MFlowLogger;
  if (!created) return nullptr;
  // Same scheme as MKLoggerAdapter::Instance: the loser of a race drops its handle and takes the
  // published one.
  if (!g_flowLogger.compare_exchange_strong(logger, created, std::memory_order_acq_rel)) {
    delete created;
    return logger;
  }
  return created;
}

void MFlowLogger::DumpFlowLog(std::ostream& stream) {
  if (m_implementation) m_implementation->DumpFlowLog(stream);
}

namespace {

// Creates the adapter (and the core) while the module loads; both live until the process ends.
class MKLoggerAdapterInitialiser {
 public:
  MKLoggerAdapterInitialiser() {
    // Asking for the registry is what creates the adapter; the registered name merely labels this
    // object in dumps.
    if (MDiagnosticsRegistryImplementation* registry =
            MKLoggerAdapter::GetDiagnosticsRegistryImplementation()) {
      registry->RegisterObjectName(this, _T("MKLoggerAdapter initialiser"));
    }
  }
};

const MKLoggerAdapterInitialiser g_adapterInitialiser;

}  // namespace
