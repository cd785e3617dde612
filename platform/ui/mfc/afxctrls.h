// The framework's classes over the standard and common controls: each call is the control's
// message.
#pragma once

#include "platform/ui/mfc/afxwnd.h"

// Typed wrappers that turn method calls into window messages for the standard and common controls,
// plus an owning wrapper for an image list handle. The control classes add no data members of
// their own: text, selection, ranges and items live in the control, so an object must be attached
// to a window before its methods are of use. Results are mostly the control's raw answers, so
// failure shows as the message's own value, such as -1 for an index or null for a handle. Calls
// that need a structure fill a zeroed one on the stack and pass its address, which works because
// SendMessage returns only after the control has handled it. CImageList differs: it calls the
// ImageList functions directly and destroys its handle in the destructor.
class CStatic : public CWnd {
 public:
  // Returns the bitmap shown before, or null if there was none. The control does not take over the
  // new bitmap, so the caller must keep it alive while it is shown and delete it afterwards.
  HBITMAP SetBitmap(HBITMAP bitmap) {
    return reinterpret_cast<HBITMAP>(SendMessage(STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap)));
  }
  HBITMAP GetBitmap() const { return reinterpret_cast<HBITMAP>(SendMessage(STM_GETIMAGE, IMAGE_BITMAP)); }
  HICON SetIcon(HICON icon) { return reinterpret_cast<HICON>(SendMessage(STM_SETICON, reinterpret_cast<WPARAM>(icon))); }
  HICON GetIcon() const { return reinterpret_cast<HICON>(SendMessage(STM_GETICON)); }
};

class CButton : public CWnd {
 public:
  // The answer is BST_UNCHECKED (0), BST_CHECKED (1) or BST_INDETERMINATE (2), so a three-state
  // button must not be tested as a plain boolean.
  int GetCheck() const { return static_cast<int>(SendMessage(BM_GETCHECK)); }
  void SetCheck(int check) { SendMessage(BM_SETCHECK, static_cast<WPARAM>(check)); }
  // A set of BST_ bits that mixes the check state with pushed and focus flags; mask it before
  // comparing.
  UINT GetState() const { return static_cast<UINT>(SendMessage(BM_GETSTATE)); }
  void SetButtonStyle(UINT style, BOOL redraw = TRUE) { SendMessage(BM_SETSTYLE, style, redraw); }
};

