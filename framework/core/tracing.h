// Tracing of a class's methods into the flow log.
//
// In the class's source file, at namespace scope:
//     FLOW_CLASS(MEngineThread);          // the class text, registered when the module loads
// As the first statement of a traced method (constructors use the class name, destructors a
// tilde before it):
//     FLOW_METHOD(MEngineThread, "Start");            // or FLOW_STATIC_METHOD for statics
// and then, inside it:
//     FLOW_THROW_ERROR("AlreadyRunning");             // logs the error with its line, throws
//     FLOW_THROW_CASCADED_ERROR(cause, "StartFailed");
//     FLOW_DISMISSED();                               // in a handler that drops an exception
//     FLOW_STATE_CHANGE(newState);  FLOW_TIMING_POINT(a, b);
//     FLOW_CONSTRUCTED();  (end of a constructor)     FLOW_DESTROYING();  (start of a destructor)
// Errors with parameters: FlowLogError (kind, static error text, __LINE__, flowScope_), then
// raise the error built by hand. Tracing never throws and never changes behaviour.
#pragma once

#include <atomic>

#include "framework/core/flowlog.h"
#include "framework/core/mdiagnosticsregistry.h"
#include "framework/core/mexception.h"
#include "platform/chars/tchar.h"

// The scope of a traced method: ScopePush when made, ScopePop when it ends (also by unwinding).
class MFlowTraceScope {
 public:
  MFlowTraceScope(int value1, int value2, const TCHAR* className, const TCHAR* methodName,
                  const void* object)
      : m_value1(value1), m_value2(value2), m_className(className), m_methodName(methodName),
        m_object(object) {
    LogFlowEvent(ScopePush, m_value1, m_value2, m_className, m_methodName, m_object);
  }
  ~MFlowTraceScope() {
    LogFlowEvent(ScopePop, m_value1, m_value2, m_className, m_methodName, m_object);
  }
  MFlowTraceScope(const MFlowTraceScope&) = delete;
  MFlowTraceScope& operator=(const MFlowTraceScope&) = delete;

  const TCHAR* GetClassName() const { return m_className; }
  const TCHAR* GetMethodName() const { return m_methodName; }
  const void* GetObject() const { return m_object; }

 private:
  int m_value1;
  int m_value2;
  const TCHAR* m_className;
  const TCHAR* m_methodName;
  const void* m_object;
};

// Registers a class text at module load.
class MFlowClassRegistration {
 public:
  explicit MFlowClassRegistration(const TCHAR* classText) {
    if (MDiagnosticsRegistry* registry = MDiagnosticsRegistry::GetInstance()) {
      registry->RegisterClassName(classText, classText);
    }
  }
};

// Registers a method text on the first run of its method (a race registers twice, harmlessly).
inline void RegisterFlowMethod(std::atomic<bool>& registered, const TCHAR* classText,
                               const TCHAR* methodText) {
  if (registered.load(std::memory_order_relaxed)) return;
  registered.store(true, std::memory_order_relaxed);
  if (MDiagnosticsRegistry* registry = MDiagnosticsRegistry::GetInstance()) {
    registry->RegisterMethodName(classText, methodText, methodText);
  }
}

// Registers errorText and logs a RootError or CascadeError of scope's method at line.
inline void FlowLogError(unsigned kind, const TCHAR* errorText, int line,
                         const MFlowTraceScope& scope) {
  if (MDiagnosticsRegistry* registry = MDiagnosticsRegistry::GetInstance()) {
    registry->RegisterErrorName(errorText, errorText);
  }
  LogFlowEvent(kind, FlowNameId(errorText), line, scope.GetClassName(), scope.GetMethodName(),
               scope.GetObject());
}

// Inline, so that the files of a class spanning several files (or of one unity batch) share one
// class text and register it once.
#define FLOW_CLASS(Class)                                  \
  inline const TCHAR kFlowClass_##Class[] = _T(#Class);   \
  inline const MFlowClassRegistration flowClassRegistration_##Class(kFlowClass_##Class)

#define FLOW_METHOD_VALUES(Class, method, value1, value2, object)                    \
  static const TCHAR flowMethodText_[] = _T(method);                               \
  static std::atomic<bool> flowMethodRegistered_{false};                           \
  RegisterFlowMethod(flowMethodRegistered_, kFlowClass_##Class, flowMethodText_);  \
  MFlowTraceScope flowScope_((value1), (value2), kFlowClass_##Class, flowMethodText_, (object))

#define FLOW_METHOD(Class, method) FLOW_METHOD_VALUES(Class, method, 0, 0, this)
#define FLOW_STATIC_METHOD(Class, method) FLOW_METHOD_VALUES(Class, method, 0, 0, nullptr)

#define FLOW_THROW_ERROR(error)                                                        \
  do {                                                                                 \
    static const TCHAR flowErrorText_[] = _T(error);                                   \
    FlowLogError(RootError, flowErrorText_, __LINE__, flowScope_);                     \
    ThrowError(flowScope_.GetClassName(), flowScope_.GetMethodName(), flowErrorText_); \
  } while (0)

#define FLOW_THROW_CASCADED_ERROR(cause, error)                                       \
  do {                                                                                \
    static const TCHAR flowErrorText_[] = _T(error);                                  \
    FlowLogError(CascadeError, flowErrorText_, __LINE__, flowScope_);                 \
    ThrowCascadedError((cause), flowScope_.GetClassName(), flowScope_.GetMethodName(), \
                       flowErrorText_);                                               \
  } while (0)

#define FLOW_DISMISSED()                                                               \
  LogFlowEvent(DismissedError, 0, __LINE__, flowScope_.GetClassName(),                 \
               flowScope_.GetMethodName(), flowScope_.GetObject())

#define FLOW_STATE_CHANGE(state)                                                       \
  LogFlowEvent(StateChange, (state), 0, flowScope_.GetClassName(),                     \
               flowScope_.GetMethodName(), flowScope_.GetObject())

#define FLOW_TIMING_POINT(value1, value2)                                              \
  LogFlowEvent(TimingPoint, (value1), (value2), flowScope_.GetClassName(),             \
               flowScope_.GetMethodName(), flowScope_.GetObject())

#define FLOW_CONSTRUCTED()                                                             \
  LogFlowEvent(Construction, 0, 0, flowScope_.GetClassName(), flowScope_.GetClassName(), \
               flowScope_.GetObject())

#define FLOW_DESTROYING()                                                              \
  LogFlowEvent(Destruction, 0, 0, flowScope_.GetClassName(), flowScope_.GetMethodName(), \
               flowScope_.GetObject())
