/*
 * Exposes an MProfileStore through COM. The interface methods clear error, refuse null arguments
 * with E_INVALIDARG, convert names from BSTR and pass the call on to the store; an MException from
 * it is logged and returned as an error object with E_FAIL. AttachProfileStore has to come first,
 * since GetProfileStore throws NotInitialised without a store.
 */
#include "api/QuorinApi/root/ccomprofilestore.h"

#include "api/QuorinApi/root/apilog.h"
#include "api/QuorinApi/root/ccomprofile.h"
#include "framework/core/tracing.h"

FLOW_CLASS(CCoMProfileStore);

namespace {

const TCHAR kProfileStoreLogFile[] = _T(".\\CoMProfileStore");

}  // namespace

// Takes ownership. Attaching null drops the current store, after which GetProfileStore throws
// again.
void CCoMProfileStore::AttachProfileStore(std::unique_ptr<MProfileStore> store) {
  if (store.get() != m_store.get()) m_store = std::move(store);
}

MProfileStore& CCoMProfileStore::GetProfileStore() {
  FLOW_METHOD(CCoMProfileStore, "GetProfileStore");
  if (!m_store) FLOW_THROW_ERROR("NotInitialised");
  return *m_store;
}

HRESULT CCoMProfileStore::NewProfile(BSTR profileName, GUID* localiser, GUID* scanner,
                                     IQuorinApiError** error) {
  if (error) *error = nullptr;
  // COM convention lets a null BSTR stand for an empty string, but here it is refused, before the
  // GUID pointers are dereferenced.
  if (!profileName || !localiser || !scanner) return E_INVALIDARG;
  try {
    GetProfileStore().NewProfile(MString::FromBSTR(profileName), *localiser, *scanner);
  } catch (const MException& chain) {
    return ReturnApiError(kProfileStoreLogFile, chain, error);
  }
  return S_OK;
}

HRESULT CCoMProfileStore::DeleteProfile(BSTR profileName, IQuorinApiError** error) {
  if (error) *error = nullptr;
  if (!profileName) return E_INVALIDARG;
  try {
    GetProfileStore().DeleteProfile(MString::FromBSTR(profileName));
  } catch (const MException& chain) {
    return ReturnApiError(kProfileStoreLogFile, chain, error);
  }
  return S_OK;
}

HRESULT CCoMProfileStore::RenameProfile(BSTR oldProfileName, BSTR newProfileName,
                                        IQuorinApiError** error) {
  if (error) *error = nullptr;
  if (!oldProfileName || !newProfileName) return E_INVALIDARG;
  try {
    GetProfileStore().RenameProfile(MString::FromBSTR(oldProfileName),
                                    MString::FromBSTR(newProfileName));
  } catch (const MException& chain) {
    return ReturnApiError(kProfileStoreLogFile, chain, error);
  }
  return S_OK;
}

HRESULT CCoMProfileStore::GetProfileList(BSTR* profiles, IQuorinApiError** error) {
  if (error) *error = nullptr;
  if (!profiles) return E_INVALIDARG;
  *profiles = nullptr;
  // Unlike GetXmlInfo in CCoMProfile, an empty list is returned as an allocated empty string, not
  // as null. A null at the end therefore means that the allocation failed.
  MString list;
  try {
    list = GetProfileStore().GetProfileList();
  } catch (const MException& chain) {
    return ReturnApiError(kProfileStoreLogFile, chain, error);
  }
  *profiles = list.IsEmpty() ? SysAllocString(u"") : list.AllocSysString();
  return *profiles ? S_OK : E_OUTOFMEMORY;
}

HRESULT CCoMProfileStore::LoadProfile(BSTR profileName, IProfile** profile,
                                      IQuorinApiError** error) {
  if (error) *error = nullptr;
  if (!profileName || !profile) return E_INVALIDARG;
  *profile = nullptr;
  try {
    // Loading goes into a local profile first, so the COM object is made only after the store has
    // succeeded. On failure the caller's pointer stays null.
    MProfile loaded;
    GetProfileStore().LoadProfile(MString::FromBSTR(profileName), loaded);
    *profile = CCoMProfile::Create(loaded).Detach();
  } catch (const MException& chain) {
    return ReturnApiError(kProfileStoreLogFile, chain, error);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

HRESULT CCoMProfileStore::SaveProfile(BSTR profileName, IProfile* profile,
                                      IQuorinApiError** error) {
  if (error) *error = nullptr;
  if (!profileName || !profile) return E_INVALIDARG;
  CCoMProfile* native = nullptr;
  // This lookup has its own try block because a profile the API did not make is the caller's
  // mistake: it gives E_INVALIDARG with no log record or error object, while failures of the store
  // below are reported in full.
  try {
    native = CCoMProfile::GetCCoMProfileFromIProfile(profile);
  } catch (const MException&) {
    return E_INVALIDARG;
  }
  try {
    // GetProfile makes an empty profile on first use, so an object that was never filled is passed
    // to the store as an empty one.
    GetProfileStore().SaveProfile(MString::FromBSTR(profileName), native->GetProfile());
  } catch (const MException& chain) {
    return ReturnApiError(kProfileStoreLogFile, chain, error);
  }
  return S_OK;
}