class CEdit : public CWnd {
 public:
  // Positions count characters and `end` is exclusive: (2, 5) selects three characters. (0, -1)
  // selects all the text, and a start of -1 removes the selection.
  void SetSel(int start, int end, BOOL noScroll = FALSE) {
    SendMessage(EM_SETSEL, static_cast<WPARAM>(start), end);
    // EM_SETSEL does not scroll by itself, so without this message the new selection could stay
    // out of view.
    if (!noScroll) SendMessage(EM_SCROLLCARET);
  }
  void GetSel(int& start, int& end) const {
    // The positions are fetched through pointers because the message's return value packs them
    // into 16 bits each, which is too small for long texts.
    DWORD a = 0, b = 0;
    SendMessage(EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
    start = static_cast<int>(a);
    end = static_cast<int>(b);
  }
  void ReplaceSel(const TCHAR* text, BOOL = FALSE) { SendMessage(EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(text)); }
  BOOL SetReadOnly(BOOL readOnly = TRUE) { return static_cast<BOOL>(SendMessage(EM_SETREADONLY, readOnly)); }
  // Limits what the user can type or paste; text set by the program may be longer, and text
  // already there is not cut.
  void SetLimitText(UINT max) { SendMessage(EM_SETLIMITTEXT, max); }
  int GetLineCount() const { return static_cast<int>(SendMessage(EM_GETLINECOUNT)); }
  // The control sets this flag when the user edits the text, and setting the whole text with
  // WM_SETTEXT clears it.
  BOOL GetModify() const { return static_cast<BOOL>(SendMessage(EM_GETMODIFY)); }
  void SetModify(BOOL modified = TRUE) { SendMessage(EM_SETMODIFY, modified); }
};

class CComboBox : public CWnd {
 public:
  // Returns the index the item really got, which in a sorted combo box (CBS_SORT) need not be the
  // last. Negative values are errors: CB_ERR or CB_ERRSPACE.
  int AddString(const TCHAR* text) { return static_cast<int>(SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text))); }
  // Places the item at `index` even in a sorted list; -1 appends it.
  int InsertString(int index, const TCHAR* text) {
    return static_cast<int>(SendMessage(CB_INSERTSTRING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text)));
  }
  // Returns the number of items left, not the deleted index. Later items move down by one, so
  // delete from the end when removing several by index.
  int DeleteString(UINT index) { return static_cast<int>(SendMessage(CB_DELETESTRING, index)); }
  void ResetContent() { SendMessage(CB_RESETCONTENT); }
  int GetCount() const { return static_cast<int>(SendMessage(CB_GETCOUNT)); }
  // CB_ERR (-1) when nothing is selected.
  int GetCurSel() const { return static_cast<int>(SendMessage(CB_GETCURSEL)); }
  // An index of -1 clears the selection, and the message then also returns CB_ERR, so that result
  // is no sign of failure. The parent gets no CBN_SELCHANGE for a selection made this way.
  int SetCurSel(int index) { return static_cast<int>(SendMessage(CB_SETCURSEL, static_cast<WPARAM>(index))); }
  int GetLBTextLen(int index) const { return static_cast<int>(SendMessage(CB_GETLBTEXTLEN, static_cast<WPARAM>(index))); }
  void GetLBText(int index, CString& text) const {
    const int length = GetLBTextLen(index);
    // CB_ERR is -1, so a bad index ends here with an empty text and never reaches the buffer size
    // below.
    if (length < 0) {
      text.Empty();
      return;
    }
    // The reported length leaves out the terminating null, which the control writes too: a text of
    // 5 characters asks for 6. ReleaseBuffer then sets the string's length from that null.
    SendMessage(CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.GetBufferSetLength(length + 1)));
    text.ReleaseBuffer();
  }
  // Finds an item that begins with `text`, ignoring case. The search starts behind `after` and
  // wraps round to the top; -1 searches from the first item. Returns CB_ERR if nothing matches.
  int FindString(int after, const TCHAR* text) const {
    return static_cast<int>(SendMessage(CB_FINDSTRING, static_cast<WPARAM>(after), reinterpret_cast<LPARAM>(text)));
  }
  // Same search order as FindString, but the whole item must match, still ignoring case: "Par"
  // finds "par" but not "Paris".
  int FindStringExact(int after, const TCHAR* text) const {
    return static_cast<int>(SendMessage(CB_FINDSTRINGEXACT, static_cast<WPARAM>(after), reinterpret_cast<LPARAM>(text)));
  }
  // Matches by prefix like FindString and also selects the item found; without a match the
  // selection stays as it was.
  int SelectString(int after, const TCHAR* text) {
    return static_cast<int>(SendMessage(CB_SELECTSTRING, static_cast<WPARAM>(after), reinterpret_cast<LPARAM>(text)));
  }
  int SetItemData(int index, DWORD_PTR data) {
    return static_cast<int>(SendMessage(CB_SETITEMDATA, static_cast<WPARAM>(index), static_cast<LPARAM>(data)));
  }
  // A bad index gives CB_ERR, which cannot be told from stored data of -1.
  DWORD_PTR GetItemData(int index) const { return static_cast<DWORD_PTR>(SendMessage(CB_GETITEMDATA, static_cast<WPARAM>(index))); }
};

class CSliderCtrl : public CWnd {
 public:
  void SetRange(int min, int max, BOOL redraw = FALSE) {
    // The lower bound is set without a redraw, so the control is painted at most once, with both
    // bounds in place.
    SendMessage(TBM_SETRANGEMIN, FALSE, min);
    SendMessage(TBM_SETRANGEMAX, redraw, max);
  }
  int GetRangeMin() const { return static_cast<int>(SendMessage(TBM_GETRANGEMIN)); }
  int GetRangeMax() const { return static_cast<int>(SendMessage(TBM_GETRANGEMAX)); }
  // TRUE makes the thumb move on screen at once; without it only the logical position would
  // change.
  void SetPos(int pos) { SendMessage(TBM_SETPOS, TRUE, pos); }
  int GetPos() const { return static_cast<int>(SendMessage(TBM_GETPOS)); }
  // Has an effect only on a slider created with TBS_AUTOTICKS.
  void SetTicFreq(int frequency) { SendMessage(TBM_SETTICFREQ, static_cast<WPARAM>(frequency)); }
  // Returns the previous size, as SetLineSize does. The page is the step for Page Up and Page Down
  // or a click in the channel, the line the step for the arrow keys.
  int SetPageSize(int size) { return static_cast<int>(SendMessage(TBM_SETPAGESIZE, 0, size)); }
  int SetLineSize(int size) { return static_cast<int>(SendMessage(TBM_SETLINESIZE, 0, size)); }
};

