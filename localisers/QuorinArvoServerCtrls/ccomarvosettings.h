// The Arvo settings objects (connection, measurement) over the driver's own settings lists, and
// the settings factory that makes them per settings type. An empty document leaves an object's
// settings as they are.
#pragma once

#include "localisers/ArvoSettings/arvosettings.h"
#include "localisers/QuorinArvoServerCtrls/quorinarvoserverctrls.h"
#include "platform/com/coclass.h"
#include "platform/com/dispatchimpl.h"
#include "platform/com/registrar.h"

// ReadXmlBstr of the Arvo settings objects: an empty document keeps the settings.
template <class Model>
HRESULT ReadArvoSettingsDocument(MDriverSettingsDocument<Model>& document, BSTR xml) {
  if (MDriverSettingsDocument<Model>::IsEmptyDocument(xml)) return S_OK;
  return document.ReadXmlBstr(xml);
}

class CCoMArvoConnectionSettings
    : public CComObjectRootEx<CComMultiThreadModel>,
      public CComCoClass<CCoMArvoConnectionSettings, &CLSID_CCoMArvoConnectionSettings>,
      public IDispatchImpl<CCoMArvoConnectionSettings, IArvoConnectionSettings>,
      public IXmlBstrSerializable {
 public:
  BEGIN_COM_MAP(CCoMArvoConnectionSettings)
    COM_INTERFACE_ENTRY(IArvoConnectionSettings)
    COM_INTERFACE_ENTRY2(IDispatch, IArvoConnectionSettings)
    COM_INTERFACE_ENTRY(IXmlBstrSerializable)
  END_COM_MAP()
  BEGIN_DISPATCH_MAP(CCoMArvoConnectionSettings, IArvoConnectionSettings)
  END_DISPATCH_MAP()

  void SetTypeDefaults(const MArvoConnectionSettings& defaults) {
    m_document.SetTypeDefaults(defaults);
  }
  HRESULT ReadXmlBstr(BSTR xml) override { return ReadArvoSettingsDocument(m_document, xml); }
  HRESULT WriteXmlBstr(BSTR* xml) override { return m_document.WriteXmlBstr(xml); }
  MArvoConnectionSettings GetSettings() const { return m_document.GetSettings(); }

 private:
  MDriverSettingsDocument<MArvoConnectionSettings> m_document;
};

class CCoMArvoMeasurementSettings
    : public CComObjectRootEx<CComMultiThreadModel>,
      public CComCoClass<CCoMArvoMeasurementSettings, &CLSID_CCoMArvoMeasurementSettings>,
      public IDispatchImpl<CCoMArvoMeasurementSettings, IArvoMeasurementSettings>,
      public IXmlBstrSerializable {
 public:
  BEGIN_COM_MAP(CCoMArvoMeasurementSettings)
    COM_INTERFACE_ENTRY(IArvoMeasurementSettings)
    COM_INTERFACE_ENTRY(ITriggerReceiver)
    COM_INTERFACE_ENTRY2(IDispatch, IArvoMeasurementSettings)
    COM_INTERFACE_ENTRY(IXmlBstrSerializable)
  END_COM_MAP()
  BEGIN_DISPATCH_MAP(CCoMArvoMeasurementSettings, IArvoMeasurementSettings)
    DISP_METHOD(DISPID_TriggerReceiver_SetExpectedFrequency, u"SetExpectedFrequency",
                SetExpectedFrequency)
  END_DISPATCH_MAP()

  void SetTypeDefaults(const MArvoMeasurementSettings& defaults) {
    m_document.SetTypeDefaults(defaults);
  }
  HRESULT ReadXmlBstr(BSTR xml) override { return ReadArvoSettingsDocument(m_document, xml); }
  HRESULT WriteXmlBstr(BSTR* xml) override { return m_document.WriteXmlBstr(xml); }
  HRESULT SetExpectedFrequency(double frequency) override {
    m_document.Modify([frequency](MArvoMeasurementSettings& settings) {
      settings.TriggerSettingsFromScanner.SetExpectedTriggerFrequency(frequency);
    });
    return S_OK;
  }
  MArvoMeasurementSettings GetSettings() const { return m_document.GetSettings(); }

 private:
  MDriverSettingsDocument<MArvoMeasurementSettings> m_document;
};

class CCoMArvoSettingsFactory
    : public CComObjectRootEx<CComSingleThreadModel>,
      public CComCoClass<CCoMArvoSettingsFactory, &CLSID_CCoMArvoSettingsFactory>,
      public IProfileSettingsFactory {
 public:
  BEGIN_COM_MAP(CCoMArvoSettingsFactory)
    COM_INTERFACE_ENTRY(IProfileSettingsFactory)
  END_COM_MAP()

  static HRESULT UpdateRegistry(BOOL bRegister);

  // 513 the connection settings with their defaults; 514, 516, 520 and 528 the measurement
  // settings with the trigger source, probe-change detection and interruption of the type.
  HRESULT CreateSettingsObject(ProfileSettingsType type, IXmlBstrSerializable** settings) override;
};

// The measurement settings the factory makes for a measurement or ready type.
MArvoMeasurementSettings ArvoMeasurementSettingsFor(ProfileSettingsType type);
