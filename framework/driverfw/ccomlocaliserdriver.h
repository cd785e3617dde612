// CCoMLocaliserDriver<T, Driver>: the COM object of a driver server built on the framework's
// driver class, on the driver shell (CCoMDriverShell). It owns the concrete driver (Driver, an
// MDeviceDriver that is also its IPropertyStoreRead and gives its newest sample by
// GetCurrentSample()), serves ILocaliserDriverControl and ILocaliserDriverData over it, and is
// its IDeviceDriverEventSender over the shell's connection point of _ILocaliserDriverEvents.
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

#include "framework/core/tracing.h"
#include "framework/driverfw/ccomdrivershell.h"
#include "framework/driverfw/mdevicedriver.h"
#include "framework/driverfw/mdevicedriverstatushelper.h"

#define LOCALISER_DRIVER_CONNECTION_POINTS(x)          \
  BEGIN_CONNECTION_POINT_MAP(x)                        \
  CONNECTION_POINT_ENTRY(DIID__ILocaliserDriverEvents) \
  END_CONNECTION_POINT_MAP()

// The parts of the adapter that do not depend on its class.
namespace localiser_driver_detail {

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

}  // namespace localiser_driver_detail

template <class T, class Driver>
class CCoMLocaliserDriver : public CCoMDriverShell<T>, public IDeviceDriverEventSender {
 public:
  // Attaches the link and makes the driver; an MException goes to the final error handler and
  // the creation fails with E_FAIL.
  HRESULT FinalConstruct() {
    this->AttachLink();
    try {
      m_driver = std::make_unique<Driver>(static_cast<IDeviceDriverEventSender*>(this),
                                          static_cast<T*>(this)->GetUnknown(),
                                          &this->GetFinalErrorHandler());
    } catch (const MException& error) {
      this->GetFinalErrorHandler().OnSpontaneousError(error);
      this->DetachLink();
      return E_FAIL;
    }
    return S_OK;
  }
  // No shutdown thread can reach the object from here on; the driver goes (disconnecting the
  // device), then the flow log is dumped when the registry asks for it.
  void FinalRelease() {
    this->DetachLink();
    m_driver.reset();
    localiser_driver_detail::DumpFlowOnExit(T::kModuleName);
  }

  // ILocaliserDriverControl.
  HRESULT SetLocale(BSTR locale) override {
    return this->Guarded([&] {
      LOCALISER_LINK_CHECK();
      if (!locale) return LOCALISER_E_INVALIDARG;
      return Status(m_driver->SetLocale(Text(locale)));
    });
  }
  HRESULT GetState(LocaliserState* state) override {
    return this->Guarded([&] {
      LOCALISER_LINK_CHECK();
      if (!state) return LOCALISER_E_INVALIDARG;
      *state = MDeviceDriver::DeviceDriverStateToLocaliserState(m_driver->GetState());
      return S_OK;
    });
  }
  HRESULT Connect(BSTR connectionSettings) override {
    return this->Guarded([&] {
      LOCALISER_LINK_CHECK();
      if (!connectionSettings) return LOCALISER_E_INVALIDARG;
      return Status(m_driver->Connect(Text(connectionSettings)));
    });
  }
  HRESULT Disconnect() override {
    return this->Guarded([&] {
      LOCALISER_LINK_CHECK();
      return Status(m_driver->Disconnect());
    });
  }
  HRESULT GetProperties(BSTR* descriptionXml) override {
    return this->Guarded([&] {
      LOCALISER_LINK_CHECK();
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
    return this->Guarded([&] {
      LOCALISER_LINK_CHECK();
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
    return this->Guarded([&] {
      LOCALISER_LINK_CHECK();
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
    return this->Guarded([&] {
      LOCALISER_LINK_CHECK();
      return Status(m_driver->Disable());
    });
  }
  HRESULT Resume() override {
    return this->Guarded([&] {
      LOCALISER_LINK_CHECK();
      return Status(m_driver->Resume());
    });
  }

  // ILocaliserDriverData.
  HRESULT GetCurrentPosition(Item6D* toolPose, Item1D* toolTipRadius, Item6D* mountPose,
                             ULONG itemCapacity, ULONG* itemCount, Item1D* items) override {
    return this->Guarded([&] {
      LOCALISER_LINK_CHECK();
      if (!toolPose || !toolTipRadius || !mountPose || (itemCapacity && (!itemCount || !items))) {
        return LOCALISER_E_INVALIDARG;
      }
      return localiser_driver_detail::CopyPosition(m_driver->GetCurrentSample(), toolPose,
                                                   toolTipRadius, mountPose, itemCapacity,
                                                   itemCount, items);
    });
  }

  // IDeviceDriverEventSender.
  bool SendButtonEvent(BYTE buttonIndex, ButtonEvent event) override {
    VARIANT button;
    VariantInit(&button);
    button.vt = VT_UI1;
    button.bVal = buttonIndex;
    return localiser_driver_detail::FireEvent(this->EventPoint(), DISPID_OnButtonEvent,
                                              {button, Long(event)});
  }
  bool SendError(const MException& error) override {
    this->GetFinalErrorHandler().OnSpontaneousError(error);
    VARIANT message;
    VARIANT document;
    VariantInit(&message);
    VariantInit(&document);
    message.vt = VT_BSTR;
    document.vt = VT_BSTR;
    localiser_driver_detail::ErrorTexts(error, &message.bstrVal, &document.bstrVal);
    const bool delivered =
        localiser_driver_detail::FireEvent(this->EventPoint(), DISPID_OnError, {message, document});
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
        localiser_driver_detail::FireEvent(this->EventPoint(), DISPID_OnStatusMessage, {message});
    VariantClear(&message);
    return delivered;
  }
  bool SendStateChange(LocaliserState state) override {
    return localiser_driver_detail::FireEvent(this->EventPoint(), DISPID_OnStateChange,
                                              {Long(state)});
  }

 protected:
  friend class CCoMDriverShell<T>;

  Driver& GetDriver() const { return *m_driver; }
  // The crash handler of the methods' guard: the driver's OnUnhandledException (the client's
  // error event, the dump).
  ICrashHandler* CrashHandler() { return m_driver.get(); }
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

  std::unique_ptr<Driver> m_driver;
};