class CSpinButtonCtrl : public CWnd {
 public:
  // `low` may be greater than `high`; the up arrow then lowers the position.
  void SetRange32(int low, int high) { SendMessage(UDM_SETRANGE32, static_cast<WPARAM>(low), high); }
  void GetRange32(int& low, int& high) const {
    SendMessage(UDM_GETRANGE32, reinterpret_cast<WPARAM>(&low), reinterpret_cast<LPARAM>(&high));
  }
  int SetPos32(int pos) { return static_cast<int>(SendMessage(UDM_SETPOS32, 0, pos)); }
  // When `error` is given, it receives zero on success and nonzero if the value could not be read,
  // for instance because the buddy's text is no valid number.
  int GetPos32(BOOL* error = nullptr) const { return static_cast<int>(SendMessage(UDM_GETPOS32, 0, reinterpret_cast<LPARAM>(error))); }
  // Returns the previous buddy. A null `buddy` is passed on as a null handle.
  CWnd* SetBuddy(CWnd* buddy) {
    return CWnd::FromHandle(reinterpret_cast<HWND>(SendMessage(UDM_SETBUDDY, reinterpret_cast<WPARAM>(buddy ? buddy->m_hWnd : nullptr))));
  }
  CWnd* GetBuddy() const { return CWnd::FromHandle(reinterpret_cast<HWND>(SendMessage(UDM_GETBUDDY))); }
};

class CProgressCtrl : public CWnd {
 public:
  // 16-bit bounds: a larger value is taken modulo 65536.
  void SetRange(short low, short high) {
    // Both bounds travel in one LPARAM, low word first: (0, 100) becomes 0x00640000. The WORD
    // casts keep a negative low bound from spreading its sign into the high word.
    SendMessage(PBM_SETRANGE, 0, MAKELPARAM(static_cast<WORD>(low), static_cast<WORD>(high)));
  }
  void SetRange32(int low, int high) { SendMessage(PBM_SETRANGE32, static_cast<WPARAM>(low), high); }
  // Returns the previous position, so a caller can put it back.
  int SetPos(int pos) { return static_cast<int>(SendMessage(PBM_SETPOS, static_cast<WPARAM>(pos))); }
  int GetPos() const { return static_cast<int>(SendMessage(PBM_GETPOS)); }
  int SetStep(int step) { return static_cast<int>(SendMessage(PBM_SETSTEP, static_cast<WPARAM>(step))); }
  // Advances by the SetStep amount, 10 by default. A step past the upper bound starts again from
  // the lower one, so this cannot be used to stop at full.
  int StepIt() { return static_cast<int>(SendMessage(PBM_STEPIT)); }
};

