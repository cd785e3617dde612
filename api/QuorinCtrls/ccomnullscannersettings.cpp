/*
 * Supplies settings objects that have nothing to store but still take part in saving and loading a
 * profile. The factory picks the class by settings type, and each object reads or writes a
 * document holding one empty group named for its kind. Both classes share the same two helpers,
 * which turn exceptions into HRESULTs. A separate function enters the factory in the registry, so
 * that it can be found by its ProgID.
 */
#include "api/QuorinCtrls/ccomnullscannersettings.h"

#include "framework/core/mexception.h"
#include "framework/core/tracing.h"
#include "framework/filers/mfilertagged.h"
#include "framework/filers/mtaggedxmlfiler.h"
#include "framework/filers/mtaggedxmlfilerin.h"
#include "platform/com/comptr.h"
#include "platform/com/module.h"
#include "platform/oleaut/bstr.h"

FLOW_CLASS(CCoMNullScannerConnSettings);
FLOW_CLASS(CCoMNullScannerMeasSettings);

const platform::ClassRegistration kNullScannerSettingsFactoryRegistration = {
    &CLSID_CoMNullScannerSettingsFactory,
    kNullScannerSettingsFactoryProgId,
    u"QuorinCtrls.CoMNullScannerSettingsFacto",
    u"CoMNullScannerSettingsFactory Class",
    u"free",
    &kQuorinCtrlsAppId,
    &LIBID_QuorinCtrlsLib,
};
const platform::ClassRegistration kNullScannerConnSettingsRegistration = {
    &CLSID_CoMNullScannerConnSettings,
    kNullScannerConnSettingsProgId,
    u"QuorinCtrls.CoMNullScannerConnSettings",
    u"CoMNullScannerConnSettings Class",
    u"free",
    &kQuorinCtrlsAppId,
    &LIBID_QuorinCtrlsLib,
};
const platform::ClassRegistration kNullScannerMeasSettingsRegistration = {
    &CLSID_CoMNullScannerMeasSettings,
    kNullScannerMeasSettingsProgId,
    u"QuorinCtrls.CoMNullScannerMeasSettings",
    u"CoMNullScannerMeasSettings Class",
    u"free",
    &kQuorinCtrlsAppId,
    &LIBID_QuorinCtrlsLib,
};

namespace {

// Used by both the reader and the writer, so a change here makes documents saved earlier
// unreadable.
const TCHAR kSettingsRoot[] = _T("MFilerTaggedXml");

// S_OK when xml is a settings document whose group can be entered and left.
HRESULT ReadEmptyGroup(BSTR xml, const TCHAR* group) {
  try {
    MInFilerTaggedXml reader(MString::FromBSTR(xml), kSettingsRoot);
    if (!reader.IsValid()) return E_FAIL;
    // The filer works in one direction: here it has a reader and no writer, in WriteEmptyGroup the
    // reverse.
    MFilerTagged filer(&reader, nullptr);
    if (!filer.BeginGroup(group)) return E_FAIL;
    return filer.EndGroup() ? S_OK : E_FAIL;
  } catch (const MException&) {
    return E_FAIL;
  }
}

HRESULT WriteEmptyGroup(BSTR* xml, const TCHAR* group) {
  if (!xml) return E_INVALIDARG;
  *xml = nullptr;
  MString text;
  try {
    MOutFilerTaggedXml writer(kSettingsRoot);
    MFilerTagged filer(nullptr, &writer);
    // The order matters: the group is opened and closed before the document is taken, and the
    // first step to fail stops the rest.
    if (!filer.BeginGroup(group) || !filer.EndGroup() || !writer.GetDocument(&text)) return E_FAIL;
  } catch (const MException&) {
    return E_FAIL;
  }
  *xml = text.AllocSysString();
  // The caller owns the string and frees it with SysFreeString; a null here means that its
  // allocation failed.
  return *xml ? S_OK : E_OUTOFMEMORY;
}

// A new object starts with no references. AddRef makes it 1, a successful QueryInterface 2, and
// Release leaves the caller's 1. If QueryInterface fails, the same Release drops the count to 0
// and deletes the object.
template <class T>
HRESULT NewSettings(IXmlBstrSerializable** settings) {
  CComObject<T>* object = nullptr;
  HRESULT hr = CComObject<T>::CreateInstance(&object);
  if (FAILED(hr)) return hr;
  object->AddRef();
  hr = object->QueryInterface(IID_IXmlBstrSerializable, reinterpret_cast<void**>(settings));
  object->Release();
  return hr;
}

}  // namespace

HRESULT UpdateNullScannerComponentsEntry(BOOL bRegister) {
  // The device key is written anew on registration and goes on unregistration.
  const std::u16string device = std::u16string(kComponentsKey) + kNullScannerProgId;
  // The unnamed value is the key's default, and SettingsFactory holds the ProgID by which the
  // factory can be created.
  platform::ScriptKey settings{u"SettingsObject", platform::ScriptKeyMode::Normal,
                               {{u"", REG_SZ, u"Scanner"},
                                {u"SettingsFactory", REG_SZ, kNullScannerSettingsFactoryProgId}},
                               {}};
  const platform::RegistryScript script{
      HKEY_LOCAL_MACHINE,
      {{device, platform::ScriptKeyMode::ForceRemove, {}, {settings}}}};
  // The flag selects the 64-bit registry view, so a 32-bit process writes to the same place as a
  // 64-bit one.
  return platform::ApplyRegistryScript(script, {}, bRegister, KEY_WOW64_64KEY);
}

HRESULT CCoMNullScannerSettingsFactory::CreateSettingsObject(ProfileSettingsType type,
                                                             IXmlBstrSerializable** settings) {
  if (!settings) return E_POINTER;
  *settings = nullptr;
  // Only the two scanner kinds exist here; another type gets E_INVALIDARG and a null result.
  switch (type) {
    case ScannerConnectionSettings: return NewSettings<CCoMNullScannerConnSettings>(settings);
    case ScannerMeasurementSettings: return NewSettings<CCoMNullScannerMeasSettings>(settings);
    default: return E_INVALIDARG;
  }
}

HRESULT CCoMNullScannerConnSettings::ReadXmlBstr(BSTR xml) {
  FLOW_METHOD(CCoMNullScannerConnSettings, "ReadXmlBstr");
  // The group name has to match the one in WriteXmlBstr, or the object could not read back its own
  // document.
  return ReadEmptyGroup(xml, _T("NullScannerConnectionSettings"));
}

HRESULT CCoMNullScannerConnSettings::WriteXmlBstr(BSTR* xml) {
  FLOW_METHOD(CCoMNullScannerConnSettings, "WriteXmlBstr");
  return WriteEmptyGroup(xml, _T("NullScannerConnectionSettings"));
}

HRESULT CCoMNullScannerMeasSettings::ReadXmlBstr(BSTR xml) {
  FLOW_METHOD(CCoMNullScannerMeasSettings, "ReadXmlBstr");
  // This name differs from the connection settings' group, which keeps the two kinds of document
  // apart.
  return ReadEmptyGroup(xml, _T("NullScannerMeasurementSettings"));
}

HRESULT CCoMNullScannerMeasSettings::WriteXmlBstr(BSTR* xml) {
  FLOW_METHOD(CCoMNullScannerMeasSettings, "WriteXmlBstr");
  return WriteEmptyGroup(xml, _T("NullScannerMeasurementSettings"));
}
