// The FARO settings objects (connection with the arm's control-panel properties, measurement)
// over the driver's own settings lists, and the settings factory that makes them per settings
// type.
#pragma once

#include "localisers/FaroSettings/farosettings.h"
#include "localisers/QuorinFaroServerCtrls/quorinfaroserverctrls.h"
#include "platform/com/coclass.h"
#include "platform/com/dispatchimpl.h"
#include "platform/com/registrar.h"

namespace faroctrls {

// VARIANT_TRUE is -1, so a plain conversion of true, which gives 1, would fail a caller's
// comparison with VARIANT_TRUE.
inline VARIANT_BOOL ToAutomation(bool value) { return value ? VARIANT_TRUE : VARIANT_FALSE; }
// The pass-through overloads let the property macro below write one expression for every property
// type; the member's type picks the overload in a getter.
inline LONG ToAutomation(LONG value) { return value; }
inline double ToAutomation(double value) { return value; }
// Any non-zero VARIANT_BOOL is true.
inline bool FromAutomation(VARIANT_BOOL value) { return value != 0; }
// In a setter the property's type picks the overload. VARIANT_BOOL is a short and matches its own
// overload exactly, so a Boolean does not end up here as a number.
inline LONG FromAutomation(LONG value) { return value; }
inline double FromAutomation(double value) { return value; }

}  // namespace faroctrls

// The control-panel properties on the control-panel part of the connection settings that T
// holds in m_document; values are stored without a range test.
template <class T>
class CCoMFaroCPSettings : public IDispatchImpl<T, IMFaroConnectionSettings> {
 public:
// Expands to one getter and one setter per property. The getter tests the out pointer before it
// touches the settings. The setter changes the member inside Modify, with the value captured by
// copy, and reports S_OK for any value.
#define QUORIN_FARO_CP_IMPLEMENT(id, name, type, member)                                     \
  HRESULT get_##name(type* value) override {                                                  \
    if (!value) return E_POINTER;                                                             \
    *value = faroctrls::ToAutomation(Document().GetSettings().CPSettings.member);             \
    return S_OK;                                                                              \
  }                                                                                           \
  HRESULT put_##name(type value) override {                                                   \
    Document().Modify([value](MFaroConnectionSettings& settings) {                            \
      settings.CPSettings.member = faroctrls::FromAutomation(value);                          \
    });                                                                                       \
    return S_OK;                                                                              \
  }
  // The same property list feeds the dispatch map of CCoMFaroConnectionSettings, so an entry added
  // to the list gets its methods and its dispatch entries together. The type in an entry must have
  // conversions in faroctrls in both directions.
  QUORIN_FARO_CP_PROPERTIES(QUORIN_FARO_CP_IMPLEMENT)
#undef QUORIN_FARO_CP_IMPLEMENT

 private:
  // The downcast holds because T derives from CCoMFaroCPSettings<T>. T must also have a member
  // m_document of this document type and, where it is private, name this base as a friend.
  MDriverSettingsDocument<MFaroConnectionSettings>& Document() {
    return static_cast<T*>(this)->m_document;
  }
};

