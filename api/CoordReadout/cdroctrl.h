// CDROCtrl: the child dialog that fills the read-out control: the labels X, Y and Z and their
// three values, each a fitted text window, in a grid that keeps its proportions as the dialog
// grows.
//
// The control stores the values of each update here (SetValues, on the caller's thread, under
// the dialog's lock) and posts the display message; the dialog formats and paints them on its
// own thread when it handles the message, so several updates before that show only the last.
// The dialog lets mouse input pass through it (every hit test answers HTTRANSPARENT).
#pragma once

#include <mutex>

#include "framework/controls/cstaticex.h"
#include "platform/ui/mfc/xtpresize.h"

class CDROCtrl : public CXTPResizeDialog {
 public:
  static constexpr UINT IDD = 201;
  static constexpr UINT kLabelX = 201, kLabelY = 202, kLabelZ = 203;
  static constexpr UINT kValueX = 204, kValueY = 205, kValueZ = 206;
  static constexpr UINT kDisplayMessage = 0x860;
  static constexpr UINT kClearMessage = 0x861;
  static constexpr COLORREF kTextColor = 0x200000;
  static constexpr COLORREF kWhite = 0xFFFFFF;
  static constexpr COLORREF kValidColor = 0xC4FFC4;
  static constexpr COLORREF kWarningColor = 0xFFC4C4;
  static constexpr COLORREF kOtherColor = 0xFFFFC4;

  CDROCtrl();

  // Stores the values of one update (the caller posts the display message).
  void SetValues(double x, double y, double z, int precision, ULONG status);
  BOOL m_displayStatusSeverity = FALSE;

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  LRESULT OnDisplay(WPARAM, LPARAM);
  LRESULT OnClear(WPARAM, LPARAM);
  LRESULT OnNcHitTest(CPoint point);
  DECLARE_MESSAGE_MAP()

 private:
  // The labels' background for a severity (status & 0xF0000000).
  COLORREF LabelColor(ULONG severity) const;
  void ColourLabels(COLORREF background);
  void Redraw();

  CStaticEx m_labels[3];
  CStaticEx m_values[3];
  std::mutex m_lock;
  double m_x = 0, m_y = 0, m_z = 0;
  int m_precision = 3;
  ULONG m_status = 0;
};
