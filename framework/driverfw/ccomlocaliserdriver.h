// CCoMLocaliserDriver<T, Driver>: the COM object of a driver server built on the framework. It
// owns the server's final error handler and the concrete driver (Driver, an MDeviceDriver that
// is also its IPropertyStoreRead and gives its newest sample by GetCurrentSample()), serves
// ILocaliserDriverControl and ILocaliserDriverData over it, and is its
// IDeviceDriverEventSender over the connection point of _ILocaliserDriverEvents.
//
// T is the driver's creatable class, which adds its own interfaces:
//   class CCoMThing : public CCoMLocaliserDriver<CCoMThing, MThingDriver>,
//                           public CComCoClass<CCoMThing, &CLSID_Thing>, public IThingControl {
//    public:
//     static constexpr const TCHAR* kModuleName = _T("QuorinThingDriver");  // logs and dumps
//     static constexpr const TCHAR* kClassName = _T("CCoMThing");           // its errors
//     DECLARE_REGISTRY_CLASS(kThingRegistration)
//     BEGIN_COM_MAP(CCoMThing)
//       LOCALISER_DRIVER_INTERFACE_ENTRIES()
//       COM_INTERFACE_ENTRY(IThingControl)
//     END_COM_MAP()
//     LOCALISER_DRIVER_CONNECTION_POINTS(CCoMThing)
//     // The calibration handle: made and bound to this object (raising an MException on
//     // failure), and unbound again.
//     void CreateCalibrationHandleObject(CComPtr<IUnknown>& handle);
//     void UnbindCalibrationHandle(IUnknown* handle);
//   };
//
// The server is out of process for its clients (docs/design.md, 1): while its link is cut every
// method returns the link's HRESULT, and the cut drops every event sink. Events are fired from
// the driver's threads without the object's lock held during the calls.
#pragma once

#include <memory>
#include <mutex>

#include "api/interfaces/localiserdriver.h"
#include "framework/core/crashguard.h"
#include "framework/core/finalerrorhandler.h"
#include "framework/core/merrorformatter.h"
#include "framework/core/tracing.h"
#include "framework/driverfw/mdevicedriver.h"
#include "framework/driverfw/mdevicedriverstatushelper.h"
#include "platform/com/coclass.h"
#include "platform/com/comptr.h"
#include "platform/com/cpimpl.h"
#include "platform/process/server_link.h"

#define LOCALISER_DRIVER_INTERFACE_ENTRIES()   \
  COM_INTERFACE_ENTRY(ILocaliserDriverControl) \
  COM_INTERFACE_ENTRY(ILocaliserDriverData)    \
  COM_INTERFACE_ENTRY(IConnectionPointContainer)

#define LOCALISER_DRIVER_CONNECTION_POINTS(x)          \
  BEGIN_CONNECTION_POINT_MAP(x)                        \
  CONNECTION_POINT_ENTRY(DIID__ILocaliserDriverEvents) \
  END_CONNECTION_POINT_MAP()

// The parts of the COM object that do not depend on its class.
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
// ILocaliserDriverData::GetCurrentPosition from a sample.
HRESULT CopyPosition(const MCycleSamplingTool& sample, Item6D* toolPose, Item1D* toolTipRadius,
                     Item6D* mountPose, ULONG itemCapacity, ULONG* itemCount, Item1D* items);
// The consumer (as IUnknown, may be null) and the frequency of Initialise's parameters;
// raises the COM errors "GetLocaliserCycleConsumer", "QueryUnknown",
// "GetExpectedTriggerFrequency" of the driver's class (className) and "ExecuteInitialise".
void ReadTriggerParameters(const TCHAR* className, ILocaliserTriggerParameters* parameters,
                           CComPtr<IUnknown>& consumer, double& frequency);
// Puts the record into the properties object; raises "put_MinimumTriggerFrequency", ... of
// className and "ExecuteInitialise".
void WriteTriggerProperties(const TCHAR* className, ILocaliserTriggerProperties* properties,
                            const MTriggerProperties& record);
// Logs a failure that a COM method turns into its result.
void LogFailure(const MException& error);
// When "DumpFlowOnExit" of "API\Logging" is set, writes the flow log to
// <log folder><module>_exit_YYYYMMDD_HHMM.log.
void DumpFlowOnExit(const TCHAR* moduleName);
// Makes the module's string table its resource source (unless one is set) and registers it
// with the module's error formatter, once per module.
void RegisterErrorMessages(std::once_flag& once);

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

// The transport's answer while the link is cut, first thing in every method.
#define LINK_CHECK()                           \
  do {                                         \
    const HRESULT linkResult = m_link.Check(); \
    if (FAILED(linkResult)) return linkResult; \
  } while (0)

