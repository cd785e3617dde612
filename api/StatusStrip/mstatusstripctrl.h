// MStatusStripCtrl: the child dialog that fills the status bar control: one fitted text window
// (control 203, stretched over the dialog) and the table that turns an item status word into
// the string resource of its text, with and without a joint index.
//
// The control hands it each status as a posted message, so the text changes only on the
// dialog's thread, when the message is handled: the last one posted stays on screen.
#pragma once

#include <map>

#include "framework/controls/cstaticex.h"
#include "platform/ui/mfc/xtpresize.h"

class MStatusStripCtrl : public CXTPResizeDialog {
 public:
  static constexpr UINT IDD = 201;
  static constexpr UINT kTextId = 203;
  // wParam: the status word; lParam: the 1-based joint index, 0 for none.
  static constexpr UINT kShowStatusMessage = 0x86A;
  static constexpr UINT kClearMessage = 0x86B;

  MStatusStripCtrl();

  // The string resource of a status word's text, by its table entry, else by its severity.
  UINT TextId(ULONG status, ULONG jointIndex) const;

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  LRESULT OnShowStatus(WPARAM status, LPARAM jointIndex);
  LRESULT OnClear(WPARAM, LPARAM);
  DECLARE_MESSAGE_MAP()

 private:
  struct Texts {
    UINT withJoint;
    UINT withoutJoint;
  };

  void Show(const CString& text);

  CStaticEx m_text;
  std::map<ULONG, Texts> m_statusTexts;
};
