// The flow logger: the interfaces through which traced code reports events and names,
// MKLoggerAdapter (their one implementation, over the module's KLogger), and MFlowLogger, the
// module's handle to it.
#pragma once

#include <atomic>
#include <cstdint>
#include <iosfwd>

#include "platform/chars/tchar.h"

class KLogger;

// The kinds traced code passes to LogEvent.
enum FlowEventKind : unsigned {
  RootError = 1,
  CascadeError = 2,
  DismissedError = 3,
  Construction = 4,
  Destruction = 5,
  StateChange = 6,
  ScopePush = 7,
  ScopePop = 8,
  TimingPoint = 9,
  ReturnError = 10,
};

// The id under which a static text is registered and logged: the low 32 bits of its address.
inline int FlowNameId(const void* text) {
  return static_cast<int>(reinterpret_cast<std::uintptr_t>(text));
}

class MFlowLoggerImplementation {
 public:
  virtual ~MFlowLoggerImplementation() = default;
  // Appends one event; classText and methodText are the static texts the names were
  // registered with. No lock, no allocation.
  virtual void LogEvent(unsigned kind, int value1, int value2, const TCHAR* classText,
                        const TCHAR* methodText, const void* object) = 0;
  virtual void DumpFlowLog(std::ostream& stream) = 0;
  virtual bool DumpToDebugFile() = 0;
  // Links this module's logger to other's (another module's adapter), or unlinks it when other
  // is null or no adapter.
  virtual void LinkModuleLogger(MFlowLoggerImplementation* other) = 0;
};

class MDiagnosticsRegistryImplementation {
 public:
  virtual ~MDiagnosticsRegistryImplementation() = default;
  virtual void RegisterClassName(int id, const TCHAR* name) = 0;
  virtual void RegisterMethodName(const TCHAR* className, int id, const TCHAR* name) = 0;
  virtual void RegisterObjectName(const void* object, const TCHAR* name) = 0;
  // Names the calling thread.
  virtual void RegisterThreadName(const TCHAR* name) = 0;
  virtual void RegisterStateName(int classId, int state, const TCHAR* name) = 0;
  virtual void RegisterErrorName(int id, const TCHAR* name) = 0;
};

class MKLoggerAdapter : public MFlowLoggerImplementation, public MDiagnosticsRegistryImplementation {
 public:
  // The module's adapter over KLogger::GetInstance, created on first call; null only when it
  // cannot be allocated.
  static MFlowLoggerImplementation* GetFlowLoggerImplementation();
  static MDiagnosticsRegistryImplementation* GetDiagnosticsRegistryImplementation();

  // An adapter over ownCore (not owned; may be null).
  explicit MKLoggerAdapter(KLogger* ownCore);

  void LogEvent(unsigned kind, int value1, int value2, const TCHAR* classText,
                const TCHAR* methodText, const void* object) override;
  void DumpFlowLog(std::ostream& stream) override;
  bool DumpToDebugFile() override;
  void LinkModuleLogger(MFlowLoggerImplementation* other) override;

  void RegisterClassName(int id, const TCHAR* name) override;
  void RegisterMethodName(const TCHAR* className, int id, const TCHAR* name) override;
  void RegisterObjectName(const void* object, const TCHAR* name) override;
  void RegisterThreadName(const TCHAR* name) override;
  void RegisterStateName(int classId, int state, const TCHAR* name) override;
  void RegisterErrorName(int id, const TCHAR* name) override;

  KLogger* GetOwnCore() const { return m_ownCore; }
  KLogger* GetLinkedCore() const { return m_linkedCore.load(std::memory_order_acquire); }

 private:
  // The adapter behind an interface pointer, also when another module built it; else null.
  static MKLoggerAdapter* AsAdapter(MFlowLoggerImplementation* logger);
  static MKLoggerAdapter* Instance();
  template <class Insert>
  void Register(Insert insert);

  KLogger* m_ownCore;
  std::atomic<KLogger*> m_linkedCore{nullptr};
};

class MFlowLogger {
 public:
  MFlowLogger();
  // The module's handle, allocated on first call; null when it cannot be (tried again then).
  static MFlowLogger* GetInstance();

  MFlowLoggerImplementation* GetImplementation() const { return m_implementation; }
  // Writes the flow log as text; nothing without an implementation.
  void DumpFlowLog(std::ostream& stream);

 private:
  MFlowLoggerImplementation* m_implementation;
};

// Logs an event through the module's flow logger; nothing when there is none.
inline void LogFlowEvent(unsigned kind, int value1, int value2, const TCHAR* classText,
                         const TCHAR* methodText, const void* object) {
  MFlowLogger* logger = MFlowLogger::GetInstance();
  if (logger && logger->GetImplementation()) {
    logger->GetImplementation()->LogEvent(kind, value1, value2, classText, methodText, object);
  }
}
