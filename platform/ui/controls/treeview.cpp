// Tree views: items under items, expansion asked of the parent (TVN_ITEMEXPANDING, which may
// refuse) and told (TVN_ITEMEXPANDED), selection likewise, by program, mouse or keys.
// Notifications take the parent procedure's form.
#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/ui/commctrl.h"
#include "platform/ui/controls/control.h"
#include "platform/ui/controls/standard.h"
#include "platform/ui/dialog.h"

// An item's address doubles as its HTREEITEM. The unique_ptr in kids owns each child, so a handle
// keeps its value when siblings are inserted or removed around it. The parent field is a plain
// back pointer, and top-level items point at the root held in TreeState.
struct TreeItem {
  std::u16string text;
  // The children field is what the caller declared through cChildren, not the size of kids. A
  // positive value lets an item be expanded before it has any kids, so a parent can fill it in on
  // TVN_ITEMEXPANDING.
  int image = 0, selectedImage = 0, children = 0;
  LPARAM param = 0;
  UINT state = 0;
  TreeItem* parent = nullptr;
  std::vector<std::unique_ptr<TreeItem>> kids;
};

namespace platform::ui {
namespace tree_impl {
namespace {

// The root is a hidden item that only holds the top level; it is never drawn, reported or entered
// in live. Every other item is in live from insertion until Forget, and the caret is either null
// or the selected item.
struct TreeState {
  TreeItem root;
  std::set<const TreeItem*> live;
  TreeItem* caret = nullptr;
  HIMAGELIST images = nullptr;
};

// Checks a handle by looking up its address without dereferencing it, so stale handles and special
// values such as TVI_ROOT give null instead of a read of freed memory. Use it on handles from
// messages, and again on item pointers kept across a notification.
TreeItem* Item(TreeState& s, HTREEITEM h) { return s.live.count(h) ? h : nullptr; }

bool Expandable(const TreeItem& item) { return !item.kids.empty() || item.children > 0; }

// The visible items in order, and the depth of each.
void Visible(TreeItem& parent, int depth, std::vector<std::pair<TreeItem*, int>>& out) {
  for (auto& kid : parent.kids) {
    out.push_back({kid.get(), depth});
    // Kids are entered only below an expanded item, so an item may carry TVIS_EXPANDED and still
    // be absent because an ancestor is collapsed. The position in the list is the row number: with
    // A expanded over B, followed by C, the result is A at 0, B at 1, C at 0.
    if (kid->state & TVIS_EXPANDED) Visible(*kid, depth + 1, out);
  }
}

// A null item leaves the structure zeroed apart from its mask, which is how a notification says
// there is no old or no new item. Text is not included; a parent that needs it has to ask with
// TVM_GETITEM.
template <class NM, class TV>
void FillItem(TV& tv, TreeItem* item) {
  tv.mask = TVIF_HANDLE | TVIF_PARAM | TVIF_STATE;
  tv.hItem = item;
  if (item) {
    tv.lParam = item->param;
    tv.state = item->state;
  }
}

// Sends a tree notification in the parent's form; its result.
LRESULT Tell(HWND hwnd, UINT wideCode, UINT narrowCode, UINT action, TreeItem* oldItem, TreeItem* newItem) {
  // The parent's own form decides both the structure and the code, since the A and W notifications
  // have different numbers. For the asking notifications a nonzero result means refusal.
  HWND parent = GetParent(hwnd);
  if (parent && !IsWindowUnicode(parent)) {
    NMTREEVIEWA nm{};
    nm.action = action;
    FillItem<NMTREEVIEWA>(nm.itemOld, oldItem);
    FillItem<NMTREEVIEWA>(nm.itemNew, newItem);
    return NotifyParent(hwnd, narrowCode, &nm.hdr);
  }
  NMTREEVIEWW nm{};
  nm.action = action;
  FillItem<NMTREEVIEWW>(nm.itemOld, oldItem);
  FillItem<NMTREEVIEWW>(nm.itemNew, newItem);
  return NotifyParent(hwnd, wideCode, &nm.hdr);
}

// Returns true only when the state really changed. Asking for the state the item already has
// returns false before anything is sent, so the parent sees no duplicate notifications.
bool Expand(HWND hwnd, TreeState& s, TreeItem* item, WPARAM how) {
  if (!item) return false;
  const bool expanded = (item->state & TVIS_EXPANDED) != 0;
  // The low two bits hold the action, and the mask drops modifier flags above them. Toggle is
  // resolved here so that the parent is told either expand or collapse.
  WPARAM code = how & 3;
  if (code == TVE_TOGGLE) code = expanded ? TVE_COLLAPSE : TVE_EXPAND;
  if ((code == TVE_EXPAND) == expanded) return false;
  if (code == TVE_EXPAND && !Expandable(*item)) return false;
  if (Tell(hwnd, TVN_ITEMEXPANDINGW, TVN_ITEMEXPANDINGA, static_cast<UINT>(code), nullptr, item)) return false;
  if (!Item(s, item)) return false;  // the parent deleted it meanwhile
  if (code == TVE_EXPAND) {
    // TVIS_EXPANDEDONCE stays set after a later collapse, so a parent can tell a first expansion
    // from a repeated one.
    item->state |= TVIS_EXPANDED | TVIS_EXPANDEDONCE;
  } else {
    item->state &= ~TVIS_EXPANDED;
  }
  Tell(hwnd, TVN_ITEMEXPANDEDW, TVN_ITEMEXPANDEDA, static_cast<UINT>(code), nullptr, item);
  InvalidateRect(hwnd, nullptr, TRUE);
  return true;
}

// Moves the caret and keeps TVIS_SELECTED in step with it. A null item clears the selection, and
// choosing the current caret succeeds without any notification.
bool Select(HWND hwnd, TreeState& s, TreeItem* item, UINT action) {
  if (item == s.caret) return true;
  if (Tell(hwnd, TVN_SELCHANGINGW, TVN_SELCHANGINGA, action, s.caret, item)) return false;
  // The old caret is read only after the parent has been asked, because its handler may have
  // deleted that item, in which case Forget has already set the caret to null.
  TreeItem* old = s.caret;
  if (old && Item(s, old)) old->state &= ~TVIS_SELECTED;
  s.caret = item;
  if (item) item->state |= TVIS_SELECTED;
  Tell(hwnd, TVN_SELCHANGEDW, TVN_SELCHANGEDA, action, old && Item(s, old) ? old : nullptr, item);
  InvalidateRect(hwnd, nullptr, TRUE);
  return true;
}

// Takes a subtree out of the bookkeeping, children before their parent, but frees nothing. Each
// item is announced while it is still live and intact, so the parent can use its param to release
// its own data; only then are the caret and the live entry dropped.
void Forget(HWND hwnd, TreeState& s, TreeItem* item) {
  for (auto& kid : item->kids) Forget(hwnd, s, kid.get());
  Tell(hwnd, TVN_DELETEITEMW, TVN_DELETEITEMA, 0, item, nullptr);
  if (s.caret == item) s.caret = nullptr;
  s.live.erase(item);
}

bool Delete(HWND hwnd, TreeState& s, HTREEITEM h) {
  // A null handle counts as TVI_ROOT and empties the whole tree; the root itself stays, ready for
  // new items.
  if (h == TVI_ROOT || !h) {
    for (auto& kid : s.root.kids) Forget(hwnd, s, kid.get());
    s.root.kids.clear();
    InvalidateRect(hwnd, nullptr, TRUE);
    return true;
  }
  TreeItem* item = Item(s, h);
  if (!item) return false;
  // Forget has to run before the erase, because erasing the unique_ptr frees the item together
  // with its whole subtree.
  Forget(hwnd, s, item);
  auto& siblings = item->parent->kids;
  siblings.erase(std::find_if(siblings.begin(), siblings.end(), [item](const auto& p) { return p.get() == item; }));
  InvalidateRect(hwnd, nullptr, TRUE);
  return true;
}

template <class TV>
void Apply(TreeItem& item, const TV& tv) {
  if (tv.mask & TVIF_TEXT) item.text = ItemTextIn(tv.pszText);
  if (tv.mask & TVIF_IMAGE) item.image = tv.iImage;
  if (tv.mask & TVIF_SELECTEDIMAGE) item.selectedImage = tv.iSelectedImage;
  if (tv.mask & TVIF_CHILDREN) item.children = tv.cChildren;
  if (tv.mask & TVIF_PARAM) item.param = tv.lParam;
  // Only the bits named in stateMask change. With state 0x22, a mask of 0x20 and a new state of 0,
  // the result is 0x02.
  if (tv.mask & TVIF_STATE) item.state = (item.state & ~tv.stateMask) | (tv.state & tv.stateMask);
}

template <class Insert>
LRESULT InsertItem(HWND hwnd, TreeState& s, const Insert* in) {
  if (!in) return 0;
  // A null parent means the top level, while a handle that is not live makes the insertion fail
  // with 0.
  TreeItem* parent = in->hParent == TVI_ROOT || !in->hParent ? &s.root : Item(s, in->hParent);
  if (!parent) return 0;
  auto item = std::make_unique<TreeItem>();
  item->parent = parent;
  Apply(*item, in->item);
  auto& kids = parent->kids;
  // The end is the default place, so TVI_LAST and an hInsertAfter that is no child of this parent
  // both append.
  auto at = kids.end();
  if (in->hInsertAfter == TVI_FIRST) {
    at = kids.begin();
  } else if (in->hInsertAfter == TVI_SORT) {
    // Compares UTF-16 code units, so "Z" sorts before "a", and equal texts go after those already
    // there. The search expects siblings that are already in order, which holds if they were all
    // inserted with TVI_SORT.
    at = std::upper_bound(kids.begin(), kids.end(), item->text,
                          [](const std::u16string& t, const auto& k) { return t < k->text; });
  } else if (in->hInsertAfter != TVI_LAST) {
    auto after = std::find_if(kids.begin(), kids.end(), [&](const auto& k) { return k.get() == in->hInsertAfter; });
    if (after != kids.end()) at = after + 1;
  }
  TreeItem* raw = item.get();
  kids.insert(at, std::move(item));
  s.live.insert(raw);
  InvalidateRect(hwnd, nullptr, TRUE);
  return reinterpret_cast<LRESULT>(raw);
}

template <class TV>
LRESULT GetItem(TreeState& s, TV* tv) {
  TreeItem* item = tv ? Item(s, tv->hItem) : nullptr;
  if (!item) return FALSE;
  if (tv->mask & TVIF_TEXT) CopyItemText(item->text, tv->pszText, tv->cchTextMax);
  if (tv->mask & TVIF_IMAGE) tv->iImage = item->image;
  if (tv->mask & TVIF_SELECTEDIMAGE) tv->iSelectedImage = item->selectedImage;
  // Real kids win over the declared count: an item with three kids reports 1, and one without kids
  // reports whatever the caller declared.
  if (tv->mask & TVIF_CHILDREN) tv->cChildren = item->kids.empty() ? item->children : 1;
  if (tv->mask & TVIF_PARAM) tv->lParam = item->param;
  if (tv->mask & TVIF_STATE) tv->state = item->state & tv->stateMask;
  return TRUE;
}

template <class TV>
LRESULT SetItem(HWND hwnd, TreeState& s, const TV* tv) {
  TreeItem* item = tv ? Item(s, tv->hItem) : nullptr;
  if (!item) return FALSE;
  Apply(*item, *tv);
  InvalidateRect(hwnd, nullptr, TRUE);
  return TRUE;
}

// The item must not be the root, which has no parent. Stepping past either end gives null: from
// index 0, a step of -1 gives index -1.
TreeItem* Sibling(TreeItem* item, int step) {
  auto& kids = item->parent->kids;
  auto it = std::find_if(kids.begin(), kids.end(), [item](const auto& k) { return k.get() == item; });
  const auto index = (it - kids.begin()) + step;
  return index >= 0 && index < static_cast<std::ptrdiff_t>(kids.size()) ? kids[static_cast<std::size_t>(index)].get() : nullptr;
}

TreeItem* NextItem(TreeState& s, WPARAM how, HTREEITEM h) {
  // The first kinds of query do not look at the handle, so they are answered before it is checked
  // and work with a null one.
  if (how == TVGN_ROOT) return s.root.kids.empty() ? nullptr : s.root.kids.front().get();
  if (how == TVGN_CARET) return s.caret;
  std::vector<std::pair<TreeItem*, int>> visible;
  Visible(s.root, 0, visible);
  if (how == TVGN_FIRSTVISIBLE) return visible.empty() ? nullptr : visible.front().first;
  TreeItem* item = Item(s, h);
  if (!item) return nullptr;
  switch (how) {
    case TVGN_NEXT: return Sibling(item, 1);
    case TVGN_PREVIOUS: return Sibling(item, -1);
    case TVGN_PARENT: return item->parent == &s.root ? nullptr : item->parent;
    case TVGN_CHILD: return item->kids.empty() ? nullptr : item->kids.front().get();
    case TVGN_NEXTVISIBLE:
    case TVGN_PREVIOUSVISIBLE: {
      // An item hidden under a collapsed ancestor is not in the list and so has no visible
      // neighbours.
      auto it = std::find_if(visible.begin(), visible.end(), [item](const auto& v) { return v.first == item; });
      if (it == visible.end()) return nullptr;
      if (how == TVGN_NEXTVISIBLE) return it + 1 == visible.end() ? nullptr : (it + 1)->first;
      return it == visible.begin() ? nullptr : (it - 1)->first;
    }
    default: return nullptr;
  }
}

void Click(HWND hwnd, TreeState& s, LPARAM point, bool twice) {
  std::vector<std::pair<TreeItem*, int>> visible;
  Visible(s.root, 0, visible);
  const int row = GET_Y_LPARAM(point) / kTreeViewRowHeight;
  if (row < 0 || row >= static_cast<int>(visible.size())) return;
  auto [item, depth] = visible[static_cast<std::size_t>(row)];
  // Without TVS_LINESATROOT everything sits one indent further left, so a top-level item's button
  // would end at x = 0 and cannot be hit. A depth 1 item has its button in the first indent then,
  // and in the second one with the style.
  const int buttonLeft = ((StyleOf(hwnd) & TVS_LINESATROOT) ? depth : depth - 1) * kTreeViewIndent;
  const int x = GET_X_LPARAM(point);
  if ((StyleOf(hwnd) & TVS_HASBUTTONS) && x >= buttonLeft && x < buttonLeft + kTreeViewIndent) {
    Expand(hwnd, s, item, TVE_TOGGLE);
    return;
  }
  Select(hwnd, s, item, TVC_BYMOUSE);
  // The selection notifications may have led the parent to delete the item, so it is looked up
  // again before the toggle.
  if (twice && Item(s, item)) Expand(hwnd, s, item, TVE_TOGGLE);
}

void Keys(HWND hwnd, TreeState& s, WPARAM key) {
  TreeItem* caret = s.caret;
  switch (key) {
    case VK_DOWN:
    case VK_UP: {
      // With no caret yet, either arrow selects the first visible item.
      TreeItem* next = caret ? NextItem(s, key == VK_DOWN ? TVGN_NEXTVISIBLE : TVGN_PREVIOUSVISIBLE, caret)
                             : NextItem(s, TVGN_FIRSTVISIBLE, nullptr);
      if (next) Select(hwnd, s, next, TVC_BYKEYBOARD);
      return;
    }
    case VK_RIGHT:
      if (!caret) return;
      // Right first opens the item and on the next press moves to its first child. Left mirrors
      // this by closing the item first and then moving to its parent, stopping at the top level.
      if (!(caret->state & TVIS_EXPANDED)) {
        Expand(hwnd, s, caret, TVE_EXPAND);
      } else if (!caret->kids.empty()) {
        Select(hwnd, s, caret->kids.front().get(), TVC_BYKEYBOARD);
      }
      return;
    case VK_LEFT:
      if (!caret) return;
      if (caret->state & TVIS_EXPANDED) {
        Expand(hwnd, s, caret, TVE_COLLAPSE);
      } else if (caret->parent != &s.root) {
        Select(hwnd, s, caret->parent, TVC_BYKEYBOARD);
      }
      return;
    default: return;
  }
}

LRESULT TreeHandle(TreeState& s, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case TVM_INSERTITEMW: return InsertItem(hwnd, s, reinterpret_cast<const TVINSERTSTRUCTW*>(lParam));
    case TVM_INSERTITEMA: return InsertItem(hwnd, s, reinterpret_cast<const TVINSERTSTRUCTA*>(lParam));
    case TVM_DELETEITEM: return Delete(hwnd, s, reinterpret_cast<HTREEITEM>(lParam)) ? TRUE : FALSE;
    case TVM_EXPAND: return Expand(hwnd, s, Item(s, reinterpret_cast<HTREEITEM>(lParam)), wParam) ? TRUE : FALSE;
    case TVM_GETNEXTITEM: return reinterpret_cast<LRESULT>(NextItem(s, wParam, reinterpret_cast<HTREEITEM>(lParam)));
    case TVM_SELECTITEM:
      if (wParam != TVGN_CARET) return FALSE;
      // A null lParam is let through because it clears the selection; any other value must be a
      // live handle.
      if (lParam && !Item(s, reinterpret_cast<HTREEITEM>(lParam))) return FALSE;
      return Select(hwnd, s, reinterpret_cast<HTREEITEM>(lParam), TVC_UNKNOWN) ? TRUE : FALSE;
    case TVM_GETITEMW: return GetItem(s, reinterpret_cast<TVITEMW*>(lParam));
    case TVM_GETITEMA: return GetItem(s, reinterpret_cast<TVITEMA*>(lParam));
    case TVM_SETITEMW: return SetItem(hwnd, s, reinterpret_cast<const TVITEMW*>(lParam));
    case TVM_SETITEMA: return SetItem(hwnd, s, reinterpret_cast<const TVITEMA*>(lParam));
    case TVM_GETITEMSTATE: {
      TreeItem* item = Item(s, reinterpret_cast<HTREEITEM>(wParam));
      return item ? static_cast<LRESULT>(item->state & static_cast<UINT>(lParam)) : 0;
    }
    case TVM_GETCOUNT: return static_cast<LRESULT>(s.live.size());
    case TVM_SETIMAGELIST: {
      HIMAGELIST old = s.images;
      s.images = reinterpret_cast<HIMAGELIST>(lParam);
      return reinterpret_cast<LRESULT>(old);
    }
    case TVM_GETIMAGELIST: return reinterpret_cast<LRESULT>(s.images);
    case TVM_ENSUREVISIBLE: {
      TreeItem* item = Item(s, reinterpret_cast<HTREEITEM>(lParam));
      for (TreeItem* p = item ? item->parent : nullptr; p && p != &s.root; p = p->parent) Expand(hwnd, s, p, TVE_EXPAND);
      return TRUE;
    }
    case TVM_GETITEMRECT: {
      auto* rect = reinterpret_cast<RECT*>(lParam);
      if (!rect) return FALSE;
      // The caller passes the item handle in the first bytes of the RECT that receives the answer,
      // so it has to be read before the rectangle is written.
      TreeItem* item = Item(s, *reinterpret_cast<HTREEITEM*>(lParam));
      std::vector<std::pair<TreeItem*, int>> visible;
      Visible(s.root, 0, visible);
      RECT client{};
      GetClientRect(hwnd, &client);
      for (std::size_t row = 0; item && row < visible.size(); ++row) {
        if (visible[row].first != item) continue;
        const int top = static_cast<int>(row) * kTreeViewRowHeight;
        // A nonzero wParam asks for the text part only, which starts one indent past the item's
        // own depth; otherwise the rectangle spans the full row from 0.
        const int left = wParam ? (visible[row].second + 1) * kTreeViewIndent : 0;
        *rect = {left, top, client.right, top + kTreeViewRowHeight};
        return TRUE;
      }
      return FALSE;
    }
    case WM_LBUTTONDOWN: SetFocus(hwnd); Click(hwnd, s, lParam, false); return 0;
    case WM_LBUTTONDBLCLK: Click(hwnd, s, lParam, true); return 0;
    case WM_KEYDOWN: Keys(hwnd, s, wParam); return 0;
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    // Goes through Delete rather than leaving the items to the destructor, so the parent still
    // gets TVN_DELETEITEM for each of them.
    case WM_DESTROY: Delete(hwnd, s, TVI_ROOT); return 0;
    case WM_PAINT: PaintControl(hwnd); return 0;
    default: return DefWindowProcW(hwnd, message, wParam, lParam);
  }
}

}  // namespace
}  // namespace tree_impl

LRESULT TreeViewProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return ControlProc<tree_impl::TreeState>(hwnd, message, wParam, lParam, &tree_impl::TreeHandle);
}

}  // namespace platform::ui
