/*
 * Lets COM callers read, change, copy and store one laser profile, which lives in m_profile. The
 * property methods are thin: a get refuses a null pointer, and a put that the profile may refuse
 * goes through CheckedPut, which turns its MException into a result code. CopyFrom takes the
 * settings from another object through that object's own getters, while Write and Read turn the
 * profile into a tagged XML text and back.
 */
#include "scanserver/KeskDscanner/objects/ccomdynamicsettingsprofilekeskd.h"

#include "framework/core/mexception.h"
#include "framework/filers/mfilertagged.h"
#include "framework/filers/mtaggedxmlfiler.h"
#include "framework/filers/mtaggedxmlfilerin.h"
#include "platform/com/comptr.h"
#include "platform/oleaut/bstr.h"

const platform::ClassRegistration kDynamicSettingsProfileRegistration = {
    &CLSID_CoMDynamicSettingsProfileKeskD,
    u"KeskDscanner.CoMDynamicSettingsProfileM.2",
    u"KeskDscanner.CoMDynamicSettingsProfileM",
    u"CoMDynamicSettingsProfileKeskD Class",
    u"Free",
    nullptr,
    &LIBID_KESKDSCANNERLib,
};

namespace {

const TCHAR kProfileTag[] = _T("Profile");

// T is deduced from both arguments, so pointer and value must have the same type; a switch
// therefore has to pass through ToVariantBool before it fits a VARIANT_BOOL pointer.
template <class T>
HRESULT Get(T* out, T value) {
  if (!out) return E_POINTER;
  *out = value;
  return S_OK;
}

// VARIANT_TRUE is -1, so a plain conversion of true would give 1, which the puts below, comparing
// with VARIANT_TRUE, would store as false.
VARIANT_BOOL ToVariantBool(bool value) { return value ? VARIANT_TRUE : VARIANT_FALSE; }

// Runs a checked put of the profile: E_INVALIDARG when the profile refuses the value.
template <class Put>
HRESULT CheckedPut(Put put) {
  try {
    put();
    return S_OK;
  } catch (const MException&) {
    return E_INVALIDARG;
  }
}

}  // namespace

HRESULT CCoMDynamicSettingsProfileKeskD::get_ProfileName(BSTR* name) {
  if (!name) return E_POINTER;
  *name = m_profile.GetProfileName().AllocSysString();
  return *name ? S_OK : E_OUTOFMEMORY;
}

HRESULT CCoMDynamicSettingsProfileKeskD::put_ProfileName(BSTR name) {
  return CheckedPut([&] { m_profile.SetProfileName(MString::FromBSTR(name)); });
}

HRESULT CCoMDynamicSettingsProfileKeskD::get_laserPower(DOUBLE* percent) {
  return Get(percent, m_profile.GetLaserPower());
}

HRESULT CCoMDynamicSettingsProfileKeskD::put_laserPower(DOUBLE percent) {
  return CheckedPut([&] { m_profile.SetLaserPowerPercentage(percent); });
}

HRESULT CCoMDynamicSettingsProfileKeskD::get_ExposureTime(DOUBLE* percent) {
  return Get(percent, m_profile.GetExposureTime());
}

HRESULT CCoMDynamicSettingsProfileKeskD::put_ExposureTime(DOUBLE percent) {
  return CheckedPut([&] { m_profile.SetExposurePercentage(percent); });
}

HRESULT CCoMDynamicSettingsProfileKeskD::get_DlpcEnabled(VARIANT_BOOL* enabled) {
  return Get(enabled, ToVariantBool(m_profile.GetDLPCEnabled()));
}

HRESULT CCoMDynamicSettingsProfileKeskD::put_DlpcEnabled(VARIANT_BOOL enabled) {
  m_profile.SetDLPCEnabled(enabled == VARIANT_TRUE);
  return S_OK;
}

HRESULT CCoMDynamicSettingsProfileKeskD::get_RFEnabled(VARIANT_BOOL* enabled) {
  return Get(enabled, ToVariantBool(m_profile.GetRFEnabled()));
}

HRESULT CCoMDynamicSettingsProfileKeskD::put_RFEnabled(VARIANT_BOOL enabled) {
  m_profile.SetRFEnabled(enabled == VARIANT_TRUE);
  return S_OK;
}

HRESULT CCoMDynamicSettingsProfileKeskD::CopyFrom(IUnknown* source) {
  if (!source) return E_POINTER;
  CComPtr<DICoMDynamicSettingsProfileKeskD2> other;
  HRESULT hr = source->QueryInterface(IID_DICoMDynamicSettingsProfileKeskD2,
                                      reinterpret_cast<void**>(&other));
  if (FAILED(hr)) return hr;
  BSTR name = nullptr;
  DOUBLE power = 0;
  DOUBLE exposure = 0;
  VARIANT_BOOL dlpc = VARIANT_FALSE;
  VARIANT_BOOL rf = VARIANT_FALSE;
  if (FAILED(hr = other->get_ProfileName(&name))) return hr;
  // The text is copied and the BSTR freed before the next getter runs, so the early returns below
  // leak nothing.
  const MString text = MString::FromBSTR(name);
  SysFreeString(name);
  // The chain stops at the first failing getter with its code in hr, and m_profile is still
  // unchanged then.
  if (FAILED(hr = other->get_laserPower(&power)) || FAILED(hr = other->get_ExposureTime(&exposure)) ||
      FAILED(hr = other->get_DlpcEnabled(&dlpc)) || FAILED(hr = other->get_RFEnabled(&rf))) {
    return hr;
  }
  // The three setters that may throw run first. If the power is refused, the new name stays while
  // the exposure and both switches keep their old values.
  try {
    m_profile.SetProfileName(text);
    m_profile.SetLaserPowerPercentage(power);
    m_profile.SetExposurePercentage(exposure);
  } catch (const MException&) {
    return E_FAIL;
  }
  m_profile.SetDLPCEnabled(dlpc == VARIANT_TRUE);
  m_profile.SetRFEnabled(rf == VARIANT_TRUE);
  return S_OK;
}

HRESULT CCoMDynamicSettingsProfileKeskD::Write(BSTR* text) {
  if (!text) return E_POINTER;
  MString document;
  try {
    MOutFilerTaggedXml writer(kSettingsDocumentRoot);
    MFilerTagged filer(nullptr, &writer);
    if (!m_profile.Write(filer, kProfileTag) || !writer.GetDocument(&document)) return E_FAIL;
  } catch (const MException&) {
    return E_FAIL;
  }
  *text = document.AllocSysString();
  return *text ? S_OK : E_OUTOFMEMORY;
}

HRESULT CCoMDynamicSettingsProfileKeskD::Read(BSTR text) {
  return ReadProfile(MString::FromBSTR(text), m_profile) ? S_OK : E_FAIL;
}

bool CCoMDynamicSettingsProfileKeskD::ReadProfile(const MString& document,
                                                  MLaserProfileSettings& profile) {
  try {
    MInFilerTaggedXml reader(document, kSettingsDocumentRoot);
    MFilerTagged filer(&reader, nullptr);
    // A new object, not the present content of profile, supplies the defaults, so old settings are
    // not offered as fallbacks.
    const MLaserProfileSettings defaults;
    // A document the reader rejects ends here, before Read can touch profile.
    return reader.IsValid() && profile.Read(filer, kProfileTag, defaults);
  } catch (const MException&) {
    return false;
  }
}