template <class T, class Driver>
class CCoMLocaliserDriver : public CComObjectRootEx<CComMultiThreadModel>,
                            public ILocaliserDriverControl,
                            public ILocaliserDriverData,
                            public IConnectionPointContainerImpl<T>,
                            public IConnectionPointImpl<T, &DIID__ILocaliserDriverEvents>,
                            public IDeviceDriverEventSender {
 public:
  // Registers the module's messages, makes the final error handler and the driver; an
  // MException goes to the final error handler and the creation fails with E_FAIL.
  HRESULT FinalConstruct() {
    static std::once_flag registered;
    localiser_driver_detail::RegisterErrorMessages(registered);
    m_finalErrorHandler = std::make_unique<localiser_driver_detail::ServerErrorHandler>(
        T::kModuleName, localiser_driver_detail::LogFolder());
    IUnknown* identity = static_cast<T*>(this)->GetUnknown();
    m_link.Attach(identity, [this] { localiser_driver_detail::DropSinks(EventPoint()); });
    try {
      m_driver = std::make_unique<Driver>(static_cast<IDeviceDriverEventSender*>(this), identity,
                                          m_finalErrorHandler.get());
    } catch (const MException& error) {
      m_finalErrorHandler->OnSpontaneousError(error);
      m_link.Detach();
      return E_FAIL;
    }
    return S_OK;
  }
  // No shutdown thread can reach the object from here on; the driver goes (disconnecting the
  // device), then the flow log is dumped when the registry asks for it.
  void FinalRelease() {
    m_link.Detach();
    m_driver.reset();
    localiser_driver_detail::DumpFlowOnExit(T::kModuleName);
  }

  // ILocaliserDriverControl.
  HRESULT SetLocale(BSTR locale) override {
    return Guarded([&] {
      LINK_CHECK();
      if (!locale) return LOCALISER_E_INVALIDARG;
      return Status(m_driver->SetLocale(Text(locale)));
    });
  }
  HRESULT GetState(LocaliserState* state) override {
    return Guarded([&] {
      LINK_CHECK();
      if (!state) return LOCALISER_E_INVALIDARG;
      *state = MDeviceDriver::DeviceDriverStateToLocaliserState(m_driver->GetState());
      return S_OK;
    });
  }
  HRESULT Connect(BSTR connectionSettings) override {
    return Guarded([&] {
      LINK_CHECK();
      if (!connectionSettings) return LOCALISER_E_INVALIDARG;
      return Status(m_driver->Connect(Text(connectionSettings)));
    });
  }
  HRESULT Disconnect() override {
    return Guarded([&] {
      LINK_CHECK();
      return Status(m_driver->Disconnect());
    });
  }
  HRESULT GetProperties(BSTR* descriptionXml) override {
    return Guarded([&] {
      LINK_CHECK();
      if (!descriptionXml) return LOCALISER_E_INVALIDARG;
      *descriptionXml = nullptr;
      MString xml;
      const int status = m_driver->GetProperties(m_driver.get(), xml);
      if (status == DeviceDriverStatus_Success) {
        *descriptionXml = xml.IsEmpty() ? SysAllocString(u"") : xml.AllocSysString();
      }
      return Status(status);
    });
  }
  HRESULT CreateCalibrationHandle(IUnknown** handle) override {
    return Guarded([&] {
      LINK_CHECK();
      if (!handle) return LOCALISER_E_INVALIDARG;
      *handle = nullptr;
      CComPtr<IUnknown> made;
      try {
        static_cast<T*>(this)->CreateCalibrationHandleObject(made);
      } catch (const MException& error) {
        try {
          m_driver->OnBenignAsynchronousError(error);
        } catch (const MException&) {  // the processor has stopped: reported already
        }
        return LOCALISER_E_FAILED;
      }
      if (m_driver->GetState() == DeviceDriverState::Disconnected) {
        static_cast<T*>(this)->UnbindCalibrationHandle(made);
        return LOCALISER_E_PRECONDITION;
      }
      *handle = made.Detach();
      return S_OK;
    });
  }
  HRESULT Initialise(BSTR measurementSettings, ILocaliserTriggerProperties* triggerProperties,
                     ILocaliserTriggerParameters* triggerParameters) override {
    return Guarded([&] {
      LINK_CHECK();
      if (!measurementSettings || !triggerProperties || !triggerParameters) {
        return LOCALISER_E_INVALIDARG;
      }
      CComPtr<IUnknown> consumer;
      double frequency = 0.0;
      try {
        localiser_driver_detail::ReadTriggerParameters(T::kClassName, triggerParameters, consumer,
                                                       frequency);
      } catch (const MException& error) {
        localiser_driver_detail::LogFailure(error);
        return LOCALISER_E_INVALIDARG;
      }
      MTriggerProperties record;
      const int status =
          m_driver->Initialise(Text(measurementSettings), frequency, record, consumer);
      if (status == DeviceDriverStatus_Success) {
        try {
          localiser_driver_detail::WriteTriggerProperties(T::kClassName, triggerProperties, record);
        } catch (const MException& error) {
          localiser_driver_detail::LogFailure(error);
          return LOCALISER_E_INVALIDARG;
        }
      }
      return Status(status);
    });
  }
  HRESULT Disable() override {
    return Guarded([&] {
      LINK_CHECK();
      return Status(m_driver->Disable());
    });
  }
  HRESULT Resume() override {
    return Guarded([&] {
      LINK_CHECK();
      return Status(m_driver->Resume());
    });
  }

  // ILocaliserDriverData.
  HRESULT GetCurrentPosition(Item6D* toolPose, Item1D* toolTipRadius, Item6D* mountPose,
                             ULONG itemCapacity, ULONG* itemCount, Item1D* items) override {
    return Guarded([&] {
      LINK_CHECK();
      if (!toolPose || !toolTipRadius || !mountPose || (itemCapacity && (!itemCount || !items))) {
        return LOCALISER_E_INVALIDARG;
      }
      return localiser_driver_detail::CopyPosition(m_driver->GetCurrentSample(), toolPose,
                                                   toolTipRadius, mountPose, itemCapacity,
                                                   itemCount, items);
    });
  }

  // IConnectionPointContainer, cut with the link.
  HRESULT EnumConnectionPoints(IEnumConnectionPoints** ppEnum) override {
    LINK_CHECK();
    return IConnectionPointContainerImpl<T>::EnumConnectionPoints(ppEnum);
  }
  HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) override {
    LINK_CHECK();
    return IConnectionPointContainerImpl<T>::FindConnectionPoint(riid, ppCP);
  }

  // IDeviceDriverEventSender.
  bool SendButtonEvent(BYTE buttonIndex, ButtonEvent event) override {
    VARIANT button;
    VariantInit(&button);
    button.vt = VT_UI1;
    button.bVal = buttonIndex;
    return localiser_driver_detail::FireEvent(EventPoint(), DISPID_OnButtonEvent,
                                              {button, Long(event)});
  }
  bool SendError(const MException& error) override {
    m_finalErrorHandler->OnSpontaneousError(error);
    VARIANT message;
    VARIANT document;
    VariantInit(&message);
    VariantInit(&document);
    message.vt = VT_BSTR;
    document.vt = VT_BSTR;
    localiser_driver_detail::ErrorTexts(error, &message.bstrVal, &document.bstrVal);
    const bool delivered =
        localiser_driver_detail::FireEvent(EventPoint(), DISPID_OnError, {message, document});
    VariantClear(&message);
    VariantClear(&document);
    return delivered;
  }
  bool SendStatusMessage(const MString& text) override {
    VARIANT message;
    VariantInit(&message);
    message.vt = VT_BSTR;
    message.bstrVal = text.IsEmpty() ? SysAllocString(u"") : text.AllocSysString();
    const bool delivered =
        localiser_driver_detail::FireEvent(EventPoint(), DISPID_OnStatusMessage, {message});
    VariantClear(&message);
    return delivered;
  }
  bool SendStateChange(LocaliserState state) override {
    return localiser_driver_detail::FireEvent(EventPoint(), DISPID_OnStateChange, {Long(state)});
  }

 protected:
  Driver& GetDriver() const { return *m_driver; }
  MFinalErrorHandler& GetFinalErrorHandler() { return *m_finalErrorHandler; }
  platform::ServerLink& GetLink() { return m_link; }
  // The crash guard of a method: an exception that its own handling does not take goes to the
  // driver's OnUnhandledException (the client's error event, the dump) and then on.
  template <class Body>
  HRESULT Guarded(Body body) {
    return CrashGuarded(m_driver.get(), body);
  }
  // The HRESULT of a command status.
  static HRESULT Status(int status) {
    try {
      return ConvertStatus(status, T::kClassName);
    } catch (const MException&) {
      return E_UNEXPECTED;
    }
  }

 private:
  static MString Text(BSTR text) { return MString::FromBSTR(text); }
  static VARIANT Long(LONG value) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_I4;
    v.lVal = value;
    return v;
  }
  IConnectionPoint* EventPoint() {
    return IConnectionPointImpl<T, &DIID__ILocaliserDriverEvents>::ConnectionPointInterface();
  }

  std::unique_ptr<localiser_driver_detail::ServerErrorHandler> m_finalErrorHandler;
  std::unique_ptr<Driver> m_driver;
  platform::ServerLink m_link;
};

#undef LINK_CHECK
