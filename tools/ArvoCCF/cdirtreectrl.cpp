/*
 * Builds the folder tree lazily. DisplayTree fills the top level, and an item with something to
 * show gets one empty child so that it can be expanded. The parent window must pass each
 * TVN_ITEMEXPANDED to OnItemExpanded, which swaps that child for the folder's real contents and
 * puts it back on collapse. SetSelPath depends on this too, since it expands one level and then
 * looks for the next path component among the children just read. Paths are not stored with the
 * items but rebuilt from their texts.
 */
#include "tools/ArvoCCF/cdirtreectrl.h"

#include "platform/files/find.h"
#include "platform/ui/mfc/afxmodule.h"
#include "platform/ui/shell.h"

namespace {

constexpr int kDriveBufferSize = 128;
constexpr int kMaxSelectPath = 260;

bool IsDotEntry(const TCHAR* name) {
  return _tcscmp(name, _T(".")) == 0 || _tcscmp(name, _T("..")) == 0;
}

// Paths come both with and without the final backslash ("C:\" from the drive list, "D:" from
// GetFullPath), so callers normalize here before appending a name or pattern.
CString WithBackslash(CString path) {
  if (path.Right(1) != _T("\\")) path += _T("\\");
  return path;
}

// Redrawing off for the object's life.
class NoRedraw {
 public:
  explicit NoRedraw(CWnd& window) : m_window(window) { m_window.SendMessage(WM_SETREDRAW, FALSE, 0); }
  ~NoRedraw() {
    m_window.SendMessage(WM_SETREDRAW, TRUE, 0);
    m_window.Invalidate();
  }
  NoRedraw(const NoRedraw&) = delete;
  NoRedraw& operator=(const NoRedraw&) = delete;

 private:
  CWnd& m_window;
};

}  // namespace

BOOL CDirTreeCtrl::DisplayTree(const TCHAR* root, BOOL showFiles) {
  // The item texts are the path components that GetFullPath joins, so a label edited by the user
  // would no longer lead to its folder.
  if (GetStyle() & TVS_EDITLABELS) ModifyStyle(TVS_EDITLABELS, 0);
  DeleteAllItems();
  if (!m_imageList) {
    SHFILEINFOW info{};
    // The handle belongs to the system, which shares this list among programs, so it must not be
    // destroyed here. It is fetched once and kept for later calls.
    m_imageList = reinterpret_cast<HIMAGELIST>(
        SHGetFileInfo(_T("C:\\"), 0, &info, sizeof info, SHGFI_SYSICONINDEX | SHGFI_SMALLICON));
    if (!m_imageList) {
      m_strError = _T("Cannot retrieve the Handle of SystemImageList!");
      return FALSE;
    }
    SetImageList(m_imageList, TVSIL_NORMAL);
  }
  // Must be set before items are added, because FindSubDir and DisplayPath read it.
  m_bFiles = showFiles;
  m_strRoot = root ? root : _T("");
  if (m_strRoot.IsEmpty()) return DisplayDrives();
  m_strRoot = WithBackslash(m_strRoot);
  HTREEITEM top = AddItem(TVI_ROOT, m_strRoot);
  if (top) DisplayPath(top, m_strRoot);
  return TRUE;
}

BOOL CDirTreeCtrl::DisplayDrives() {
  DeleteAllItems();
  TCHAR drives[kDriveBufferSize] = {};
  const DWORD length = GetLogicalDriveStrings(kDriveBufferSize, drives);
  // A result above the buffer size is the size needed, not a success. 26 drives take 26 * 4 + 1 =
  // 105 characters, which fits.
  if (length == 0 || length > kDriveBufferSize) {
    m_strError = _T("Error Getting Logical DriveStrings!");
    return FALSE;
  }
  // The buffer holds texts one after another, each with its own terminator, and an empty text ends
  // the list.
  for (const TCHAR* drive = drives; *drive; drive += _tcslen(drive) + 1) {
    HTREEITEM item = AddItem(TVI_ROOT, drive);
    // The empty child makes the tree draw an expand button; OnItemExpanded deletes it before
    // reading the folder.
    if (item && FindSubDir(drive)) InsertItem(_T(""), 0, 0, item);
  }
  return TRUE;
}

// Returns null, with the reason in m_strError, when the shell gives no icon; callers then skip the
// entry and go on.
HTREEITEM CDirTreeCtrl::AddItem(HTREEITEM parent, const TCHAR* path) {
  CString entry = WithBackslash(path);
  SHFILEINFOW info{};
  if (!SHGetFileInfo(entry, 0, &info, sizeof info, SHGFI_SYSICONINDEX | SHGFI_SMALLICON)) {
    m_strError = _T("Error Gettting SystemFileInfo!");
    return nullptr;
  }
  const int image = info.iIcon;
  if (!SHGetFileInfo(entry, 0, &info, sizeof info, SHGFI_SYSICONINDEX | SHGFI_SMALLICON | SHGFI_OPENICON)) {
    m_strError = _T("Error Gettting SystemFileInfo!");
    return nullptr;
  }
  const int openImage = info.iIcon;
  entry = entry.Left(entry.GetLength() - 1);
  // A top item keeps its whole path, so "C:\" shows as "C:". Below it the last component is
  // enough: "D:\Arvo\cal" shows as "cal".
  const CString text = parent == TVI_ROOT ? entry : entry.Mid(entry.ReverseFind(_T('\\')) + 1);
  return InsertItem(text, image, openImage, parent, TVI_LAST);
}