// Connection settings as a COM object. The automation properties and the XML methods work on the
// same m_document, so there is no second copy to keep in step. The multithread model makes the
// reference count interlocked; it does not by itself guard the settings.
class CCoMFaroConnectionSettings
    : public CComObjectRootEx<CComMultiThreadModel>,
      public CComCoClass<CCoMFaroConnectionSettings, &CLSID_CoMFaroConnectionSettings>,
      public CCoMFaroCPSettings<CCoMFaroConnectionSettings>,
      public IXmlBstrSerializable {
 public:
  // The class reaches IMFaroCPSettings through IMFaroConnectionSettings, as it has no separate
  // base for it. IDispatch is answered through IMFaroConnectionSettings as well, the interface the
  // dispatch map is declared for.
  BEGIN_COM_MAP(CCoMFaroConnectionSettings)
    COM_INTERFACE_ENTRY(IMFaroConnectionSettings)
    COM_INTERFACE_ENTRY(IMFaroCPSettings)
    COM_INTERFACE_ENTRY2(IDispatch, IMFaroConnectionSettings)
    COM_INTERFACE_ENTRY(IXmlBstrSerializable)
  END_COM_MAP()
#define QUORIN_FARO_CP_DISPATCH(id, name, type, member) \
  DISP_PROPGET(id, u## #name, get_##name)               \
  DISP_PROPPUT(id, u## #name, put_##name)
  BEGIN_DISPATCH_MAP(CCoMFaroConnectionSettings, IMFaroConnectionSettings)
    QUORIN_FARO_CP_PROPERTIES(QUORIN_FARO_CP_DISPATCH)
  END_DISPATCH_MAP()
#undef QUORIN_FARO_CP_DISPATCH

  void SetTypeDefaults(const MFaroConnectionSettings& defaults) {
    m_document.SetTypeDefaults(defaults);
  }
  HRESULT ReadXmlBstr(BSTR xml) override { return m_document.ReadXmlBstr(xml); }
  HRESULT WriteXmlBstr(BSTR* xml) override { return m_document.WriteXmlBstr(xml); }
  // Returned by value, so the caller's settings stay as they were when a later put or XML read
  // changes the document.
  MFaroConnectionSettings GetSettings() const { return m_document.GetSettings(); }

 private:
  // The property base reads the private m_document through its downcast.
  friend class CCoMFaroCPSettings<CCoMFaroConnectionSettings>;
  MDriverSettingsDocument<MFaroConnectionSettings> m_document;
};

// Measurement settings as a COM object. Its dispatch map offers SetExpectedFrequency alone; the
// settings as a whole pass through the XML methods, and C++ callers take a copy with GetSettings.
// Both interfaces act on one document.
class CCoMFaroMeasurementSettings
    : public CComObjectRootEx<CComMultiThreadModel>,
      public CComCoClass<CCoMFaroMeasurementSettings, &CLSID_CoMFaroMeasurementSettings>,
      public IDispatchImpl<CCoMFaroMeasurementSettings, IFaroMeasurementSettings>,
      public IXmlBstrSerializable {
 public:
  BEGIN_COM_MAP(CCoMFaroMeasurementSettings)
    COM_INTERFACE_ENTRY(IFaroMeasurementSettings)
    COM_INTERFACE_ENTRY(ITriggerReceiver)
    COM_INTERFACE_ENTRY2(IDispatch, IFaroMeasurementSettings)
    COM_INTERFACE_ENTRY(IXmlBstrSerializable)
  END_COM_MAP()
  BEGIN_DISPATCH_MAP(CCoMFaroMeasurementSettings, IFaroMeasurementSettings)
    DISP_METHOD(DISPID_TriggerReceiver_SetExpectedFrequency, u"SetExpectedFrequency",
                SetExpectedFrequency)
  END_DISPATCH_MAP()

  void SetTypeDefaults(const MFaroMeasurementSettings& defaults) {
    m_document.SetTypeDefaults(defaults);
  }
  HRESULT ReadXmlBstr(BSTR xml) override { return m_document.ReadXmlBstr(xml); }
  HRESULT WriteXmlBstr(BSTR* xml) override { return m_document.WriteXmlBstr(xml); }
  HRESULT SetExpectedFrequency(double frequency) override {
    // The change is made inside Modify, as in the connection property setters, and touches just
    // the trigger settings that come from the scanner. The frequency is handed on without a range
    // test here, and the method reports S_OK.
    m_document.Modify([frequency](MFaroMeasurementSettings& settings) {
      settings.TriggerSettingsFromScanner.SetExpectedTriggerFrequency(frequency);
    });
    return S_OK;
  }
  MFaroMeasurementSettings GetSettings() const { return m_document.GetSettings(); }

 private:
  // Holds all the state of the object; the methods above add none of their own.
  MDriverSettingsDocument<MFaroMeasurementSettings> m_document;
};

// Makes the settings objects. Its reference count is not interlocked, unlike those of the objects
// it makes, which goes with the "Single" in its registration data; change the two together.
class CCoMFaroSettingsFactory
    : public CComObjectRootEx<CComSingleThreadModel>,
      public CComCoClass<CCoMFaroSettingsFactory, &CLSID_CoMFaroSettingsFactory>,
      public IProfileSettingsFactory {
 public:
  BEGIN_COM_MAP(CCoMFaroSettingsFactory)
    COM_INTERFACE_ENTRY(IProfileSettingsFactory)
  END_COM_MAP()

  static HRESULT UpdateRegistry(BOOL bRegister);

  // 513 the connection settings; 514, 516, 520 and 528 the measurement settings with the
  // driver's values for the type (scanning for 514 and 520, mouse mode for 520 and 528).
  HRESULT CreateSettingsObject(ProfileSettingsType type, IXmlBstrSerializable** settings) override;
};
