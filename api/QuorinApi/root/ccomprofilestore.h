// CCoMProfileStore: the COM object through which a client reaches the profile store (made by
// GetProfileStore, bound to the persistence path of that moment).
#pragma once

#include <memory>

#include "api/QuorinApi/root/mprofilestore.h"
#include "api/interfaces/quorinapi.h"
#include "platform/com/comobject.h"

class CCoMProfileStore : public CComObjectRootEx<CComMultiThreadModel>, public IProfileStore {
 public:
  BEGIN_COM_MAP(CCoMProfileStore)
    COM_INTERFACE_ENTRY(IProfileStore)
  END_COM_MAP()

  HRESULT NewProfile(BSTR profileName, GUID* localiser, GUID* scanner,
                     IQuorinApiError** error) override;
  HRESULT DeleteProfile(BSTR profileName, IQuorinApiError** error) override;
  HRESULT RenameProfile(BSTR oldProfileName, BSTR newProfileName,
                        IQuorinApiError** error) override;
  HRESULT GetProfileList(BSTR* profiles, IQuorinApiError** error) override;
  HRESULT LoadProfile(BSTR profileName, IProfile** profile, IQuorinApiError** error) override;
  HRESULT SaveProfile(BSTR profileName, IProfile* profile, IQuorinApiError** error) override;

  void AttachProfileStore(std::unique_ptr<MProfileStore> store);
  // The attached store; CCoMProfileStore.GetProfileStore:NotInitialised without one.
  MProfileStore& GetProfileStore();

 private:
  std::unique_ptr<MProfileStore> m_store;
};
