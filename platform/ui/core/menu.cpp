/*
 * Gives each window a system menu, made with the standard items on first request, and lets callers
 * append to it and read it back. The handle is a direct pointer to the menu object, which stays in
 * one process-wide table. One mutex guards that table and the items of every menu, so each
 * function takes it before touching either. The narrow-text functions convert to or from the
 * UTF-16 text that is stored.
 */
#include "platform/ui/menu.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/resources/copy_text.h"
#include "platform/ui/core/manager.h"

struct HMENU__ {
  struct Item {
    UINT flags;
    UINT_PTR id;
    std::u16string text;
  };
  std::vector<Item> items;
};

namespace {

// The system menus by window; a menu lives as long as the process (windows are few).
struct Menus {
  std::mutex mutex;
  std::map<HWND, std::unique_ptr<HMENU__>> byWindow;
};

Menus& TheMenus() {
  static auto* const menus = new Menus;  // outlives every static destructor
  return *menus;
}

void Standard(HMENU__& menu) {
  // The assignment replaces the whole list, so items appended earlier are lost.
  menu.items = {{MF_STRING, SC_RESTORE, u"&Restore"},   {MF_STRING, 0xF010, u"&Move"},
                {MF_STRING, SC_SIZE, u"&Size"},         {MF_STRING, SC_MINIMIZE, u"Mi&nimize"},
                {MF_STRING, SC_MAXIMIZE, u"Ma&ximize"}, {MF_SEPARATOR, 0, u""},
                {MF_STRING, SC_CLOSE, u"&Close\tAlt+F4"}};
}

const HMENU__::Item* ItemOf(HMENU menu, UINT item, UINT flags) {
  // By position, separators count: in the standard menu 5 is the separator and 6 is Close. By id
  // they are skipped, since their id of 0 would match a search for 0. The returned pointer is good
  // only while the mutex is held.
  if (flags & MF_BYPOSITION) return item < menu->items.size() ? &menu->items[item] : nullptr;
  for (const auto& i : menu->items) {
    if (!(i.flags & MF_SEPARATOR) && i.id == item) return &i;
  }
  return nullptr;
}

}  // namespace

HMENU GetSystemMenu(HWND hwnd, BOOL revert) {
  if (!IsWindow(hwnd)) return nullptr;
  std::lock_guard lock(TheMenus().mutex);
  // The map holds pointers, so a handle given out earlier stays valid as other windows are added.
  auto& menu = TheMenus().byWindow[hwnd];
  if (!menu) {
    menu = std::make_unique<HMENU__>();
    Standard(*menu);
  }
  if (revert) {
    // The same object is refilled, so existing handles remain usable, but the caller gets null.
    Standard(*menu);
    return nullptr;
  }
  return menu.get();
}

BOOL AppendMenuW(HMENU menu, UINT flags, UINT_PTR id, LPCWSTR text) {
  if (!menu) return FALSE;
  std::lock_guard lock(TheMenus().mutex);
  // A separator is stored with id 0 and no text, whatever the caller passed.
  menu->items.push_back({flags, (flags & MF_SEPARATOR) ? 0 : id, (flags & MF_SEPARATOR) || !text ? u"" : text});
  return TRUE;
}

BOOL AppendMenuA(HMENU menu, UINT flags, UINT_PTR id, LPCSTR text) {
  const std::u16string wide = platform::ui::Widen((flags & MF_SEPARATOR) ? "" : text);
  // `wide` only has to last for this call, because the item keeps its own copy of the text.
  return AppendMenuW(menu, flags, id, wide.c_str());
}

int GetMenuItemCount(HMENU menu) {
  if (!menu) return -1;
  std::lock_guard lock(TheMenus().mutex);
  return static_cast<int>(menu->items.size());
}

UINT GetMenuItemID(HMENU menu, int position) {
  if (!menu) return static_cast<UINT>(-1);
  std::lock_guard lock(TheMenus().mutex);
  // The error value is the largest UINT; a separator returns 0.
  if (position < 0 || position >= static_cast<int>(menu->items.size())) return static_cast<UINT>(-1);
  return static_cast<UINT>(menu->items[static_cast<std::size_t>(position)].id);
}

int GetMenuStringW(HMENU menu, UINT item, LPWSTR text, int size, UINT flags) {
  if (!menu) return 0;
  std::lock_guard lock(TheMenus().mutex);
  const auto* i = ItemOf(menu, item, flags);
  if (!i) return 0;
  // Without a buffer the result is the text's length, so a caller can measure first.
  if (!text || size <= 0) return static_cast<int>(i->text.size());
  return static_cast<int>(platform::resources::CopyCut(std::u16string_view(i->text), text, static_cast<std::size_t>(size)));
}

int GetMenuStringA(HMENU menu, UINT item, LPSTR text, int size, UINT flags) {
  if (!menu) return 0;
  std::string narrow;
  {
    std::lock_guard lock(TheMenus().mutex);
    const auto* i = ItemOf(menu, item, flags);
    if (!i) return 0;
    // Converted under the mutex and copied out after its release. Lengths here count UTF-8 bytes,
    // so they can exceed those of the wide form.
    narrow = platform::ui::Narrow(i->text);
  }
  if (!text || size <= 0) return static_cast<int>(narrow.size());
  return static_cast<int>(platform::resources::CopyCut(std::string_view(narrow), text, static_cast<std::size_t>(size)));
}