class CListCtrl : public CWnd {
 public:
  int InsertColumn(int column, const TCHAR* heading, int format = LVCFMT_LEFT, int width = -1, int subItem = -1) {
    LVCOLUMN c{};
    // The mask tells the control which fields to read. With the default -1 for `width` and
    // `subItem` their flags are left out, so the -1 stored below is ignored; a width of 0 counts
    // as given.
    c.mask = LVCF_TEXT | LVCF_FMT | (width >= 0 ? LVCF_WIDTH : 0) | (subItem >= 0 ? LVCF_SUBITEM : 0);
    c.fmt = format;
    c.cx = width;
    // The structure is shared with calls that write text, hence its non-const pointer; an insert
    // only reads it.
    c.pszText = const_cast<TCHAR*>(heading);
    c.iSubItem = subItem;
    return static_cast<int>(SendMessage(LVM_INSERTCOLUMN, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(&c)));
  }
  // Inserts the row with the text of its first column; the others follow through SetItemText. Use
  // the returned index for that, since a sorted list may place the row elsewhere than `item`.
  int InsertItem(int item, const TCHAR* text) {
    LVITEM i{};
    i.mask = LVIF_TEXT;
    i.iItem = item;
    i.pszText = const_cast<TCHAR*>(text);
    return static_cast<int>(SendMessage(LVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&i)));
  }
  BOOL SetItemText(int item, int subItem, const TCHAR* text) {
    LVITEM i{};
    i.iSubItem = subItem;
    i.pszText = const_cast<TCHAR*>(text);
    // The row goes in WPARAM and the column in iSubItem, so this message needs neither iItem nor a
    // mask.
    return static_cast<BOOL>(SendMessage(LVM_SETITEMTEXT, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&i)));
  }
  CString GetItemText(int item, int subItem) const {
    // The size includes the null, so at most 1023 characters come back and longer texts are cut.
    // The zeroed buffer makes a failed call yield an empty string.
    TCHAR buffer[1024] = {};
    LVITEM i{};
    i.iSubItem = subItem;
    i.pszText = buffer;
    i.cchTextMax = 1024;
    SendMessage(LVM_GETITEMTEXT, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&i));
    return CString(buffer);
  }
  BOOL SetItemData(int item, DWORD_PTR data) {
    LVITEM i{};
    i.mask = LVIF_PARAM;
    // iSubItem stays 0, as it must: item data belongs to the row, not to a column.
    i.iItem = item;
    i.lParam = static_cast<LPARAM>(data);
    return static_cast<BOOL>(SendMessage(LVM_SETITEM, 0, reinterpret_cast<LPARAM>(&i)));
  }
  DWORD_PTR GetItemData(int item) const {
    LVITEM i{};
    i.mask = LVIF_PARAM;
    i.iItem = item;
    SendMessage(LVM_GETITEM, 0, reinterpret_cast<LPARAM>(&i));
    // The structure was zeroed, so a missing item reads as 0, the same as data that was never set.
    return static_cast<DWORD_PTR>(i.lParam);
  }
  BOOL DeleteItem(int item) { return static_cast<BOOL>(SendMessage(LVM_DELETEITEM, static_cast<WPARAM>(item))); }
  BOOL DeleteAllItems() { return static_cast<BOOL>(SendMessage(LVM_DELETEALLITEMS)); }
  int GetItemCount() const { return static_cast<int>(SendMessage(LVM_GETITEMCOUNT)); }
  // The search leaves out `start` itself; -1 begins before the first item. To walk the selection,
  // start with -1 and LVNI_SELECTED and pass each result back in until -1 returns.
  int GetNextItem(int start, int flags) const { return static_cast<int>(SendMessage(LVM_GETNEXTITEM, static_cast<WPARAM>(start), flags)); }
  // Only the bits in `mask` change: state 0 with mask LVIS_SELECTED deselects and leaves the focus
  // alone. An `item` of -1 applies the change to all rows.
  BOOL SetItemState(int item, UINT state, UINT mask) {
    LVITEM i{};
    i.state = state;
    i.stateMask = mask;
    return static_cast<BOOL>(SendMessage(LVM_SETITEMSTATE, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&i)));
  }
  UINT GetItemState(int item, UINT mask) const { return static_cast<UINT>(SendMessage(LVM_GETITEMSTATE, static_cast<WPARAM>(item), mask)); }
  // A WPARAM of 0 means no mask, so `style` replaces the whole extended style. To add one flag,
  // combine it with GetExtendedStyle first. Returns the old style.
  DWORD SetExtendedStyle(DWORD style) { return static_cast<DWORD>(SendMessage(LVM_SETEXTENDEDLISTVIEWSTYLE, 0, style)); }
  DWORD GetExtendedStyle() const { return static_cast<DWORD>(SendMessage(LVM_GETEXTENDEDLISTVIEWSTYLE)); }
  int GetColumnWidth(int column) const { return static_cast<int>(SendMessage(LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(column))); }
  BOOL SetColumnWidth(int column, int width) {
    return static_cast<BOOL>(SendMessage(LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(column), MAKELPARAM(static_cast<WORD>(width), 0)));
  }
  // With `partial` TRUE a row that is partly visible is enough and the list does not scroll.
  BOOL EnsureVisible(int item, BOOL partial) { return static_cast<BOOL>(SendMessage(LVM_ENSUREVISIBLE, static_cast<WPARAM>(item), partial)); }
};

