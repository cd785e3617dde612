// The settings objects and the settings factory of a localiser driver's control library, over
// the driver's own settings lists (each with kGroup naming its document element).
//
// MDriverSettingsDocument holds one list and the values the factory chose for the object's
// settings type: an empty document (also one whose root holds nothing, as a profile keeps an
// empty settings element) returns the settings to those values, and a document that does not
// read leaves the settings as they were.
#pragma once

#include <mutex>

#include "api/interfaces/quorinctrls.h"
#include "framework/driverfw/mtaggedsettingslist.h"
#include "framework/filers/mtaggedxmlfilerin.h"
#include "platform/com/comobject.h"
#include "platform/com/objbase.h"
#include "platform/oleaut/bstr.h"

// The measurement settings' receiver of the trigger frequency that the scanner expects.
struct ITriggerReceiver : IDispatch {
  virtual HRESULT SetExpectedFrequency(double frequency) = 0;

 protected:
  ~ITriggerReceiver() = default;
};
QUORIN_DEFINE_IID(ITriggerReceiver, 0xDCA2E5CB, 0xC06F, 0x495E, 0x91, 0x49, 0x0A, 0x54, 0xAE, 0x6D,
                  0xD7, 0x68);
inline constexpr DISPID DISPID_TriggerReceiver_SetExpectedFrequency = 2;

template <class Model>
class MDriverSettingsDocument {
 public:
  // The settings and the values an empty document returns to.
  void SetTypeDefaults(const Model& defaults) {
    std::lock_guard lock(m_lock);
    m_defaults = defaults;
    m_settings = defaults;
  }

  // Null, empty, or a settings document whose root holds nothing.
  static bool IsEmptyDocument(BSTR xml) {
    return !xml || SysStringLen(xml) == 0 ||
           MInFilerTaggedXml(MString::FromBSTR(xml), kSettingsDocumentRoot).IsEmpty();
  }

  HRESULT ReadXmlBstr(BSTR xml) {
    std::lock_guard lock(m_lock);
    if (IsEmptyDocument(xml)) {
      // Every member, also those the list declares a default of its own for.
      m_settings = m_defaults;
      return S_OK;
    }
    Model read = m_settings;
    if (!read.ReadXML(MString::FromBSTR(xml), Model::kGroup)) {
      return E_FAIL;
    }
    m_settings = read;
    return S_OK;
  }

  HRESULT WriteXmlBstr(BSTR* xml) {
    if (!xml) return E_POINTER;
    std::lock_guard lock(m_lock);
    MString text;
    if (!m_settings.WriteXML(text, Model::kGroup)) return E_FAIL;
    *xml = text.AllocSysString();
    return *xml ? S_OK : E_OUTOFMEMORY;
  }

  // Under the object's lock.
  template <class Change>
  void Modify(Change change) {
    std::lock_guard lock(m_lock);
    change(m_settings);
  }
  Model GetSettings() const {
    std::lock_guard lock(m_lock);
    return m_settings;
  }

 private:
  mutable std::mutex m_lock;
  Model m_settings;
  Model m_defaults = m_settings;
};

// CreateSettingsObject of a driver's factory. Connection and Measurement are the COM classes
// (each with SetTypeDefaults); measurementDefaults(type) gives the driver's measurement settings
// built for the type.
template <class Connection, class Measurement, class Defaults>
HRESULT CreateDriverSettingsObject(ProfileSettingsType type, IXmlBstrSerializable** out,
                                   Defaults measurementDefaults) {
  if (!out) return E_POINTER;
  *out = nullptr;
  IUnknown* made = nullptr;
  HRESULT hr = S_OK;
  switch (type) {
    case LocaliserConnectionSettings: {
      CComObject<Connection>* object = nullptr;
      hr = CComObject<Connection>::CreateInstance(&object);
      made = static_cast<IXmlBstrSerializable*>(object);
      break;
    }
    case LocaliserMeasurementSettingsForScanning:
    case LocaliserMeasurementSettingsForTactile:
    case LocaliserReadySettingsForScanning:
    case LocaliserReadySettingsForTactile: {
      CComObject<Measurement>* object = nullptr;
      hr = CComObject<Measurement>::CreateInstance(&object);
      if (SUCCEEDED(hr)) object->SetTypeDefaults(measurementDefaults(type));
      made = static_cast<IXmlBstrSerializable*>(object);
      break;
    }
    default:
      return E_INVALIDARG;
  }
  if (FAILED(hr)) return hr;
  made->AddRef();
  hr = made->QueryInterface(IID_IXmlBstrSerializable, reinterpret_cast<void**>(out));
  made->Release();
  return hr;
}
