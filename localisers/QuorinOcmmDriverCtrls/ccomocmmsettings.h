// The optical-CMM settings objects (connection, measurement) over the driver's own settings
// lists, and the settings factory that makes them per settings type.
#pragma once

#include "localisers/OcmmSettings/ocmmsettings.h"
#include "localisers/QuorinOcmmDriverCtrls/quorinocmmdriverctrls.h"
#include "platform/com/coclass.h"
#include "platform/com/dispatchimpl.h"
#include "platform/com/registrar.h"

// Carries the connection settings of a profile as one document, m_document, to which the XML
// reading and writing are passed straight through. It has no constructor of its own here, so until
// SetTypeDefaults is called the values are those the document starts with.
class CCoMOcmmConnectionSettings
    : public CComObjectRootEx<CComMultiThreadModel>,
      public CComCoClass<CCoMOcmmConnectionSettings, &CLSID_CoMOcmmConnectionSettings>,
      public IDispatchImpl<CCoMOcmmConnectionSettings, IOcmmConnectionSettings>,
      public IXmlBstrSerializable {
 public:
  // IDispatch is answered through IOcmmConnectionSettings. The dispatch map below adds no method,
  // so the object's content travels as XML through IXmlBstrSerializable.
  BEGIN_COM_MAP(CCoMOcmmConnectionSettings)
    COM_INTERFACE_ENTRY(IOcmmConnectionSettings)
    COM_INTERFACE_ENTRY2(IDispatch, IOcmmConnectionSettings)
    COM_INTERFACE_ENTRY(IXmlBstrSerializable)
  END_COM_MAP()
  BEGIN_DISPATCH_MAP(CCoMOcmmConnectionSettings, IOcmmConnectionSettings)
  END_DISPATCH_MAP()

  void SetTypeDefaults(const MOcmmConnectionSettings& defaults) {
    m_document.SetTypeDefaults(defaults);
  }
  // A refused document must leave the settings as they were: the fuzz target compares the written
  // XML before and after a read that gives E_FAIL.
  HRESULT ReadXmlBstr(BSTR xml) override { return m_document.ReadXmlBstr(xml); }
  HRESULT WriteXmlBstr(BSTR* xml) override { return m_document.WriteXmlBstr(xml); }

 private:
  MDriverSettingsDocument<MOcmmConnectionSettings> m_document;
};

// Carries the measurement settings in the same way, and is also a trigger receiver, because
// IOcmmMeasurementSettings derives from ITriggerReceiver.
class CCoMOcmmMeasurementSettings
    : public CComObjectRootEx<CComMultiThreadModel>,
      public CComCoClass<CCoMOcmmMeasurementSettings, &CLSID_CoMOcmmMeasurementSettings>,
      public IDispatchImpl<CCoMOcmmMeasurementSettings, IOcmmMeasurementSettings>,
      public IXmlBstrSerializable {
 public:
  BEGIN_COM_MAP(CCoMOcmmMeasurementSettings)
    COM_INTERFACE_ENTRY(IOcmmMeasurementSettings)
    COM_INTERFACE_ENTRY(ITriggerReceiver)
    COM_INTERFACE_ENTRY2(IDispatch, IOcmmMeasurementSettings)
    COM_INTERFACE_ENTRY(IXmlBstrSerializable)
  END_COM_MAP()
  BEGIN_DISPATCH_MAP(CCoMOcmmMeasurementSettings, IOcmmMeasurementSettings)
    DISP_METHOD(DISPID_TriggerReceiver_SetExpectedFrequency, u"SetExpectedFrequency",
                SetExpectedFrequency)
  END_DISPATCH_MAP()

  // The object's own values: tactile with triggering.
  CCoMOcmmMeasurementSettings() { SetTypeDefaults(MOcmmMeasurementSettings(false, true)); }

  // Replaces the constructor's values with those of a settings type. The first argument of
  // MOcmmMeasurementSettings is scanning and the second triggering, so type 520 stands for (true,
  // false) and type 516 for (false, true), the same as the constructor's.
  void SetTypeDefaults(const MOcmmMeasurementSettings& defaults) {
    m_document.SetTypeDefaults(defaults);
  }
  HRESULT ReadXmlBstr(BSTR xml) override { return m_document.ReadXmlBstr(xml); }
  HRESULT WriteXmlBstr(BSTR* xml) override { return m_document.WriteXmlBstr(xml); }
  // The optical CMM takes no expected frequency from the scanner.
  HRESULT SetExpectedFrequency(double) override { return E_NOTIMPL; }
  // Returned by value: a later ReadXmlBstr does not change what the caller holds.
  MOcmmMeasurementSettings GetSettings() const { return m_document.GetSettings(); }

 private:
  MDriverSettingsDocument<MOcmmMeasurementSettings> m_document;
};

// Hands its objects out as IXmlBstrSerializable, so a caller can load and store them without
// knowing which class it got. Its reference count uses the single-thread model, unlike that of the
// settings objects.
class CCoMOcmmSettingsFactory
    : public CComObjectRootEx<CComSingleThreadModel>,
      public CComCoClass<CCoMOcmmSettingsFactory, &CLSID_CoMOcmmSettingsFactory>,
      public IProfileSettingsFactory {
 public:
  BEGIN_COM_MAP(CCoMOcmmSettingsFactory)
    COM_INTERFACE_ENTRY(IProfileSettingsFactory)
  END_COM_MAP()

  static HRESULT UpdateRegistry(BOOL bRegister);

  // 513 the connection settings; 514, 516, 520 and 528 the measurement settings with the
  // driver's values for the type (scanning for 514 and 520, triggering for 514 and 516).
  HRESULT CreateSettingsObject(ProfileSettingsType type, IXmlBstrSerializable** settings) override;
};