class CTreeCtrl : public CWnd {
 public:
  // The new item becomes the last child of `parent` by default. The image numbers index the list
  // given to SetImageList.
  HTREEITEM InsertItem(const TCHAR* text, int image, int selectedImage, HTREEITEM parent = TVI_ROOT,
                       HTREEITEM after = TVI_LAST) {
    TVINSERTSTRUCT in{};
    in.hParent = parent;
    in.hInsertAfter = after;
    in.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    in.item.pszText = const_cast<TCHAR*>(text);
    in.item.iImage = image;
    in.item.iSelectedImage = selectedImage;
    return Insert(in);
  }
  HTREEITEM InsertItem(const TVINSERTSTRUCT* in) { return Insert(*in); }
  // Deletes the item's whole subtree as well, so handles kept to any of its children become
  // invalid.
  BOOL DeleteItem(HTREEITEM item) { return static_cast<BOOL>(SendMessage(TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(item))); }
  BOOL DeleteAllItems() { return DeleteItem(TVI_ROOT); }
  BOOL Expand(HTREEITEM item, UINT code) { return static_cast<BOOL>(SendMessage(TVM_EXPAND, code, reinterpret_cast<LPARAM>(item))); }
  // `code` picks the relation to follow. TVGN_ROOT and TVGN_CARET ignore `item`, which is why the
  // callers below pass null for them. Null marks the end of a walk.
  HTREEITEM GetNextItem(HTREEITEM item, UINT code) const {
    return reinterpret_cast<HTREEITEM>(SendMessage(TVM_GETNEXTITEM, code, reinterpret_cast<LPARAM>(item)));
  }
  HTREEITEM GetRootItem() const { return GetNextItem(nullptr, TVGN_ROOT); }
  HTREEITEM GetChildItem(HTREEITEM item) const { return GetNextItem(item, TVGN_CHILD); }
  HTREEITEM GetNextSiblingItem(HTREEITEM item) const { return GetNextItem(item, TVGN_NEXT); }
  HTREEITEM GetParentItem(HTREEITEM item) const { return GetNextItem(item, TVGN_PARENT); }
  HTREEITEM GetSelectedItem() const { return GetNextItem(nullptr, TVGN_CARET); }
  // A null item clears the selection.
  BOOL SelectItem(HTREEITEM item) { return static_cast<BOOL>(SendMessage(TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item))); }
  UINT GetItemState(HTREEITEM item, UINT mask) const {
    return static_cast<UINT>(SendMessage(TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(item), mask));
  }
  BOOL ItemHasChildren(HTREEITEM item) const {
    TVITEM tv{};
    tv.mask = TVIF_CHILDREN | TVIF_HANDLE;
    tv.hItem = item;
    SendMessage(TVM_GETITEM, 0, reinterpret_cast<LPARAM>(&tv));
    // cChildren is a flag, not a count, and the zeroed structure makes a failed query read as no
    // children.
    return tv.cChildren > 0;
  }
  CString GetItemText(HTREEITEM item) const {
    TCHAR buffer[1024] = {};
    TVITEM tv{};
    tv.mask = TVIF_TEXT | TVIF_HANDLE;
    tv.hItem = item;
    tv.pszText = buffer;
    tv.cchTextMax = 1024;
    SendMessage(TVM_GETITEM, 0, reinterpret_cast<LPARAM>(&tv));
    return CString(buffer);
  }
  BOOL SetItemData(HTREEITEM item, DWORD_PTR data) {
    TVITEM tv{};
    tv.mask = TVIF_PARAM | TVIF_HANDLE;
    tv.hItem = item;
    tv.lParam = static_cast<LPARAM>(data);
    return static_cast<BOOL>(SendMessage(TVM_SETITEM, 0, reinterpret_cast<LPARAM>(&tv)));
  }
  DWORD_PTR GetItemData(HTREEITEM item) const {
    TVITEM tv{};
    tv.mask = TVIF_PARAM | TVIF_HANDLE;
    tv.hItem = item;
    SendMessage(TVM_GETITEM, 0, reinterpret_cast<LPARAM>(&tv));
    return static_cast<DWORD_PTR>(tv.lParam);
  }
  // Returns the previous list for this `kind` (TVSIL_NORMAL or TVSIL_STATE). The tree does not
  // destroy the list, so its owner must keep it alive while the tree uses it.
  HIMAGELIST SetImageList(HIMAGELIST list, int kind) {
    return reinterpret_cast<HIMAGELIST>(SendMessage(TVM_SETIMAGELIST, static_cast<WPARAM>(kind), reinterpret_cast<LPARAM>(list)));
  }

 private:
  HTREEITEM Insert(const TVINSERTSTRUCT& in) {
    return reinterpret_cast<HTREEITEM>(SendMessage(TVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&in)));
  }
};

