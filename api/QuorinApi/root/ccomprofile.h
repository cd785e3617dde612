// CCoMProfile: the COM object that carries a profile across interfaces as IProfile (made only
// by the API). IGetPointer hands the object itself to API code, which accepts it only when it
// is one of the API's live profiles.
#pragma once

#include <memory>

#include "api/QuorinApi/pipeline/igetpointer.h"
#include "api/QuorinApi/root/mprofile.h"
#include "api/interfaces/quorinapi.h"
#include "platform/com/comobject.h"
#include "platform/com/comptr.h"

class CCoMProfile : public CComObjectRootEx<CComMultiThreadModel>,
                    public IProfile,
                    public IGetPointer {
 public:
  BEGIN_COM_MAP(CCoMProfile)
    COM_INTERFACE_ENTRY(IProfile)
    COM_INTERFACE_ENTRY(IGetPointer)
  END_COM_MAP()

  CCoMProfile();
  ~CCoMProfile();

  HRESULT GetProfileObjectCLSID(ProfileObject obj, GUID* value, IQuorinApiError** error) override;
  HRESULT GetXmlInfo(ProfileSettingsType type, BSTR* value, IQuorinApiError** error) override;
  HRESULT SetXmlInfo(ProfileSettingsType type, BSTR valueNew, IQuorinApiError** error) override;
  HRESULT Clone(IProfile** clone, IQuorinApiError** error) override;
  HRESULT IsEqualTo(IProfile* other, LONG* isEqual) override;
  HRESULT AssignFrom(IProfile* other) override;
  HRESULT GetPointer(void** object) override;

  // The profile behind profile; CCoMProfile.GetCCoMProfileFromIProfile:QueryGetPointer or
  // :GetPointer for one the API did not make.
  static CCoMProfile* GetCCoMProfileFromIProfile(IProfile* profile);
  // A new profile object holding a copy of profile, with one reference.
  static CComPtr<IProfile> Create(const MProfile& profile);

  // The owned profile, made empty on first use.
  MProfile& GetProfile();
  void AttachProfile(std::unique_ptr<MProfile> profile);

 private:
  std::unique_ptr<MProfile> m_profile;
};
