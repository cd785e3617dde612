// Records by description: IRecordInfo, found from a registered type library, and safe arrays
// of records.
//
// A type library registration (HKEY_CLASSES_ROOT) names its records beside its language keys:
//   TypeLib\{libid}\major.minor              the library's name (major, minor in hex)
//   TypeLib\{libid}\major.minor\<lcid>       one per language, "0" for any (in hex)
//   TypeLib\{libid}\major.minor\Record\{guid}  the record's name; "Size" (REG_DWORD) its bytes
// The records so described are plain: their fields own nothing, so a record is initialised by
// zeroing, copied byte for byte and cleared by doing nothing.
#pragma once

#include "platform/com/unknown.h"
#include "platform/oleaut/safearray.h"

struct IRecordInfo : IUnknown {
  // Zeroes a record; E_INVALIDARG for null.
  virtual HRESULT RecordInit(PVOID pvNew) = 0;
  // Frees what the record's fields own; E_INVALIDARG for null.
  virtual HRESULT RecordClear(PVOID pvExisting) = 0;
  // Copies pvExisting into pvNew; E_INVALIDARG for a null pointer.
  virtual HRESULT RecordCopy(PVOID pvExisting, PVOID pvNew) = 0;
  virtual HRESULT GetGuid(GUID* pguid) = 0;
  virtual HRESULT GetSize(ULONG* pcbSize) = 0;

 protected:
  ~IRecordInfo() = default;
};
QUORIN_DEFINE_IID(IRecordInfo, 0x0000002F, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                  0x46);

// The description of record rGuidTypeInfo in the type library rGuidTypeLib of that version,
// registered for lcid, its primary language or language 0. TYPE_E_LIBNOTREGISTERED when no
// such library is registered, TYPE_E_ELEMENTNOTFOUND when it describes no such record,
// REGDB_E_READREGDB when the record's size is missing or 0, E_INVALIDARG for a null out pointer.
HRESULT GetRecordInfoFromGuids(REFGUID rGuidTypeLib, ULONG uVerMajor, ULONG uVerMinor, LCID lcid,
                               REFGUID rGuidTypeInfo, IRecordInfo** ppRecInfo);

// SafeArrayCreateEx and SafeArrayCreateVectorEx with VT_RECORD take the IRecordInfo* as pvExtra
// (null: no array) and keep a reference to it; elements are records of its size, started
// zeroed, copied and cleared through it.
SAFEARRAY* SafeArrayCreateVectorEx(VARTYPE vt, LONG lLbound, ULONG cElements, PVOID pvExtra);
// The record description of a VT_RECORD array, with a reference added; E_INVALIDARG for any
// other array or a null pointer.
HRESULT SafeArrayGetRecordInfo(SAFEARRAY* psa, IRecordInfo** prinfo);
