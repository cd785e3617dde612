/*
 * Carries stored values to the screen. SetValues fills the locked members; OnDisplay copies them
 * out, decides between numbers and hyphens by the severity, and writes texts and colours into the
 * six child windows, which Redraw then invalidates. OnClear ends the same way but does not touch
 * the stored values. OnInitDialog prepares texts, anchors, fonts and colours before either message
 * is handled.
 */
#include "api/CoordReadout/cdroctrl.h"

#include "platform/ui/window.h"

namespace {

constexpr UINT kLabelFormat = DT_CENTER | DT_VCENTER;
constexpr UINT kValueFormat = DT_RIGHT | DT_VCENTER;
// The severity is the top four bits, compared as a whole: 0x80212000 gives 0x80000000, an error,
// and 0xF00FFFFF gives 0xF0000000, no data.
constexpr ULONG kSeverityMask = 0xF0000000;
constexpr ULONG kSeverityWarning = 0x10000000;
constexpr ULONG kSeverityError = 0x80000000;
constexpr ULONG kSeverityNoData = 0xF0000000;

// The grid's anchors: the fractions of the dialog's growth each corner follows.
struct Anchors {
  UINT id;
  CXTPResizePoint topLeft, bottomRight;
};
// When the dialog grows by 100 pixels each way, label X's right edge moves by 10 and its bottom by
// 32, while value X's left edge moves by 10 and its right by 100, so the two columns keep meeting.
constexpr Anchors kAnchors[] = {
    {CDROCtrl::kLabelX, {0, 0}, {0.1, 0.32}},    {CDROCtrl::kLabelY, {0, 0.33}, {0.1, 0.65}},
    {CDROCtrl::kLabelZ, {0, 0.66}, {0.1, 0.98}}, {CDROCtrl::kValueX, {0.1, 0}, {1.0, 0.32}},
    {CDROCtrl::kValueY, {0.1, 0.33}, {1.0, 0.65}}, {CDROCtrl::kValueZ, {0.1, 0.66}, {1.0, 0.98}},
};

LOGFONT ReadoutFont() {
  LOGFONT font{};
  font.lfHeight = 72;
  font.lfWeight = FW_NORMAL;
  font.lfCharSet = ANSI_CHARSET;
  font.lfOutPrecision = OUT_TT_PRECIS;
  font.lfClipPrecision = CLIP_DEFAULT_PRECIS;
  font.lfQuality = PROOF_QUALITY;
  font.lfPitchAndFamily = DEFAULT_PITCH;
  _tcscpy_s(font.lfFaceName, LF_FACESIZE, _T("Lucida Console"));
  return font;
}

}  // namespace

BEGIN_MESSAGE_MAP(CDROCtrl, CXTPResizeDialog)
  ON_MESSAGE(CDROCtrl::kDisplayMessage, &CDROCtrl::OnDisplay)
  ON_MESSAGE(CDROCtrl::kClearMessage, &CDROCtrl::OnClear)
  ON_WM_NCHITTEST()
END_MESSAGE_MAP()

CDROCtrl::CDROCtrl() : CXTPResizeDialog(IDD) {}

void CDROCtrl::SetValues(double x, double y, double z, int precision, ULONG status) {
  // All five members change under one lock, so OnDisplay cannot mix the values of two updates.
  std::lock_guard guard(m_lock);
  m_x = x;
  m_y = y;
  m_z = z;
  m_precision = precision;
  m_status = status;
}

void CDROCtrl::DoDataExchange(CDataExchange* dx) {
  CXTPResizeDialog::DoDataExchange(dx);
  for (int i = 0; i < 3; ++i) {
    // Relies on the ids being consecutive: 201 to 203 for the labels, 204 to 206 for the values.
    DDX_Control(dx, kLabelX + i, m_labels[i]);
    DDX_Control(dx, kValueX + i, m_values[i]);
  }
}

BOOL CDROCtrl::OnInitDialog() {
  CXTPResizeDialog::OnInitDialog();
  const TCHAR* names[] = {_T("X"), _T("Y"), _T("Z")};
  for (int i = 0; i < 3; ++i) {
    m_labels[i].m_text = names[i];
    m_labels[i].m_format = kLabelFormat;
    m_values[i].m_format = kValueFormat;
  }
  for (const Anchors& a : kAnchors) SetResize(a.id, a.topLeft, a.bottomRight);
  const LOGFONT description = ReadoutFont();
  for (int i = 0; i < 3; ++i) {
    for (CStaticEx* window : {&m_labels[i], &m_values[i]}) {
      // Each window has a font handle of its own, and an earlier one is deleted before it is
      // replaced.
      if (window->m_font) ::DeleteObject(window->m_font);
      window->m_font = ::CreateFontIndirect(&description);
      window->m_colorBackground = kWhite;
      window->m_colorText = kTextColor;
    }
  }
  // Posted, not called, so a display message posted after creation is handled later and its values
  // win.
  PostMessage(kClearMessage);
  return TRUE;
}

// A COLORREF holds blue in its high byte, so kWarningColor (0xFFC4C4) is a pale blue and
// kOtherColor (0xFFFFC4) a pale cyan.
COLORREF CDROCtrl::LabelColor(ULONG severity) const {
  if (!m_displayStatusSeverity) return kWhite;
  switch (severity) {
    case 0: return kValidColor;
    case kSeverityWarning:
    case kSeverityError: return kWarningColor;
    default: return kOtherColor;
  }
}

void CDROCtrl::ColourLabels(COLORREF background) {
  for (CStaticEx& label : m_labels) {
    label.m_colorBackground = background;
    label.m_colorText = kTextColor;
  }
}

LRESULT CDROCtrl::OnDisplay(WPARAM, LPARAM) {
  double values[3];
  int precision = 0;
  ULONG status = 0;
  {
    // Only the copying is done under the lock; formatting and drawing do not hold up SetValues.
    std::lock_guard guard(m_lock);
    values[0] = m_x;
    values[1] = m_y;
    values[2] = m_z;
    precision = m_precision;
    status = m_status;
  }
  const ULONG severity = status & kSeverityMask;
  if (severity == kSeverityError || severity == kSeverityNoData) {
    for (CStaticEx& value : m_values) value.m_text = _T("-");
  } else {
    CString format;
    // Builds the format from the precision: 3 gives "%.3f".
    format.Format(_T("%%.%df"), precision);
    CString texts[3];
    int longest = 0;
    for (int i = 0; i < 3; ++i) {
      texts[i].Format(format, values[i]);
      // All three values get the longest text as their sample, so they share one font height. For
      // "-12.345", "0.000" and "1234.567" that is the third, with 8 characters; on a tie the first
      // stays.
      if (texts[i].GetLength() > texts[longest].GetLength()) longest = i;
    }
    for (int i = 0; i < 3; ++i) {
      m_values[i].m_text = texts[i];
      m_values[i].m_fitSample = texts[longest];
    }
  }
  ColourLabels(LabelColor(severity));
  Redraw();
  return 0;
}

LRESULT CDROCtrl::OnClear(WPARAM, LPARAM) {
  for (CStaticEx& value : m_values) value.m_text = _T("-");
  // Severity 0 gives the valid colour while severity is shown, and white otherwise.
  ColourLabels(LabelColor(0));
  Redraw();
  return 0;
}

void CDROCtrl::Redraw() {
  UpdateData(FALSE);
  // Without RDW_UPDATENOW this only marks the dialog and its children for painting; they paint
  // when their paint messages are handled.
  RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

LRESULT CDROCtrl::OnNcHitTest(CPoint) { return HTTRANSPARENT; }
