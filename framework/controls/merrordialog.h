// MErrorDialog: an exception chain in a modal box, its error codes on request. The edit is
// sized to the text (200 to 1000 by 30 to 700 pixels, scroll bars beyond) and the box around
// it. The template (1150) comes from merrordialog.qrc, which a library using the box adds to
// its resources.
#pragma once

#include "framework/core/mexception.h"
#include "platform/ui/mfc/afxctrls.h"
#include "platform/ui/mfc/afxdlg.h"

class MErrorDialog : public CDialog {
 public:
  static constexpr UINT kTemplateId = 1150;
  static constexpr int kTextId = 1151;
  static constexpr int kIconId = 1152;
  static constexpr int kDetailsId = 1153;

  explicit MErrorDialog(const MException& error, CWnd* parent = nullptr);

  const CString& GetTitle() const { return m_title; }
  const CString& GetMessage() const { return m_message; }
  const CString& GetDetails() const { return m_details; }

  // The edit's size for text, in pixels, as the layout chooses it, and whether each scroll bar
  // is on.
  struct TextSize {
    int width;
    int height;
    bool horizontalScroll;
    bool verticalScroll;
  };
  static TextSize MeasureText(HWND edit, const CString& text);

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;

 private:
  DECLARE_MESSAGE_MAP()
  void OnDetails();
  void Layout();

  CString m_title;
  CString m_message;
  CString m_details;
  CString m_text;
  CEdit m_edit;
  CStatic m_icon;
  CButton m_ok;
  CButton m_detailsButton;
};
