/*
 * Loads and saves two settings objects as tagged XML text and takes over the trigger values a
 * client sets. Reading parses into a local object and assigns it to the member only after success,
 * so a document that fails halfway changes nothing. Writing runs the member through an output
 * filer and hands the finished text out as a new BSTR. The measurement object also starts from
 * registry values and turns framework exceptions into COM error information, where the connection
 * object returns a plain E_FAIL.
 */
#include "api/KeskDScannerCtrls/ccomkeskdsettings.h"

#include "api/KeskDScannerCtrls/keskdregistration.h"
#include "framework/core/mdiagnosticsatl.h"
#include "framework/core/mexception.h"
#include "framework/core/tracing.h"
#include "framework/filers/mfilertagged.h"
#include "framework/filers/mregistryfiler.h"
#include "framework/filers/mtaggedxmlfiler.h"
#include "framework/filers/mtaggedxmlfilerin.h"
#include "scanserver/interfaces/scannerservice.h"

FLOW_CLASS(CCoMKeskDConnSettings);
FLOW_CLASS(CCoMKeskDMeasSettings);

const platform::ClassRegistration kCoMKeskDConnSettingsRegistration = {
    &CLSID_CoMKeskDConnSettings,
    kCoMKeskDConnSettingsProgId,
    u"KeskDScannerCtrls.CoMKeskDConnSettings",
    u"CoMKeskDConnSettings Class",
    nullptr,
    nullptr,
    &LIBID_KeskDScannerCtrlsLib,
};
const platform::ClassRegistration kCoMKeskDMeasSettingsRegistration = {
    &CLSID_CoMKeskDMeasSettings,
    kCoMKeskDMeasSettingsProgId,
    u"KeskDScannerCtrls.CoMKeskDMeasSettings",
    u"CoMKeskDMeasSettings Class",
    nullptr,
    nullptr,
    &LIBID_KeskDScannerCtrlsLib,
};

namespace {

// These names are part of the stored document format. kConnectionTag serves both reading and
// writing, so after a change the settings in documents saved earlier would no longer be found
// under it.
const TCHAR kConnectionTag[] = _T("KeskDConnectionSettings");
const TCHAR kScanningTag[] = _T("ScanningMeasurementFacetSettings");

// The document's text into a new BSTR.
HRESULT ToBstr(const MString& text, BSTR* xml) {
  *xml = text.AllocSysString();
  // A null BSTR means the allocation failed; otherwise the caller owns the string and frees it
  // with SysFreeString.
  return *xml ? S_OK : E_OUTOFMEMORY;
}

}  // namespace

HRESULT CCoMKeskDConnSettings::ReadXmlBstr(BSTR xml) {
  FLOW_METHOD(CCoMKeskDConnSettings, "ReadXmlBstr");
  if (!xml) {
    m_settings = MKeskDConnectionSettings();
    return S_OK;
  }
  try {
    MInFilerTaggedXml reader(MString::FromBSTR(xml), kSettingsDocumentRoot);
    // A root holding nothing is a profile's empty settings element: the defaults, as for null.
    if (reader.IsEmpty()) {
      m_settings = MKeskDConnectionSettings();
      return S_OK;
    }
    MFilerTagged filer(&reader, nullptr);
    MKeskDConnectionSettings read;
    if (!read.Read(filer, kConnectionTag, MKeskDConnectionSettings())) return E_FAIL;
    m_settings = read;
    return S_OK;
  } catch (const MException&) {
    FLOW_DISMISSED();
    return E_FAIL;
  }
}

HRESULT CCoMKeskDConnSettings::WriteXmlBstr(BSTR* xml) {
  FLOW_METHOD(CCoMKeskDConnSettings, "WriteXmlBstr");
  if (!xml) return E_INVALIDARG;
  try {
    MOutFilerTaggedXml writer(kSettingsDocumentRoot);
    MFilerTagged filer(nullptr, &writer);
    MString text;
    // The order of the two calls matters: the document is complete only after Write. If either
    // fails, *xml is left as it was.
    if (!m_settings.Write(filer, kConnectionTag) || !writer.GetDocument(&text)) return E_FAIL;
    return ToBstr(text, xml);
  } catch (const MException&) {
    FLOW_DISMISSED();
    return E_FAIL;
  }
}

