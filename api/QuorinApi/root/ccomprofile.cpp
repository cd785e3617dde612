/*
 * Carries an MProfile across COM interfaces. Methods that receive another IProfile first recover
 * the native object behind it through NativeObjects, where the constructor and destructor add and
 * remove each instance, and then work on its MProfile. Methods with an error parameter clear it on
 * entry and pass an MException to ReturnApiError; IsEqualTo and AssignFrom have none and return a
 * bare E_FAIL.
 */
#include "api/QuorinApi/root/ccomprofile.h"

#include "api/QuorinApi/root/apilog.h"
#include "api/QuorinApi/root/nativeobjects.h"
#include "framework/core/tracing.h"

FLOW_CLASS(CCoMProfile);

namespace {

const TCHAR kLogFile[] = _T(".\\CoMProfile");

}  // namespace

CCoMProfile::CCoMProfile() { NativeObjects<CCoMProfile>::Add(this); }

CCoMProfile::~CCoMProfile() { NativeObjects<CCoMProfile>::Remove(this); }

MProfile& CCoMProfile::GetProfile() {
  if (!m_profile) m_profile = std::make_unique<MProfile>();
  return *m_profile;
}

// The profile held before is destroyed, so references taken earlier from GetProfile end here.
void CCoMProfile::AttachProfile(std::unique_ptr<MProfile> profile) {
  m_profile = std::move(profile);
}

CCoMProfile* CCoMProfile::GetCCoMProfileFromIProfile(IProfile* profile) {
  FLOW_STATIC_METHOD(CCoMProfile, "GetCCoMProfileFromIProfile");
  return NativeObjectOf<CCoMProfile>(profile, flowScope_);
}

CComPtr<IProfile> CCoMProfile::Create(const MProfile& profile) {
  FLOW_STATIC_METHOD(CCoMProfile, "Clone");
  CComObject<CCoMProfile>* object = nullptr;
  HRESULT hr = CComObject<CCoMProfile>::CreateInstance(&object);
  if (FAILED(hr)) ThrowComError(flowScope_, __LINE__, _T("CreateInstance"), hr, nullptr);
  CComPtr<IProfile> made;
  // CreateInstance leaves the reference count at zero; this call adds the first reference, held by
  // made. If it fails nobody owns the object, hence the plain delete below.
  hr = object->QueryInterface(IID_IProfile, reinterpret_cast<void**>(&made.p));
  if (FAILED(hr)) {
    delete object;
    ThrowComError(flowScope_, __LINE__, _T("QueryInterface"), hr, nullptr);
  }
  // From here made owns the object, so an exception while copying releases it.
  object->AttachProfile(std::make_unique<MProfile>(profile));
  return made;
}

HRESULT CCoMProfile::GetProfileObjectCLSID(ProfileObject obj, GUID* value,
                                           IQuorinApiError** error) {
  if (error) *error = nullptr;
  if (!value) return E_INVALIDARG;
  try {
    *value = GetProfile().GetObjectCLSID(obj);
  } catch (const MException& chain) {
    return ReturnApiError(kLogFile, chain, error);
  }
  return S_OK;
}

HRESULT CCoMProfile::GetXmlInfo(ProfileSettingsType type, BSTR* value, IQuorinApiError** error) {
  if (error) *error = nullptr;
  if (!value) return E_INVALIDARG;
  *value = nullptr;
  try {
    const MString text = GetProfile().GetXmlInfo(type);
    // Empty text is a success with a null value. It returns here so that a null value at the end
    // can mean a failed allocation and nothing else.
    if (text.IsEmpty()) return S_OK;
    *value = text.AllocSysString();
  } catch (const MException& chain) {
    return ReturnApiError(kLogFile, chain, error);
  }
  return *value ? S_OK : E_OUTOFMEMORY;
}

HRESULT CCoMProfile::SetXmlInfo(ProfileSettingsType type, BSTR valueNew, IQuorinApiError** error) {
  if (error) *error = nullptr;
  try {
    GetProfile().SetXmlInfo(type, MString::FromBSTR(valueNew));
  } catch (const MException& chain) {
    return ReturnApiError(kLogFile, chain, error);
  }
  return S_OK;
}

HRESULT CCoMProfile::Clone(IProfile** clone, IQuorinApiError** error) {
  if (error) *error = nullptr;
  if (!clone) return E_INVALIDARG;
  *clone = nullptr;
  // Detach hands the single reference to the caller, who must release it.
  try {
    *clone = Create(GetProfile()).Detach();
  } catch (const MException& chain) {
    return ReturnApiError(kLogFile, chain, error);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

HRESULT CCoMProfile::IsEqualTo(IProfile* other, LONG* isEqual) {
  FLOW_METHOD(CCoMProfile, "IsEqualTo");
  if (!isEqual) return E_INVALIDARG;
  *isEqual = 0;
  // A null profile is simply not equal, not an error.
  if (!other) return S_OK;
  try {
    *isEqual = GetProfile().IsEqualTo(GetCCoMProfileFromIProfile(other)->GetProfile()) ? 1 : 0;
  } catch (const MException&) {
    FLOW_DISMISSED();
    return E_FAIL;
  }
  return S_OK;
}

HRESULT CCoMProfile::AssignFrom(IProfile* other) {
  FLOW_METHOD(CCoMProfile, "AssignFrom");
  if (!other) return E_INVALIDARG;
  try {
    CCoMProfile* source = GetCCoMProfileFromIProfile(other);
    // Assigning an object to itself is skipped. Otherwise the contents are copied, so the two
    // objects stay independent afterwards.
    if (source != this) GetProfile() = source->GetProfile();
  } catch (const MException&) {
    FLOW_DISMISSED();
    return E_FAIL;
  }
  return S_OK;
}

// The pointer is borrowed: no reference is added, so the caller must hold one of its own while
// using it.
HRESULT CCoMProfile::GetPointer(void** object) {
  if (!object) return E_POINTER;
  *object = this;
  return S_OK;
}
