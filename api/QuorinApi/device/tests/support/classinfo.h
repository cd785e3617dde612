// What a COM object's class information names, as a control's host reads it: the coclass, its
// default interface and its default source interface (all zero where it names none).
#pragma once

#include <gtest/gtest.h>

#include "platform/com/comptr.h"
#include "platform/com/connectionpoint.h"
#include "platform/oleaut/typeinfo.h"

namespace devicetest {

struct ClassIdentities {
  GUID coclass{};
  GUID defaultInterface{};
  GUID defaultSource{};
};

inline GUID TypeGuid(ITypeInfo* info, TYPEKIND kind) {
  TYPEATTR* attr = nullptr;
  if (info->GetTypeAttr(&attr) != S_OK) return GUID{};
  EXPECT_EQ(attr->typekind, kind);
  const GUID guid = attr->guid;
  info->ReleaseTypeAttr(attr);
  return guid;
}

// The identities of object's class information (its IProvideClassInfo).
inline ClassIdentities ReadClassInfo(IUnknown* object) {
  ClassIdentities read;
  CComPtr<IProvideClassInfo> provider;
  EXPECT_EQ(object->QueryInterface(IID_IProvideClassInfo, reinterpret_cast<void**>(&provider.p)),
            S_OK);
  if (!provider) return read;
  EXPECT_EQ(provider->GetClassInfo(nullptr), E_POINTER);
  CComPtr<ITypeInfo> coclass;
  EXPECT_EQ(provider->GetClassInfo(&coclass.p), S_OK);
  if (!coclass) return read;
  read.coclass = TypeGuid(coclass, TKIND_COCLASS);
  TYPEATTR* attr = nullptr;
  EXPECT_EQ(coclass->GetTypeAttr(&attr), S_OK);
  const WORD implemented = attr ? attr->cImplTypes : 0;
  if (attr) coclass->ReleaseTypeAttr(attr);
  for (UINT i = 0; i < implemented; ++i) {
    INT flags = 0;
    HREFTYPE ref = 0;
    CComPtr<ITypeInfo> type;
    EXPECT_EQ(coclass->GetImplTypeFlags(i, &flags), S_OK);
    EXPECT_EQ(coclass->GetRefTypeOfImplType(i, &ref), S_OK);
    EXPECT_EQ(coclass->GetRefTypeInfo(ref, &type.p), S_OK);
    if (!type || !(flags & IMPLTYPEFLAG_FDEFAULT)) continue;
    if (flags & IMPLTYPEFLAG_FSOURCE) {
      read.defaultSource = TypeGuid(type, TKIND_DISPATCH);
    } else {
      read.defaultInterface = TypeGuid(type, TKIND_INTERFACE);
    }
  }
  return read;
}

// Compares field by field, naming the field that differs.
inline void ExpectClassInfo(IUnknown* object, const GUID& coclass, const GUID& defaultInterface,
                            const GUID& defaultSource = GUID{}) {
  const ClassIdentities read = ReadClassInfo(object);
  EXPECT_TRUE(read.coclass == coclass) << "coclass";
  EXPECT_TRUE(read.defaultInterface == defaultInterface) << "default interface";
  EXPECT_TRUE(read.defaultSource == defaultSource) << "default source interface";
}

}  // namespace devicetest
