// The Romer-Cimcore settings objects (connection, measurement) over the driver's own settings
// lists, and the settings factory that makes them per settings type.
#pragma once

#include "localisers/CimcoreSettings/cimcoresettings.h"
#include "localisers/QuorinCimcoreDriverCtrls/quorincimcoredriverctrls.h"
#include "platform/com/coclass.h"
#include "platform/com/dispatchimpl.h"
#include "platform/com/registrar.h"

// A COM shell around one settings document. COM clients exchange the settings as XML, while C++
// code takes them as a value through GetSettings. The dispatch map is empty, so the interface adds
// no methods that can be called by name.
class CCoMCimcoreConnectionSettings
    : public CComObjectRootEx<CComMultiThreadModel>,
      public CComCoClass<CCoMCimcoreConnectionSettings, &CLSID_CoMCimcoreConnectionSettings>,
      public IDispatchImpl<CCoMCimcoreConnectionSettings, ICimcoreConnectionSettings>,
      public IXmlBstrSerializable {
 public:
  // The second entry names the interface through which IDispatch is reached, as the plain form
  // would leave the cast to the macro's own choice of base.
  BEGIN_COM_MAP(CCoMCimcoreConnectionSettings)
    COM_INTERFACE_ENTRY(ICimcoreConnectionSettings)
    COM_INTERFACE_ENTRY2(IDispatch, ICimcoreConnectionSettings)
    COM_INTERFACE_ENTRY(IXmlBstrSerializable)
  END_COM_MAP()
  BEGIN_DISPATCH_MAP(CCoMCimcoreConnectionSettings, ICimcoreConnectionSettings)
  END_DISPATCH_MAP()

  void SetTypeDefaults(const MCimcoreConnectionSettings& defaults) {
    // There is no constructor that sets defaults here, unlike in the measurement class; until this
    // is called the document holds whatever it starts with.
    m_document.SetTypeDefaults(defaults);
  }
  HRESULT ReadXmlBstr(BSTR xml) override { return m_document.ReadXmlBstr(xml); }
  HRESULT WriteXmlBstr(BSTR* xml) override { return m_document.WriteXmlBstr(xml); }
  // Returns a copy, so changes made to it don't reach the document.
  MCimcoreConnectionSettings GetSettings() const { return m_document.GetSettings(); }

 private:
  MDriverSettingsDocument<MCimcoreConnectionSettings> m_document;
};

// The measurement counterpart of the connection object, with one addition: it also receives the
// expected trigger frequency and keeps it in the same document that the XML is read into and
// written from.
class CCoMCimcoreMeasurementSettings
    : public CComObjectRootEx<CComMultiThreadModel>,
      public CComCoClass<CCoMCimcoreMeasurementSettings, &CLSID_CoMCimcoreMeasurementSettings>,
      public IDispatchImpl<CCoMCimcoreMeasurementSettings, ICimcoreMeasurementSettings>,
      public IXmlBstrSerializable {
 public:
  // ITriggerReceiver isn't among the direct bases; it comes in through
  // ICimcoreMeasurementSettings. It has its own entry so that a client that knows only triggers
  // can query for it.
  BEGIN_COM_MAP(CCoMCimcoreMeasurementSettings)
    COM_INTERFACE_ENTRY(ICimcoreMeasurementSettings)
    COM_INTERFACE_ENTRY(ITriggerReceiver)
    COM_INTERFACE_ENTRY2(IDispatch, ICimcoreMeasurementSettings)
    COM_INTERFACE_ENTRY(IXmlBstrSerializable)
  END_COM_MAP()
  BEGIN_DISPATCH_MAP(CCoMCimcoreMeasurementSettings, ICimcoreMeasurementSettings)
    DISP_METHOD(DISPID_TriggerReceiver_SetExpectedFrequency, u"SetExpectedFrequency",
                SetExpectedFrequency)
  END_DISPATCH_MAP()

  // The object's own values: tactile (polling 50 ms) with triggering (priority 15).
  CCoMCimcoreMeasurementSettings() { SetTypeDefaults(MCimcoreMeasurementSettings(false, true)); }

  // The constructor calls this first, so an object made without the factory already has usable
  // values.
  void SetTypeDefaults(const MCimcoreMeasurementSettings& defaults) {
    m_document.SetTypeDefaults(defaults);
  }
  HRESULT ReadXmlBstr(BSTR xml) override { return m_document.ReadXmlBstr(xml); }
  HRESULT WriteXmlBstr(BSTR* xml) override { return m_document.WriteXmlBstr(xml); }
  HRESULT SetExpectedFrequency(double frequency) override {
    // Modify hands over the document's own settings by reference, so this one value changes and
    // the others stay as they were. A later WriteXmlBstr works from the same document.
    m_document.Modify([frequency](MCimcoreMeasurementSettings& settings) {
      settings.TriggerSettingsFromScanner.SetExpectedTriggerFrequency(frequency);
    });
    return S_OK;
  }
  MCimcoreMeasurementSettings GetSettings() const { return m_document.GetSettings(); }

 private:
  MDriverSettingsDocument<MCimcoreMeasurementSettings> m_document;
};

// Holds no state of its own. Its map lists only IProfileSettingsFactory, so it can't be reached
// through IDispatch, unlike the objects it makes.
class CCoMCimcoreSettingsFactory
    : public CComObjectRootEx<CComSingleThreadModel>,
      public CComCoClass<CCoMCimcoreSettingsFactory, &CLSID_CoMCimcoreSettingsFactory>,
      public IProfileSettingsFactory {
 public:
  BEGIN_COM_MAP(CCoMCimcoreSettingsFactory)
    COM_INTERFACE_ENTRY(IProfileSettingsFactory)
  END_COM_MAP()

  static HRESULT UpdateRegistry(BOOL bRegister);

  // 513 the connection settings; 514, 516, 520 and 528 the measurement settings with the
  // driver's values for the type (scanning for 514 and 520, triggering for 520 and 528).
  HRESULT CreateSettingsObject(ProfileSettingsType type, IXmlBstrSerializable** settings) override;
};
