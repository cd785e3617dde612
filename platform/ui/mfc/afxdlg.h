// CDialog and dialog data exchange.
//
// A CDialog is made from its template in the module's current resources; DoModal runs the
// platform's modal loop with the dialog's PreTranslateMessage (IsDialogMessage by default). OK
// saves and checks the data (UpdateData(TRUE)) before it ends the dialog with IDOK; Cancel ends
// it with IDCANCEL.
//
// DDX_Text reads and writes numbers and texts of edits; a text that is no number shows the
// framework's prompt ("Please enter an integer.", "Please enter a number.", "Please enter a
// positive integer.") and a DDV check outside its bounds "Please enter an integer between %1
// and %2." or "Please enter a number between %1 and %2."; then the edit gets the focus and its
// text selected, and UpdateData returns FALSE.
#pragma once

#include "platform/ui/mfc/afxwnd.h"

class CDataExchange {
 public:
  struct Failed {};

  CDataExchange(CWnd* dialog, BOOL saveAndValidate) : m_pDlgWnd(dialog), m_bSaveAndValidate(saveAndValidate) {}
  // The control `id`, remembered as the one a failure returns to.
  HWND PrepareCtrl(int id);
  HWND PrepareEditCtrl(int id);
  // Shows `prompt` (when not null), returns the focus to the last control and ends the exchange.
  [[noreturn]] void Fail(const TCHAR* prompt = nullptr);

  CWnd* m_pDlgWnd;
  BOOL m_bSaveAndValidate;
  HWND m_lastControl = nullptr;
  bool m_lastIsEdit = false;
};

void DDX_Text(CDataExchange* dx, int id, int& value);
void DDX_Text(CDataExchange* dx, int id, UINT& value);
void DDX_Text(CDataExchange* dx, int id, double& value);
void DDX_Text(CDataExchange* dx, int id, CString& value);
void DDX_Check(CDataExchange* dx, int id, int& value);
// Subclasses the control `id` with `control` the first time.
void DDX_Control(CDataExchange* dx, int id, CWnd& control);
void DDV_MinMaxInt(CDataExchange* dx, int value, int min, int max);
void DDV_MinMaxUInt(CDataExchange* dx, UINT value, UINT min, UINT max);
void DDV_MinMaxDouble(CDataExchange* dx, double const& value, double min, double max);

class CDialog : public CWnd {
 public:
  CDialog() = default;
  explicit CDialog(UINT templateId, CWnd* parent = nullptr) : m_nIDHelp(templateId), m_pParentWnd(parent) {}

  virtual INT_PTR DoModal();
  // A modeless dialog (a child page when the template says WS_CHILD).
  virtual BOOL Create(UINT templateId, CWnd* parent = nullptr);
  void EndDialog(int result) { ::EndDialog(m_hWnd, result); }
  virtual BOOL OnInitDialog();
  virtual void OnOK();
  virtual void OnCancel();
  BOOL PreTranslateMessage(MSG* msg) override;
  void GotoDlgCtrl(CWnd* control);
  void NextDlgCtrl() const { ::SendMessage(m_hWnd, WM_NEXTDLGCTL, 0, 0); }
  void SetDefID(UINT id) { ::SendMessage(m_hWnd, DM_SETDEFID, id, 0); }
  BOOL CheckRadioButton(int first, int last, int check) { return ::CheckRadioButton(m_hWnd, first, last, check); }
  UINT IsDlgButtonChecked(int id) const { return ::IsDlgButtonChecked(m_hWnd, id); }
  void CheckDlgButton(int id, UINT check) { ::CheckDlgButton(m_hWnd, id, check); }

  UINT m_nIDHelp = 0;
  CWnd* m_pParentWnd = nullptr;

 protected:
  DECLARE_MESSAGE_MAP()

 private:
  static INT_PTR DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  HWND Make(UINT templateId, HWND parent);
};
