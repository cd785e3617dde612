/*
 * Looks up a numbered string in a module's table and hands it out as UTF-16 or UTF-8. Both entry
 * points check their arguments, share one search that sets the last error, and cut the text to the
 * caller's buffer; only the wide one can also lend a pointer to the stored text.
 */
#include <string>
#include <string_view>

#include "platform/resources/copy_text.h"
#include "platform/resources/module_table.h"
#include "platform/resources/resources.h"
#include "platform/resources/utf.h"
#include "platform/time/last_error.h"
#include "platform/types/winerror.h"

namespace res = platform::resources;

namespace {

// The entry, or null with the last error set (and an empty buffer when there is one).
const platform::ResourceString* Find(res::ModuleTable& module, HINSTANCE instance, UINT id) {
  // The ModuleTable belongs to the caller, so it is still there while the caller uses the entry
  // found in it.
  module = res::TableOfModule(instance);
  if (!module.table) {
    SetLastError(module.error);
    return nullptr;
  }
  const platform::ResourceString* entry = res::FindString(*module.table, id);
  if (!entry) SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
  return entry;
}

}  // namespace

int LoadStringW(HINSTANCE instance, UINT id, LPWSTR buffer, int size) {
  if (!buffer || size < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  res::ModuleTable module;
  const platform::ResourceString* entry = Find(module, instance, id);
  // Here `buffer` is really the address of a pointer. This comes before the test for a missing
  // entry, which would write a character instead of a null pointer.
  if (size == 0) {
    *reinterpret_cast<LPCWSTR*>(buffer) = entry ? entry->text : nullptr;
    return entry ? static_cast<int>(entry->length) : 0;
  }
  if (!entry) {
    buffer[0] = u'\0';
    return 0;
  }
  return static_cast<int>(
      res::CopyCut(std::u16string_view(entry->text, entry->length), buffer, static_cast<std::size_t>(size)));
}

int LoadStringA(HINSTANCE instance, UINT id, LPSTR buffer, int size) {
  if (!buffer || size <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  res::ModuleTable module;
  const platform::ResourceString* entry = Find(module, instance, id);
  if (!entry) {
    buffer[0] = '\0';
    return 0;
  }
  // Converted before cutting because `size` counts bytes here: "é" is one UTF-16 unit but two
  // bytes.
  const std::string text = res::Utf16ToUtf8(std::u16string_view(entry->text, entry->length));
  return static_cast<int>(res::CopyCut(std::string_view(text), buffer, static_cast<std::size_t>(size)));
}
