/*
 * Exposes one MQuorinApiSettings value to clients through COM properties. Getters copy a value out
 * as a new BSTR, setters convert the BSTR to MString and pass it on, and both turn failures into
 * HRESULTs. Each object is entered in NativeObjects for as long as it lives, and GetPointer leads
 * from an interface back to the C++ object.
 */
#include "api/QuorinApi/root/ccomquorinapisettings.h"

#include "api/QuorinApi/root/nativeobjects.h"
#include "framework/core/tracing.h"

FLOW_CLASS(CCoMQuorinApiSettings);

namespace {

HRESULT AllocateSettingString(const MString& text, BSTR* out) {
  *out = text.IsEmpty() ? SysAllocString(u"") : text.AllocSysString();
  return *out ? S_OK : E_OUTOFMEMORY;
}

}  // namespace

// The entry made here is undone in the destructor, so the list holds no pointer to a destroyed
// object.
CCoMQuorinApiSettings::CCoMQuorinApiSettings() { NativeObjects<CCoMQuorinApiSettings>::Add(this); }

CCoMQuorinApiSettings::~CCoMQuorinApiSettings() {
  NativeObjects<CCoMQuorinApiSettings>::Remove(this);
}

HRESULT CCoMQuorinApiSettings::get_Locale(BSTR* localeName) {
  if (!localeName) return E_POINTER;
  return AllocateSettingString(m_settings.GetLocale(), localeName);
}

HRESULT CCoMQuorinApiSettings::put_Locale(BSTR localeName) {
  // A null BSTR is refused here and in the other setters, although COM callers often use null for
  // an empty string.
  if (!localeName) return E_INVALIDARG;
  m_settings.SetLocale(MString::FromBSTR(localeName));
  return S_OK;
}

HRESULT CCoMQuorinApiSettings::get_PersistencePath(BSTR* path) {
  if (!path) return E_POINTER;
  return AllocateSettingString(m_settings.GetPersistencePathRef(), path);
}

HRESULT CCoMQuorinApiSettings::put_PersistencePath(BSTR path) {
  FLOW_METHOD(CCoMQuorinApiSettings, "put_PersistencePath");
  if (!path) return E_INVALIDARG;
  try {
    m_settings.SetPersistencePath(MString::FromBSTR(path));
  } catch (const MException&) {
    FLOW_DISMISSED();
    return E_FAIL;
  }
  return S_OK;
}

HRESULT CCoMQuorinApiSettings::get_LoggingSettings(BSTR* loggingSettingsXml) {
  FLOW_METHOD(CCoMQuorinApiSettings, "get_LoggingSettings");
  if (!loggingSettingsXml) return E_POINTER;
  MString document;
  try {
    // On failure the out parameter is still given a string, which the caller has to free even
    // though the call returns E_FAIL.
    if (!m_settings.WriteLoggingSettings(&document)) {
      *loggingSettingsXml = SysAllocString(u"");
      return E_FAIL;
    }
  } catch (const MException&) {
    FLOW_DISMISSED();
    *loggingSettingsXml = SysAllocString(u"");
    return E_FAIL;
  }
  return AllocateSettingString(document, loggingSettingsXml);
}

HRESULT CCoMQuorinApiSettings::put_LoggingSettings(BSTR loggingSettingsXml) {
  FLOW_METHOD(CCoMQuorinApiSettings, "put_LoggingSettings");
  if (!loggingSettingsXml) return E_INVALIDARG;
  try {
    return m_settings.ReadLoggingSettings(MString::FromBSTR(loggingSettingsXml)) ? S_OK : E_FAIL;
  } catch (const MException&) {
    FLOW_DISMISSED();
    return E_FAIL;
  }
}

// Hands out a plain pointer without adding a reference, so it is good only while the caller keeps
// an interface on the object. It must be cast back to CCoMQuorinApiSettings, since the base
// interfaces may lie at other addresses.
HRESULT CCoMQuorinApiSettings::GetPointer(void** object) {
  if (!object) return E_POINTER;
  *object = this;
  return S_OK;
}
