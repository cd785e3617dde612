/*
 * Stores one counted settings object per settings type and hands out further references to it;
 * setting a type again replaces its object.
 */
#include "api/QuorinCtrls/ccomsettingsobjectmap.h"

#include "framework/core/tracing.h"

FLOW_CLASS(CCoMSettingsObjectMap);

const platform::ClassRegistration kSettingsObjectMapRegistration = {
    &CLSID_ProfileSettingsObjectMap,
    kSettingsObjectMapProgId,
    u"QuorinCtrls.SettingsObjectMap",
    u"SettingsObjectMap Class",
    u"Single",
    &kQuorinCtrlsAppId,
    &LIBID_QuorinCtrlsLib,
};

HRESULT CCoMSettingsObjectMap::SetSettingsObject(ProfileSettingsType itemType,
                                                 IXmlBstrSerializable* settingsObject) {
  // Null is refused, so a stored entry can be AddRef'd without a check in GetSettingsObject.
  if (!settingsObject) return E_INVALIDARG;
  m_objects[itemType] = settingsObject;
  return S_OK;
}

HRESULT CCoMSettingsObjectMap::GetSettingsObject(ProfileSettingsType itemType,
                                                 IXmlBstrSerializable** settingsObject) {
  if (!settingsObject) return E_INVALIDARG;
  *settingsObject = nullptr;
  const auto found = m_objects.find(itemType);
  // A type that was not set gives E_FAIL with the output already null; a found object carries a
  // reference that the caller must release.
  if (found == m_objects.end()) return E_FAIL;
  *settingsObject = found->second;
  (*settingsObject)->AddRef();
  return S_OK;
}
