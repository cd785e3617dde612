// Class information of the API's COM objects. The API's type library is its header, with no
// binary form, so GetClassInfo has no type information to give and answers E_NOTIMPL;
// IProvideClassInfo2 names the object's default source interface.
#pragma once

#include "platform/com/connectionpoint.h"

inline HRESULT GetApiClassInfo(ITypeInfo** typeInfo) {
  if (typeInfo == nullptr) return E_POINTER;
  *typeInfo = nullptr;
  return E_NOTIMPL;
}

class IProvideClassInfoImpl : public IProvideClassInfo {
 public:
  HRESULT GetClassInfo(ITypeInfo** typeInfo) override { return GetApiClassInfo(typeInfo); }
};

template <const IID* kSourceIid>
class IProvideClassInfo2Impl : public IProvideClassInfo2 {
 public:
  HRESULT GetClassInfo(ITypeInfo** typeInfo) override { return GetApiClassInfo(typeInfo); }
  // E_POINTER for a null guid; E_INVALIDARG for a kind other than the default source.
  HRESULT GetGUID(DWORD guidKind, GUID* guid) override {
    if (guid == nullptr) return E_POINTER;
    if (guidKind != GUIDKIND_DEFAULT_SOURCE_DISP_IID) {
      *guid = GUID{};
      return E_INVALIDARG;
    }
    *guid = *kSourceIid;
    return S_OK;
  }
};
