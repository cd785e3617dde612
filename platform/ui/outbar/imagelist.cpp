// Image lists.
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "platform/ui/gdi/objects.h"
#include "platform/ui/gdi/raster.h"
#include "platform/ui/outbar.h"

namespace {

// Keeps image lists as C++ objects behind HIMAGELIST handles. A handle is the object's address,
// and a mutex-guarded set of live lists decides whether it is valid before it is used. Icons are
// scaled to the list's size when they are added, so drawing just blends stored pixels onto the
// target.
struct ImageList {
  int cx, cy;
  std::vector<platform::gdi::Surface> pictures;  // straight alpha, cx x cy
};

struct Lists {
  std::mutex lock;
  std::set<ImageList*> live;
};

// Allocated once and never deleted, so the set is still there while static objects are destroyed
// at exit.
Lists& All() {
  static Lists* lists = new Lists;
  return *lists;
}

ImageList* Find(HIMAGELIST handle) {
  auto* list = reinterpret_cast<ImageList*>(handle);
  Lists& all = All();
  std::lock_guard guard(all.lock);
  return all.live.count(list) ? list : nullptr;
}

}  // namespace

HIMAGELIST ImageList_Create(int cx, int cy, UINT, int, int) {
  if (cx <= 0 || cy <= 0 || cx > 1024 || cy > 1024) return nullptr;
  auto* list = new ImageList{cx, cy, {}};
  Lists& all = All();
  std::lock_guard guard(all.lock);
  all.live.insert(list);
  return reinterpret_cast<HIMAGELIST>(list);
}

// Erasing under the lock claims the list: a second call with the same handle erases nothing and
// answers FALSE instead of deleting twice.
BOOL ImageList_Destroy(HIMAGELIST handle) {
  auto* list = reinterpret_cast<ImageList*>(handle);
  {
    Lists& all = All();
    std::lock_guard guard(all.lock);
    if (!all.live.erase(list)) return FALSE;
  }
  delete list;
  return TRUE;
}

int ImageList_AddIcon(HIMAGELIST handle, HICON icon) {
  ImageList* list = Find(handle);
  platform::gdi::IconObject* picture = platform::gdi::FindIcon(icon);
  if (!list || !picture || picture->color.empty()) return -1;
  const platform::gdi::Surface& source = picture->color;
  // A mask of another size than the colour picture is ignored, and then no pixel is hidden.
  const bool masked = picture->mask.width() == source.width() && picture->mask.height() == source.height();
  platform::gdi::Surface scaled(list->cx, list->cy, 0);
  for (int y = 0; y < list->cy; ++y) {
    // Takes the source row under the middle of the target row. From 16 to 48 rows, y = 2 gives 5 *
    // 16 / 96 = 0 and y = 47 gives 95 * 16 / 96 = 15, so the result stays inside the source.
    const int sy = static_cast<int>((2LL * y + 1) * source.height() / (2LL * list->cy));
    for (int x = 0; x < list->cx; ++x) {
      const int sx = static_cast<int>((2LL * x + 1) * source.width() / (2LL * list->cx));
      const bool hidden = masked && (picture->mask.Row(sy)[sx] & 0xFFFFFF);
      scaled.Row(y)[x] = hidden ? 0 : source.Row(sy)[sx];
    }
  }
  list->pictures.push_back(std::move(scaled));
  return static_cast<int>(list->pictures.size()) - 1;
}

int ImageList_GetImageCount(HIMAGELIST handle) {
  ImageList* list = Find(handle);
  return list ? static_cast<int>(list->pictures.size()) : 0;
}

// On FALSE the outputs keep their values; the outlook bar relies on this for its default size.
BOOL ImageList_GetIconSize(HIMAGELIST handle, int* cx, int* cy) {
  ImageList* list = Find(handle);
  if (!list || !cx || !cy) return FALSE;
  *cx = list->cx;
  *cy = list->cy;
  return TRUE;
}

BOOL ImageList_Draw(HIMAGELIST handle, int index, HDC hdc, int x, int y, UINT) {
  ImageList* list = Find(handle);
  platform::gdi::DeviceContext* dc = platform::gdi::FindDC(hdc);
  if (!list || !dc || index < 0 || index >= static_cast<int>(list->pictures.size())) return FALSE;
  const platform::gdi::Surface& picture = list->pictures[index];
  platform::gdi::Painter painter(*dc);
  for (int row = 0; row < picture.height(); ++row) {
    painter.Apply(y + row, x, x + picture.width(), [&](platform::gdi::Pixel& target, int px, int) {
      target = platform::gdi::BlendOver(target, picture.Row(row)[px - x]);
    });
  }
  return TRUE;
}
