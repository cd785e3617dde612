// A profile of documents by settings type, whose localiser and scanner classes are the ones
// given.
#pragma once

#include <map>

#include "api/interfaces/quorinapi.h"
#include "framework/core/mstring.h"
#include "platform/com/comobject.h"

namespace ctrls_test {

// The two class ids are reference template parameters, so each pair of ids makes a distinct class,
// and the casts from IProfile below hold only between profiles of the same pair.
template <const CLSID& localiser, const CLSID& scanner>
class CDocumentProfile : public CComObjectRootEx<CComMultiThreadModel>, public IProfile {
 public:
  BEGIN_COM_MAP(CDocumentProfile)
    COM_INTERFACE_ENTRY(IProfile)
  END_COM_MAP()
  HRESULT GetProfileObjectCLSID(ProfileObject object, GUID* clsid, IQuorinApiError**) override {
    *clsid = object == LocaliserClass ? localiser : scanner;
    return S_OK;
  }
  // A type with no document yet gets a default-constructed entry on this read.
  HRESULT GetXmlInfo(ProfileSettingsType type, BSTR* value, IQuorinApiError**) override {
    *value = documents[type].AllocSysString();
    return S_OK;
  }
  HRESULT SetXmlInfo(ProfileSettingsType type, BSTR value, IQuorinApiError**) override {
    documents[type] = MString::FromBSTR(value);
    return S_OK;
  }
  // CreateInstance leaves the reference count at zero, so the QueryInterface at the end takes the
  // first reference, which belongs to the caller.
  HRESULT Clone(IProfile** clone, IQuorinApiError**) override {
    CComObject<CDocumentProfile>* made = nullptr;
    CComObject<CDocumentProfile>::CreateInstance(&made);
    made->documents = documents;
    return made->QueryInterface(IID_IProfile, reinterpret_cast<void**>(clone));
  }
  // The cast is unchecked: other must be non-null and made from this same template instance.
  HRESULT IsEqualTo(IProfile* other, LONG* equal) override {
    *equal = static_cast<CDocumentProfile*>(other)->documents == documents ? 1 : 0;
    return S_OK;
  }
  HRESULT AssignFrom(IProfile* other) override {
    documents = static_cast<CDocumentProfile*>(other)->documents;
    return S_OK;
  }
  // Keyed by the numeric value of the settings type.
  std::map<LONG, MString> documents;
};

}  // namespace ctrls_test
