/*
 * Answers resource lookups from a module's table of data entries. FindResourceW and FindResourceA
 * reduce name and type to numbers or a UTF-16 type name and pass them to one shared search. The
 * handle it returns is simply the address of the table entry, so LoadResource and SizeofResource
 * read the bytes and size straight from it without searching again or using their module argument.
 */
#include "platform/resources/find_resource.h"

#include <string>

#include "platform/resources/module_table.h"
#include "platform/resources/utf.h"
#include "platform/time/last_error.h"
#include "platform/types/winerror.h"

namespace res = platform::resources;

namespace {

const platform::ResourceData* Data(HRSRC resource) {
  return reinterpret_cast<const platform::ResourceData*>(resource);
}

HRSRC Find(HMODULE module, ULONG_PTR name, ULONG_PTR typeId, std::u16string_view typeName) {
  // Number turns a text name into 0, so text names and a numeric 0 both end here before the module
  // is looked up.
  if (name == 0 || name > 0xFFFF) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  const res::ModuleTable found = res::TableOfModule(module);
  if (!found.table) {
    SetLastError(found.error);
    return nullptr;
  }
  const platform::ResourceData* data =
      res::FindData(*found.table, static_cast<UINT>(typeId), typeName, static_cast<UINT>(name));
  if (data) {
    SetLastError(ERROR_SUCCESS);
    return reinterpret_cast<HRSRC>(const_cast<platform::ResourceData*>(data));
  }
  // The lookup failed; find out which half was unknown by trying the wanted type with the id of
  // each entry. If the module holds only type 2 with id 10, asking for type 2, id 11 reports the
  // name as missing, while type 5, id 11 reports the type.
  bool typeKnown = false;
  for (UINT k = 0; k < found.table->dataCount && !typeKnown; ++k) {
    typeKnown = res::FindData(*found.table, static_cast<UINT>(typeId), typeName,
                              found.table->data[k].id) != nullptr;
  }
  SetLastError(typeKnown ? ERROR_RESOURCE_NAME_NOT_FOUND : ERROR_RESOURCE_TYPE_NOT_FOUND);
  return nullptr;
}

template <class Char>
ULONG_PTR Number(const Char* p) {
  return IS_INTRESOURCE(p) ? reinterpret_cast<ULONG_PTR>(p) : 0;
}

}  // namespace

HRSRC FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type) {
  if (!type) {
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return nullptr;
  }
  return Find(module, Number(name), Number(type), IS_INTRESOURCE(type) ? u"" : std::u16string_view(type));
}

HRSRC FindResourceA(HMODULE module, LPCSTR name, LPCSTR type) {
  if (!type) {
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return nullptr;
  }
  const std::u16string typeName = IS_INTRESOURCE(type) ? u"" : res::Utf8ToUtf16(type).value_or(u"");
  return Find(module, Number(name), Number(type), typeName);
}

HGLOBAL LoadResource(HMODULE, HRSRC resource) {
  if (!resource) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return reinterpret_cast<HGLOBAL>(const_cast<unsigned char*>(Data(resource)->bytes));
}

LPVOID LockResource(HGLOBAL data) { return data; }

DWORD SizeofResource(HMODULE, HRSRC resource) {
  if (!resource) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  return Data(resource)->size;
}

BOOL FreeResource(HGLOBAL) { return FALSE; }
