// Image lists: the handles of their images, in order.
#include <vector>

#include "platform/ui/commctrl.h"

// An image's index is its position in `images`. No function here deletes a bitmap or icon, so the
// handles outlive their removal and the list itself.
struct ImageList {
  int cx, cy;
  UINT flags;
  std::vector<platform::ui::ImageListEntry> images;
};

HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int initial, int) {
  if (cx <= 0 || cy <= 0) return nullptr;
  auto* list = new ImageList{cx, cy, flags, {}};
  // `initial` only reserves room; the list starts with no images.
  list->images.reserve(static_cast<std::size_t>(initial > 0 ? initial : 0));
  return list;
}

BOOL ImageList_Destroy(HIMAGELIST list) {
  if (!list) return FALSE;
  delete list;
  return TRUE;
}

int ImageList_Add(HIMAGELIST list, HBITMAP image, HBITMAP mask) {
  if (!list || !image) return -1;
  list->images.push_back({image, mask, 0, false, nullptr});
  return static_cast<int>(list->images.size()) - 1;
}

int ImageList_AddMasked(HIMAGELIST list, HBITMAP image, COLORREF mask) {
  if (!list || !image) return -1;
  // The mask colour is stored with its flag set, and no mask bitmap is made from it here.
  list->images.push_back({image, nullptr, mask, true, nullptr});
  return static_cast<int>(list->images.size()) - 1;
}

int ImageList_ReplaceIcon(HIMAGELIST list, int index, HICON icon) {
  // -1 is allowed because it means append; other indices must name an existing image.
  if (!list || index < -1 || index >= static_cast<int>(list->images.size())) return -1;
  const platform::ui::ImageListEntry entry{nullptr, nullptr, 0, false, icon};
  if (index == -1) {
    list->images.push_back(entry);
    return static_cast<int>(list->images.size()) - 1;
  }
  list->images[static_cast<std::size_t>(index)] = entry;
  return index;
}

BOOL ImageList_Remove(HIMAGELIST list, int index) {
  if (!list || index < -1 || index >= static_cast<int>(list->images.size())) return FALSE;
  if (index == -1) {
    list->images.clear();
  } else {
    // Later images move down by one, so indices held by callers change: after removing 1, the
    // former 2 is 1.
    list->images.erase(list->images.begin() + index);
  }
  return TRUE;
}

int ImageList_GetImageCount(HIMAGELIST list) { return list ? static_cast<int>(list->images.size()) : 0; }

BOOL ImageList_SetImageCount(HIMAGELIST list, UINT count) {
  if (!list) return FALSE;
  // Growing adds empty entries, which ImageList_ReplaceIcon can fill by index; shrinking drops the
  // last ones.
  list->images.resize(count);
  return TRUE;
}

BOOL ImageList_GetIconSize(HIMAGELIST list, int* cx, int* cy) {
  if (!list || !cx || !cy) return FALSE;
  *cx = list->cx;
  *cy = list->cy;
  return TRUE;
}

namespace platform::ui {

// Fills `entry` with a copy, which later changes to the list do not affect. On failure `entry` is
// left untouched.
bool GetImageListEntry(HIMAGELIST list, int index, ImageListEntry& entry) {
  if (!list || index < 0 || index >= static_cast<int>(list->images.size())) return false;
  entry = list->images[static_cast<std::size_t>(index)];
  return true;
}

}  // namespace platform::ui
