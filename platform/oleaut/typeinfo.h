// Type information of a coclass: the part of ITypeInfo through which a host finds a class's
// default interface and its default source interface (the type's attributes, its implemented
// types with their flags and their own type information). There are no type libraries here:
// CreateCoClassTypeInfo makes the information from the identities, and nothing else of a
// type's description (functions, variables, names, documentation) is kept.
#pragma once

#include "platform/oleaut/dispatch.h"

enum TYPEKIND : int {
  TKIND_ENUM = 0,
  TKIND_RECORD = 1,
  TKIND_MODULE = 2,
  TKIND_INTERFACE = 3,
  TKIND_DISPATCH = 4,
  TKIND_COCLASS = 5,
  TKIND_ALIAS = 6,
  TKIND_UNION = 7,
  TKIND_MAX = 8,
};

using HREFTYPE = DWORD;

constexpr INT IMPLTYPEFLAG_FDEFAULT = 0x1;
constexpr INT IMPLTYPEFLAG_FSOURCE = 0x2;
constexpr INT IMPLTYPEFLAG_FRESTRICTED = 0x4;
constexpr INT IMPLTYPEFLAG_FDEFAULTVTABLE = 0x8;

struct TYPEATTR {
  GUID guid;
  LCID lcid;
  DWORD dwReserved;
  MEMBERID memidConstructor;
  MEMBERID memidDestructor;
  LPOLESTR lpstrSchema;
  ULONG cbSizeInstance;
  TYPEKIND typekind;
  WORD cFuncs;
  WORD cVars;
  WORD cImplTypes;
  WORD cbSizeVft;
  WORD cbAlignment;
  WORD wTypeFlags;
  WORD wMajorVerNum;
  WORD wMinorVerNum;
};

struct ITypeInfo : IUnknown {
  // A copy the caller hands back to ReleaseTypeAttr; E_INVALIDARG for null.
  virtual HRESULT GetTypeAttr(TYPEATTR** typeAttr) = 0;
  // TYPE_E_ELEMENTNOTFOUND for an index beyond cImplTypes, E_INVALIDARG for a null out pointer.
  virtual HRESULT GetRefTypeOfImplType(UINT index, HREFTYPE* refType) = 0;
  virtual HRESULT GetImplTypeFlags(UINT index, INT* implTypeFlags) = 0;
  // The implemented type's information, with a reference added; TYPE_E_ELEMENTNOTFOUND for a
  // handle this type did not give.
  virtual HRESULT GetRefTypeInfo(HREFTYPE refType, ITypeInfo** typeInfo) = 0;
  virtual void ReleaseTypeAttr(TYPEATTR* typeAttr) = 0;

 protected:
  ~ITypeInfo() = default;
};
QUORIN_DEFINE_IID(ITypeInfo, 0x00020401, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                  0x46);

// The type information of the coclass clsid (TKIND_COCLASS) whose default interface
// (TKIND_INTERFACE, flags IMPLTYPEFLAG_FDEFAULT) is defaultInterface and, when defaultSource is
// not null, whose default source interface (TKIND_DISPATCH, flags IMPLTYPEFLAG_FDEFAULT |
// IMPLTYPEFLAG_FSOURCE) is defaultSource, in that order. E_INVALIDARG for a null out pointer,
// E_OUTOFMEMORY when it cannot be made.
HRESULT CreateCoClassTypeInfo(REFCLSID clsid, REFIID defaultInterface, const IID* defaultSource,
                              ITypeInfo** typeInfo);