// Returns S_OK even when the registry cannot be read, because a failure here would make the
// creation of the object fail.
HRESULT CCoMKeskDMeasSettings::FinalConstruct() {
  FLOW_METHOD(CCoMKeskDMeasSettings, "FinalConstruct");
  try {
    IInFilerTaggedRegistry registry(MString(kScannerServiceKey) + _T("\\Scanner Control"));
    registry.SetRootKey(1);
    MFilerTagged filer(&registry, nullptr);
    MKeskDMeasurementSettings stored;
    // With everything unset at the start, CopySetValuesFrom can tell the values that were set in
    // stored from the rest, and the rest keep their built-in defaults.
    stored.UnsetAll();
    stored.Read(filer, _T("DLPC"), MKeskDMeasurementSettings());
    m_scanningSettings.GetMeasurementSettings().CopySetValuesFrom(stored);
  } catch (const MException&) {
    // An unreadable key leaves the built-in defaults.
    FLOW_DISMISSED();
  }
  m_maximumTriggerFrequency = kDefaultMaximumTriggerFrequency;
  m_minimumTriggerFrequency = kDefaultMinimumTriggerFrequency;
  return S_OK;
}

// Null is no reset here, unlike in the connection object: it takes the same path through the
// reader as other text.
HRESULT CCoMKeskDMeasSettings::ReadXmlBstr(BSTR xml) {
  FLOW_METHOD(CCoMKeskDMeasSettings, "ReadXmlBstr");
  try {
    MScanningMeasurementFacetSettings read;
    if (!ReadScanningMeasurementFacetSettings(MString::FromBSTR(xml), read)) return E_FAIL;
    m_scanningSettings = read;
    return S_OK;
  } catch (const MException& chain) {
    return ReportError(chain, _T("ReadXmlBstr"));
  }
}

HRESULT CCoMKeskDMeasSettings::WriteXmlBstr(BSTR* xml) {
  FLOW_METHOD(CCoMKeskDMeasSettings, "WriteXmlBstr");
  if (!xml) return E_INVALIDARG;
  try {
    MOutFilerTaggedXml writer(kSettingsDocumentRoot);
    MFilerTagged filer(nullptr, &writer);
    MString text;
    if (!m_scanningSettings.Write(filer, kScanningTag) || !writer.GetDocument(&text)) {
      return E_FAIL;
    }
    return ToBstr(text, xml);
  } catch (const MException& chain) {
    return ReportError(chain, _T("WriteXmlBstr"));
  }
}

// The caught exception is const, so the entry naming the class and the failing method is added to
// a copy.
HRESULT CCoMKeskDMeasSettings::ReportError(const MException& chain, const TCHAR* method) {
  MException reported(chain);
  reported.Add(MError(_T("CCoMKeskDMeasSettings"), method, _T("")));
  return MDiagnosticsAtl::MExceptionAsErrorinfo(CLSID_CoMKeskDMeasSettings, reported,
                                                IID_IXmlBstrSerializable, E_FAIL);
}

HRESULT CCoMKeskDMeasSettings::SetActiveEdge(VARIANT_BOOL risingEdge) {
  m_scanningSettings.GetMeasurementSettings().GetTriggerSettings().SetPolarityActiveHigh(
      risingEdge != VARIANT_FALSE);
  return S_OK;
}

// The two frequency limits live outside m_scanningSettings, so WriteXmlBstr does not save them and
// ReadXmlBstr does not change them.
HRESULT CCoMKeskDMeasSettings::SetMaximumTriggerFrequency(double frequency) {
  m_maximumTriggerFrequency = frequency;
  return S_OK;
}

HRESULT CCoMKeskDMeasSettings::SetMinimumTriggerFrequency(double frequency) {
  m_minimumTriggerFrequency = frequency;
  return S_OK;
}

// This value and the edge are held inside m_scanningSettings, so a later successful ReadXmlBstr
// replaces them.
HRESULT CCoMKeskDMeasSettings::SetMinimumAssertTime_us(ULONG time) {
  m_scanningSettings.GetMeasurementSettings().GetTriggerSettings().SetMinTriggerAssertTime_us(time);
  return S_OK;
}

HRESULT CCoMKeskDMeasSettings::InterfaceSupportsErrorInfo(REFIID riid) {
  return riid == IID_IXmlBstrSerializable || riid == IID_ITriggerSource ? S_OK : S_FALSE;
}

// The pointer must be cast back to exactly CCoMKeskDMeasSettings*, since with several base classes
// an interface pointer can have another address. No reference is added, so the caller must hold
// one of its own while using it.
HRESULT CCoMKeskDMeasSettings::GetPointer(void** object) {
  if (!object) return E_POINTER;
  *object = this;
  return S_OK;
}

HRESULT CCoMKeskDConnSettings::UpdateRegistry(BOOL bRegister) {
  return UpdateAtlClassRegistry(kCoMKeskDConnSettingsRegistration, bRegister);
}

HRESULT CCoMKeskDMeasSettings::UpdateRegistry(BOOL bRegister) {
  return UpdateAtlClassRegistry(kCoMKeskDMeasSettingsRegistration, bRegister);
}
