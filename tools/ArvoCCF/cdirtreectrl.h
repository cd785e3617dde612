// A folder tree filled from the file system: the drives at the top, a folder's children read
// when it is expanded (with an empty child standing for children not yet read), optionally the
// files too.
#pragma once

#include "platform/ui/generic_names.h"
#include "platform/ui/mfc/afxctrls.h"
#include "tools/ArvoCCF/csortstringarray.h"

class CDirTreeCtrl : public CTreeCtrl {
 public:
  // Shows the drives (`root` empty) or `root` with its children; FALSE without the system
  // image list.
  BOOL DisplayTree(const TCHAR* root, BOOL showFiles);
  // Expands the tree down to `path` and selects it; FALSE, selecting nothing, when the path
  // is not an existing folder on one of the tree's drives or not in the tree.
  BOOL SetSelPath(const TCHAR* path);
  // The item's path: its text and its parents' joined with backslashes.
  CString GetFullPath(HTREEITEM item) const;
  void SetShowFiles(BOOL showFiles) { m_bFiles = showFiles; }
  // The expansion the parent was told of (TVN_ITEMEXPANDED): re-reads or empties the item.
  void OnItemExpanded(const NMTREEVIEW& info);
  const CString& LastError() const { return m_strError; }

 private:
  BOOL DisplayDrives();
  HTREEITEM AddItem(HTREEITEM parent, const TCHAR* path);
  bool FindSubDir(const CString& folder) const;
  void DisplayPath(HTREEITEM parent, const CString& folder);
  void DeleteChildren(HTREEITEM item);
  HTREEITEM FindChild(HTREEITEM parent, const CString& upperText) const;
  bool IsValidPath(const CString& path) const;

  CString m_strError;
  HIMAGELIST m_imageList = nullptr;
  CString m_strRoot;
  BOOL m_bFiles = FALSE;
};