class CToolTipCtrl : public CWnd {
 public:
  BOOL Create(CWnd* parent, DWORD style = 0) {
    return CreateEx(WS_EX_TOPMOST, TOOLTIPS_CLASS, nullptr, WS_POPUP | style, RECT{0, 0, 0, 0}, parent, 0);
  }
  // With `id` 0 the tool is the whole window and `rect` does not matter; with another id it is the
  // area `rect` inside `wnd`, in client coordinates.
  BOOL AddTool(CWnd* wnd, const TCHAR* text, const RECT* rect = nullptr, UINT_PTR id = 0) {
    TOOLINFO info = Info(wnd, id, text);
    if (rect) info.rect = *rect;
    return static_cast<BOOL>(SendMessage(TTM_ADDTOOL, 0, reinterpret_cast<LPARAM>(&info)));
  }
  // The tool is looked up by window and id, so pass the same pair as to AddTool.
  void UpdateTipText(const TCHAR* text, CWnd* wnd, UINT_PTR id = 0) {
    TOOLINFO info = Info(wnd, id, text);
    SendMessage(TTM_UPDATETIPTEXT, 0, reinterpret_cast<LPARAM>(&info));
  }
  void SetToolRect(CWnd* wnd, UINT_PTR id, const RECT* rect) {
    TOOLINFO info = Info(wnd, id, nullptr);
    info.rect = *rect;
    SendMessage(TTM_NEWTOOLRECT, 0, reinterpret_cast<LPARAM>(&info));
  }
  void Activate(BOOL active) { SendMessage(TTM_ACTIVATE, active); }
  // Only the low 16 bits of `ms` are sent: 70000 would arrive as 4464.
  void SetDelayTime(DWORD kind, int ms) { SendMessage(TTM_SETDELAYTIME, kind, MAKELPARAM(static_cast<WORD>(ms), 0)); }
  void SetTipTextColor(COLORREF color) { SendMessage(TTM_SETTIPTEXTCOLOR, color); }
  // Info never sets TTF_SUBCLASS, so the tooltip does not see the tools' mouse messages by itself.
  // Pass them here, typically from PreTranslateMessage, before they are dispatched.
  void RelayEvent(MSG* msg) { SendMessage(TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(msg)); }
  void Update() { SendMessage(TTM_UPDATE); }

 private:
  // Builds the key that the tool calls share. An id of 5 gives uId 5 and no flags; an id of 0
  // gives the window handle as uId with TTF_IDISHWND, which tells the control to read it as a
  // handle.
  static TOOLINFO Info(CWnd* wnd, UINT_PTR id, const TCHAR* text) {
    TOOLINFO info{};
    info.cbSize = sizeof info;
    info.hwnd = wnd ? wnd->m_hWnd : nullptr;
    info.uId = id ? id : reinterpret_cast<UINT_PTR>(info.hwnd);
    if (!id) info.uFlags = TTF_IDISHWND;
    info.lpszText = const_cast<TCHAR*>(text);
    return info;
  }
};

class CImageList {
 public:
  // The handle dies with this object, so it must outlive the controls that draw from it.
  ~CImageList() { DeleteImageList(); }
  // `initial` is the room reserved at first and `grow` the number of images added when it runs
  // out; the list starts with no images.
  BOOL Create(int cx, int cy, UINT flags, int initial, int grow) {
    m_hImageList = ImageList_Create(cx, cy, flags, initial, grow);
    return m_hImageList != nullptr;
  }
  BOOL DeleteImageList() {
    const BOOL done = m_hImageList ? ImageList_Destroy(m_hImageList) : FALSE;
    // Clearing the handle makes a second call, including the destructor's, do nothing and return
    // FALSE.
    m_hImageList = nullptr;
    return done;
  }
  // The list copies the image, so the caller still owns the icon. Returns the new index or -1.
  int Add(HICON icon) { return ImageList_AddIcon(m_hImageList, icon); }
  int Replace(int index, HICON icon) { return ImageList_ReplaceIcon(m_hImageList, index, icon); }
  int GetImageCount() const { return ImageList_GetImageCount(m_hImageList); }
  // Lends the handle without giving up ownership; the receiver must not destroy it.
  operator HIMAGELIST() const { return m_hImageList; }  // NOLINT

  HIMAGELIST m_hImageList = nullptr;
};
