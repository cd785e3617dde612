// Purpose: a coclass's type information names its default interface and its default source
// interface as a host reads them, and refuses what it does not hold.
#include "platform/oleaut/typeinfo.h"

#include <gtest/gtest.h>

#include "platform/types/hresult.h"

namespace {

// Checks the type information that CreateCoClassTypeInfo builds from a class GUID, a default
// interface GUID and an optional source GUID. Read copies the attributes out of one ITypeInfo;
// Implemented goes from an index to a reference handle to a second ITypeInfo and passes that to
// Read as well. Both release what they obtain, so each test can check that its own releases bring
// the coclass count to zero.
constexpr GUID kClass = {0x11111111, 0x2222, 0x3333, {4, 4, 4, 4, 4, 4, 4, 4}};
constexpr GUID kDefault = {0x55555555, 0x6666, 0x7777, {8, 8, 8, 8, 8, 8, 8, 8}};
constexpr GUID kSource = {0x99999999, 0xAAAA, 0xBBBB, {0xC, 0xC, 0xC, 0xC, 0xC, 0xC, 0xC, 0xC}};

struct Attributes {
  GUID guid;
  TYPEKIND kind;
  WORD implemented;
};

Attributes Read(ITypeInfo* info) {
  TYPEATTR* attr = nullptr;
  EXPECT_EQ(info->GetTypeAttr(&attr), S_OK);
  // Copies the fields before ReleaseTypeAttr, since attr may not be used once it is handed back.
  const Attributes read{attr->guid, attr->typekind, attr->cImplTypes};
  info->ReleaseTypeAttr(attr);
  return read;
}

// The implemented type at index: its flags and its attributes.
std::pair<INT, Attributes> Implemented(ITypeInfo* coclass, UINT index) {
  INT flags = -1;
  EXPECT_EQ(coclass->GetImplTypeFlags(index, &flags), S_OK);
  HREFTYPE ref = 0;
  EXPECT_EQ(coclass->GetRefTypeOfImplType(index, &ref), S_OK);
  ITypeInfo* info = nullptr;
  EXPECT_EQ(coclass->GetRefTypeInfo(ref, &info), S_OK);
  const Attributes read = Read(info);
  info->Release();
  return {flags, read};
}

TEST(CoClassTypeInfo, NamesTheDefaultInterfaceThenTheDefaultSource) {
  ITypeInfo* coclass = nullptr;
  ASSERT_EQ(CreateCoClassTypeInfo(kClass, kDefault, &kSource, &coclass), S_OK);
  const Attributes attr = Read(coclass);
  EXPECT_TRUE(attr.guid == kClass);
  EXPECT_EQ(attr.kind, TKIND_COCLASS);
  ASSERT_EQ(attr.implemented, 2);
  const auto [defaultFlags, defaultAttr] = Implemented(coclass, 0);
  EXPECT_EQ(defaultFlags, IMPLTYPEFLAG_FDEFAULT);
  EXPECT_TRUE(defaultAttr.guid == kDefault);
  EXPECT_EQ(defaultAttr.kind, TKIND_INTERFACE);
  const auto [sourceFlags, sourceAttr] = Implemented(coclass, 1);
  EXPECT_EQ(sourceFlags, IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE);
  EXPECT_TRUE(sourceAttr.guid == kSource);
  EXPECT_EQ(sourceAttr.kind, TKIND_DISPATCH);
  EXPECT_EQ(sourceAttr.implemented, 0);
  // Implemented has already released both interface infos, so this drops the last reference.
  EXPECT_EQ(coclass->Release(), 0u);
}

TEST(CoClassTypeInfo, WithoutASourceOnlyTheDefaultInterfaceAndRefusalsOutsideIt) {
  ITypeInfo* coclass = nullptr;
  ASSERT_EQ(CreateCoClassTypeInfo(kClass, kDefault, nullptr, &coclass), S_OK);
  EXPECT_EQ(Read(coclass).implemented, 1);
  INT flags = 0;
  HREFTYPE ref = 0;
  // A non-null start value makes the later null check meaningful: GetRefTypeInfo must clear the
  // pointer when it fails.
  ITypeInfo* info = reinterpret_cast<ITypeInfo*>(1);
  // With no source, index 0 is the only entry, so 1 is the first index past the end.
  EXPECT_EQ(coclass->GetImplTypeFlags(1, &flags), TYPE_E_ELEMENTNOTFOUND);
  EXPECT_EQ(coclass->GetRefTypeOfImplType(1, &ref), TYPE_E_ELEMENTNOTFOUND);
  EXPECT_EQ(coclass->GetRefTypeInfo(7, &info), TYPE_E_ELEMENTNOTFOUND);
  EXPECT_EQ(info, nullptr);
  EXPECT_EQ(coclass->GetTypeAttr(nullptr), E_INVALIDARG);
  EXPECT_EQ(coclass->GetImplTypeFlags(0, nullptr), E_INVALIDARG);
  void* unknown = nullptr;
  // Success adds a second reference, so the two releases below return 1 and then 0.
  EXPECT_EQ(coclass->QueryInterface(IID_ITypeInfo, &unknown), S_OK);
  EXPECT_EQ(coclass->Release(), 1u);
  EXPECT_EQ(coclass->Release(), 0u);
  EXPECT_EQ(CreateCoClassTypeInfo(kClass, kDefault, nullptr, nullptr), E_INVALIDARG);
}

}  // namespace