bool CDirTreeCtrl::FindSubDir(const CString& folder) const {
  WIN32_FIND_DATAW data{};
  HANDLE find = FindFirstFile(WithBackslash(folder) + _T("*.*"), &data);
  if (find == INVALID_HANDLE_VALUE) return false;
  bool found = false;
  // Stops at the first entry that counts, so a large folder is not read to its end just to decide
  // on an expand button.
  do {
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      found = !IsDotEntry(data.cFileName);
    } else {
      found = m_bFiles && !(data.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN);
    }
  } while (!found && FindNextFile(find, &data));
  FindClose(find);
  return found;
}

// Collects the names before inserting, because AddItem appends at the end: the order of insertion
// is the order shown, folders first. A folder that cannot be read simply gets no children.
void CDirTreeCtrl::DisplayPath(HTREEITEM parent, const CString& folder) {
  const CString base = WithBackslash(folder);
  CSortStringArray folders;
  CSortStringArray files;
  WIN32_FIND_DATAW data{};
  HANDLE find = FindFirstFile(base + _T("*.*"), &data);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        if (!IsDotEntry(data.cFileName)) folders.Add(base + data.cFileName);
      } else if (m_bFiles) {
        files.Add(base + data.cFileName);
      }
    } while (FindNextFile(find, &data));
    FindClose(find);
  }
  // These are full paths with the same base, so sorting them sorts by name.
  folders.Sort();
  files.Sort();
  CWaitCursor wait;
  NoRedraw noRedraw(*this);
  for (int i = 0; i < folders.GetSize(); ++i) {
    HTREEITEM item = AddItem(parent, folders[i]);
    if (item && FindSubDir(folders[i])) InsertItem(_T(""), 0, 0, item);
  }
  for (int i = 0; i < files.GetSize(); ++i) AddItem(parent, files[i]);
}

void CDirTreeCtrl::DeleteChildren(HTREEITEM item) {
  for (HTREEITEM child = GetChildItem(item); child;) {
    // Fetched before the deletion, after which the child's handle can no longer be asked for its
    // sibling.
    HTREEITEM next = GetNextSiblingItem(child);
    DeleteItem(child);
    child = next;
  }
}

// Children are dropped in both directions: on expansion to remove the empty child, on collapse so
// that the next expansion reads the disk again.
void CDirTreeCtrl::OnItemExpanded(const NMTREEVIEW& info) {
  HTREEITEM item = info.itemNew.hItem;
  DeleteChildren(item);
  if (info.action == TVE_EXPAND) {
    DisplayPath(item, GetFullPath(item));
  } else {
    InsertItem(_T(""), 0, 0, item);
  }
}

CString CDirTreeCtrl::GetFullPath(HTREEITEM item) const {
  CString path;
  // Walks up to the top item, putting each text in front: "cal", then "Arvo\cal", then
  // "D:\Arvo\cal". A drive alone gives "D:", and a null item an empty path.
  for (; item; item = GetParentItem(item)) {
    CString text = GetItemText(item);
    if (text.Right(1) == _T("\\")) text = text.Left(text.GetLength() - 1);
    path = path.IsEmpty() ? text : text + _T("\\") + path;
  }
  return path;
}

bool CDirTreeCtrl::IsValidPath(const CString& path) const {
  bool onDrive = false;
  CString upper = path;
  upper.MakeUpper();
  for (HTREEITEM top = GetRootItem(); top && !onDrive; top = GetNextSiblingItem(top)) {
    CString drive = GetItemText(top);
    drive.MakeUpper();
    // Compares the start of the path with the top item's text: "d:\arvo" begins with "D:" once
    // both are in upper case.
    onDrive = upper.Left(drive.GetLength()) == drive;
  }
  const DWORD attributes = GetFileAttributes(path);
  return onDrive && attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The caller passes the text already in upper case; a null parent searches the top items.
HTREEITEM CDirTreeCtrl::FindChild(HTREEITEM parent, const CString& upperText) const {
  for (HTREEITEM item = parent ? GetChildItem(parent) : GetRootItem(); item; item = GetNextSiblingItem(item)) {
    CString text = GetItemText(item);
    text.MakeUpper();
    if (text == upperText) return item;
  }
  return nullptr;
}

BOOL CDirTreeCtrl::SetSelPath(const TCHAR* path) {
  if (!path || !IsValidPath(path)) return FALSE;
  CString rest = CString(path).Left(kMaxSelectPath);
  rest.MakeUpper();
  rest = WithBackslash(rest);
  NoRedraw noRedraw(*this);
  HTREEITEM current = nullptr;
  // Takes one component per round. "D:\Arvo" has become "D:\ARVO\", which gives "D:" and then
  // "ARVO"; the added final backslash is what lets the last component be found.
  for (int slash = rest.Find(_T('\\')); slash >= 0; slash = rest.Find(_T('\\'))) {
    const CString component = rest.Left(slash);
    rest = rest.Mid(slash + 1);
    // A doubled backslash yields an empty component, which would otherwise match an item's empty
    // child.
    if (component.IsEmpty()) continue;
    HTREEITEM item = FindChild(current, component);
    if (!item) return FALSE;
    if (GetItemState(item, TVIS_EXPANDED) & TVIS_EXPANDED) {
      Expand(item, TVE_COLLAPSE);
    }
    // Reads the children through the parent's notification, so the next round's FindChild has real
    // items to search.
    Expand(item, TVE_EXPAND);
    current = item;
  }
  if (!current) return FALSE;
  SelectItem(current);
  return TRUE;
}
