// CCoMDriverShell<T>: the COM shell of a localiser driver server, whatever drives its device. It
// serves ILocaliserDriverControl and ILocaliserDriverData (T implements them), owns the server's
// final error handler and the link to its clients, and holds the connection point of
// _ILocaliserDriverEvents. T is the driver's COM class (the shell its friend); it gives
//   static constexpr const TCHAR* kModuleName;  // logs and dumps
//   static constexpr const TCHAR* kClassName;   // its errors
// and, as it uses them:
//   void Fail(const MException&);  // the report of a failed operation (void bodies of Guarded,
//                                  // ReportCrash)
//   ICrashHandler* CrashHandler(); // Guarded's crash handler, when T is not its own
//   void OnClientGone();           // what a client disconnection lets go of first
// Its COM map holds LOCALISER_DRIVER_INTERFACE_ENTRIES(), its connection point map
// DIID__ILocaliserDriverEvents.
//
// The server is out of process for its clients: while its link is cut every method returns the
// link's HRESULT (LOCALISER_LINK_CHECK, first thing in each), and the cut drops every event
// sink. A client found gone (no sink takes an event any more) is disconnected on a thread of
// its own (StartClientDisconnection), since the finding may be made on one of the driver's.
#pragma once

#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <type_traits>

#include "api/interfaces/localiserdriver.h"
#include "framework/core/crashguard.h"
#include "framework/core/finalerrorhandler.h"
#include "framework/core/merror.h"
#include "platform/com/coclass.h"
#include "platform/com/comptr.h"
#include "platform/com/connectionpoint.h"
#include "platform/com/cpimpl.h"
#include "platform/com/objbase.h"
#include "platform/process/server_link.h"

// The parts of the shell that do not depend on its class.
namespace localiser_driver_detail {

// The server's final error handler (final, as MFinalErrorHandler has no virtual destructor).
class ServerErrorHandler final : public MFinalErrorHandler {
 public:
  using MFinalErrorHandler::MFinalErrorHandler;
};

// "<common application data>\Quorin\Logs\" (or under the C:\Temp stand-in), created.
MString LogFolder();
// Fires dispid with args at every sink of point: true when a sink took it (S_OK or E_FAIL); a
// sink that answers otherwise, or gives no IDispatch, is logged and removed.
bool FireEvent(IConnectionPoint* point, DISPID dispid, std::initializer_list<VARIANT> args);
// Unadvises every sink of point.
void DropSinks(IConnectionPoint* point);
// Sends OnStateChange(state) to every sink of point: the number of sinks that took it; a sink
// that did not (or gives no IDispatch) is unadvised.
int ProbeSinks(IConnectionPoint* point, LocaliserState state);
// The error's localised message and its chain document.
void ErrorTexts(const MException& error, BSTR* message, BSTR* document);
// Logs a failure that a COM method turns into its result.
void LogFailure(const MException& error);
// When "DumpFlowOnExit" of "API\Logging" is set, writes the flow log to
// <log folder><module>_exit_YYYYMMDD_HHMM.log.
void DumpFlowOnExit(const TCHAR* moduleName);
// Makes the module's string table its resource source (unless one is set) and registers it
// with the module's error formatter, once per module.
void RegisterErrorMessages(std::once_flag& once);
// Names the six localiser states of the flow class in the diagnostics registry.
void RegisterStateNames(const TCHAR* flowClass);
// Runs work on a thread of its own, which holds identity (AddRef'd until it ends) and ends by
// cutting the object's clients off (CoDisconnectObject); without a thread, nothing is done.
void StartDisconnectionThread(IUnknown* identity, std::function<void()> work);

}  // namespace localiser_driver_detail

// The unhandled-exception filter of a driver's server program, for its OS faults: the crash
// goes to a final error handler of the module (its dump and log in the log folder), and the
// search goes on. The server program installs it at its start.
template <class T>
LONG ServerCrashFilter(EXCEPTION_POINTERS* exception) {
  static localiser_driver_detail::ServerErrorHandler handler(T::kModuleName,
                                                             localiser_driver_detail::LogFolder());
  handler.OnUnhandledException(exception);
  return EXCEPTION_CONTINUE_SEARCH;
}

// The transport's answer while the link is cut, first thing in every method of the shell's
// classes.
#define LOCALISER_LINK_CHECK()                          \
  do {                                                  \
    const HRESULT linkResult = this->GetLink().Check(); \
    if (FAILED(linkResult)) return linkResult;          \
  } while (0)

// The shell's interfaces in T's COM map.
#define LOCALISER_DRIVER_INTERFACE_ENTRIES()   \
  COM_INTERFACE_ENTRY(ILocaliserDriverControl) \
  COM_INTERFACE_ENTRY(ILocaliserDriverData)    \
  COM_INTERFACE_ENTRY(IConnectionPointContainer)

// The methods of ILocaliserDriverControl and ILocaliserDriverData, declared in a T that defines
// them itself.
#define LOCALISER_DRIVER_METHODS()                                                                 \
  HRESULT SetLocale(BSTR locale) override;                                                         \
  HRESULT GetState(LocaliserState* state) override;                                                \
  HRESULT Connect(BSTR connectionSettings) override;                                               \
  HRESULT Disconnect() override;                                                                   \
  HRESULT GetProperties(BSTR* descriptionXml) override;                                            \
  HRESULT CreateCalibrationHandle(IUnknown** handle) override;                                     \
  HRESULT Initialise(BSTR measurementSettings, ILocaliserTriggerProperties* triggerProperties,     \
                     ILocaliserTriggerParameters* triggerParameters) override;                     \
  HRESULT Disable() override;                                                                      \
  HRESULT Resume() override;                                                                       \
  HRESULT GetCurrentPosition(Item6D* toolPose, Item1D* toolTipRadius, Item6D* mountPose,           \
                             ULONG itemCapacity, ULONG* itemCount, Item1D* items) override

