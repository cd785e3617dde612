// The settings of the null scanner, the placeholder of a profile without a scanner: its
// settings factory and its two settings objects, which hold no settings. They read and write
// an empty settings document of their own kind, and the measurement settings accept every
// trigger setting and ignore it.
#pragma once

#include "api/interfaces/quorinctrls.h"
#include "platform/com/coclass.h"
#include "platform/com/comobject.h"
#include "platform/com/dispatchimpl.h"
#include "platform/com/registrar.h"

// Declared ahead of the classes because each class names its own record in DECLARE_REGISTRY_CLASS.
extern const platform::ClassRegistration kNullScannerSettingsFactoryRegistration;
extern const platform::ClassRegistration kNullScannerConnSettingsRegistration;
extern const platform::ClassRegistration kNullScannerMeasSettingsRegistration;

// The components entry of the null scanner, written at registration and removed at
// unregistration.
HRESULT UpdateNullScannerComponentsEntry(BOOL bRegister);

// Creates either settings object and returns it through the serialising interface, so a caller can
// load or save it without knowing its class. It keeps no state between calls.
class CCoMNullScannerSettingsFactory
    : public CComObjectRootEx<CComMultiThreadModel>,
      public CComCoClass<CCoMNullScannerSettingsFactory, &CLSID_CoMNullScannerSettingsFactory>,
      public IProfileSettingsFactory {
 public:
  // The factory offers no IDispatch, so it is reached through IProfileSettingsFactory and not from
  // late-bound scripts.
  BEGIN_COM_MAP(CCoMNullScannerSettingsFactory)
    COM_INTERFACE_ENTRY(IProfileSettingsFactory)
  END_COM_MAP()

  DECLARE_REGISTRY_CLASS(kNullScannerSettingsFactoryRegistration)

  HRESULT CreateSettingsObject(ProfileSettingsType type, IXmlBstrSerializable** settings) override;
};

// Has no fields, so reading a document only checks it and changes nothing in the object.
class CCoMNullScannerConnSettings
    : public CComObjectRootEx<CComMultiThreadModel>,
      public CComCoClass<CCoMNullScannerConnSettings, &CLSID_CoMNullScannerConnSettings>,
      public IDispatchImpl<CCoMNullScannerConnSettings, IDispatch>,
      public IXmlBstrSerializable {
 public:
  // IDispatch is offered although the dispatch map below is empty: a client can hold the object as
  // an automation object, but finds no method or property of its own.
  BEGIN_COM_MAP(CCoMNullScannerConnSettings)
    COM_INTERFACE_ENTRY(IDispatch)
    COM_INTERFACE_ENTRY(IXmlBstrSerializable)
  END_COM_MAP()

  BEGIN_DISPATCH_MAP(CCoMNullScannerConnSettings, IDispatch)
  END_DISPATCH_MAP()

  DECLARE_REGISTRY_CLASS(kNullScannerConnSettingsRegistration)

  HRESULT ReadXmlBstr(BSTR xml) override;
  // Gives the caller a new string to free; the content is the same for each object of this class.
  HRESULT WriteXmlBstr(BSTR* xml) override;
};

// Differs from the connection settings in that it is also a trigger source, so code that sets up
// triggers can call it as it would a real scanner's settings.
class CCoMNullScannerMeasSettings
    : public CComObjectRootEx<CComMultiThreadModel>,
      public CComCoClass<CCoMNullScannerMeasSettings, &CLSID_CoMNullScannerMeasSettings>,
      public IDispatchImpl<CCoMNullScannerMeasSettings, ITriggerSource>,
      public IXmlBstrSerializable {
 public:
  // ITriggerSource is the dispatch interface here, so a request for IDispatch is answered through
  // it and late-bound calls reach the trigger methods in the map.
  BEGIN_COM_MAP(CCoMNullScannerMeasSettings)
    COM_INTERFACE_ENTRY(ITriggerSource)
    COM_INTERFACE_ENTRY2(IDispatch, ITriggerSource)
    COM_INTERFACE_ENTRY(IXmlBstrSerializable)
  END_COM_MAP()

  BEGIN_DISPATCH_MAP(CCoMNullScannerMeasSettings, ITriggerSource)
    DISP_METHOD(DISPID_TriggerSource_SetActiveEdge, u"SetActiveEdge", SetActiveEdge)
    DISP_METHOD(DISPID_TriggerSource_SetMaximumTriggerFrequency, u"SetMaximumTriggerFrequency",
                SetMaximumTriggerFrequency)
    DISP_METHOD(DISPID_TriggerSource_SetMinimumTriggerFrequency, u"SetMinimumTriggerFrequency",
                SetMinimumTriggerFrequency)
    DISP_METHOD(DISPID_TriggerSource_SetMinimumAssertTime_us, u"SetMinimumAssertTime_us",
                SetMinimumAssertTime_us)
  END_DISPATCH_MAP()

  DECLARE_REGISTRY_CLASS(kNullScannerMeasSettingsRegistration)

  HRESULT ReadXmlBstr(BSTR xml) override;
  // The document does not depend on the trigger calls made before: they leave nothing behind to
  // write.
  HRESULT WriteXmlBstr(BSTR* xml) override;
  // The setters report success for whatever value they get, without a range check, so a caller's
  // trigger setup does not stop at a profile without a scanner.
  HRESULT SetActiveEdge(VARIANT_BOOL) override { return S_OK; }
  HRESULT SetMaximumTriggerFrequency(double) override { return S_OK; }
  HRESULT SetMinimumTriggerFrequency(double) override { return S_OK; }
  HRESULT SetMinimumAssertTime_us(ULONG) override { return S_OK; }
};