template <class T>
class CCoMDriverShell : public CComObjectRootEx<CComMultiThreadModel>,
                        public ILocaliserDriverControl,
                        public ILocaliserDriverData,
                        public IConnectionPointContainerImpl<T>,
                        public IConnectionPointImpl<T, &DIID__ILocaliserDriverEvents> {
 public:
  // IConnectionPointContainer, cut with the link.
  HRESULT EnumConnectionPoints(IEnumConnectionPoints** ppEnum) override {
    LOCALISER_LINK_CHECK();
    return IConnectionPointContainerImpl<T>::EnumConnectionPoints(ppEnum);
  }
  HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) override {
    LOCALISER_LINK_CHECK();
    return IConnectionPointContainerImpl<T>::FindConnectionPoint(riid, ppCP);
  }

 protected:
  // Registers the module's messages and makes the final error handler.
  CCoMDriverShell() {
    static std::once_flag registered;
    localiser_driver_detail::RegisterErrorMessages(registered);
    m_finalErrorHandler = std::make_unique<localiser_driver_detail::ServerErrorHandler>(
        T::kModuleName, localiser_driver_detail::LogFolder());
  }

  // The link to the clients, from FinalConstruct until FinalRelease (or a failed construction).
  void AttachLink() {
    m_link.Attach(Identity(), [this] { localiser_driver_detail::DropSinks(EventPoint()); });
  }
  void DetachLink() { m_link.Detach(); }
  platform::ServerLink& GetLink() { return m_link; }
  MFinalErrorHandler& GetFinalErrorHandler() { return *m_finalErrorHandler; }

  // The crash guard of a method: an exception that its own handling does not take goes to T's
  // CrashHandler() (the client's error event, the dump) and then on. A body that returns its
  // HRESULT is the method; a void body is an operation: S_OK, or an MException it raises goes
  // to T's Fail and the method returns LOCALISER_E_FAILED.
  template <class Body>
  HRESULT Guarded(Body body) {
    T& self = static_cast<T&>(*this);
    if constexpr (std::is_void_v<decltype(body())>) {
      return CrashGuarded(self.CrashHandler(), [&] {
        try {
          body();
          return S_OK;
        } catch (const MException& error) {
          self.Fail(error);
          return LOCALISER_E_FAILED;
        }
      });
    } else {
      return CrashGuarded(self.CrashHandler(), body);
    }
  }
  // The crash handler of a T that is its own (an ICrashHandler whose OnUnhandledException
  // calls ReportCrash).
  ICrashHandler* CrashHandler() { return static_cast<T*>(this); }
  // Reports a crash of an operation through T's Fail (the error "OnUnhandledException" of
  // T's class), then has the final error handler write the dump.
  void ReportCrash(EXCEPTION_POINTERS* exception) {
    try {
      static_cast<T*>(this)->Fail(
          MException(MError(T::kClassName, _T("OnUnhandledException"), _T(""))));
    } catch (...) {  // the report is lost; the dump still follows
    }
    m_finalErrorHandler->OnUnhandledException(exception);
  }

  // The report of a spontaneous error: the final error handler has it, then forward(message,
  // chain) takes its localised message and chain document (freed after the call).
  template <class Forward>
  void ReportError(const MException& error, Forward forward) {
    m_finalErrorHandler->OnSpontaneousError(error);
    BSTR message = nullptr;
    BSTR chain = nullptr;
    localiser_driver_detail::ErrorTexts(error, &message, &chain);
    forward(message, chain);
    SysFreeString(message);
    SysFreeString(chain);
  }

  IConnectionPoint* EventPoint() {
    return IConnectionPointImpl<T, &DIID__ILocaliserDriverEvents>::ConnectionPointInterface();
  }
  // Fires dispid with args at every sink of _ILocaliserDriverEvents.
  HRESULT FireEvent(DISPID dispid, std::initializer_list<VARIANT> args) {
    return IConnectionPointImpl<T, &DIID__ILocaliserDriverEvents>::FireDispatch(dispid, args);
  }
  // Sends OnStateChange(state) to every sink: the number that took it (the others are dropped).
  int ProbeSinks(LocaliserState state) {
    return localiser_driver_detail::ProbeSinks(EventPoint(), state);
  }
  // The client has gone: on a thread of its own, T's OnClientGone() (what the driver lets go
  // of then), and every connection to the object is dropped.
  void StartClientDisconnection() {
    localiser_driver_detail::StartDisconnectionThread(
        Identity(), [this] { static_cast<T*>(this)->OnClientGone(); });
  }
  // What a client disconnection does before the object's connections go: nothing here.
  void OnClientGone() {}

 private:
  IUnknown* Identity() { return static_cast<T*>(this)->GetUnknown(); }

  std::unique_ptr<localiser_driver_detail::ServerErrorHandler> m_finalErrorHandler;
  platform::ServerLink m_link;
};
