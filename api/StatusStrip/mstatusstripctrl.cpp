/*
 * Turns a posted status code and joint number into localised text and shows it in one large text
 * control. A table maps known codes to a pair of text ids, one for use with a joint and one
 * without; unknown codes fall back on their top four bits. Showing and clearing both end in Show,
 * which stores the text and repaints.
 */
#include "api/StatusStrip/mstatusstripctrl.h"

#include "framework/controls/moduletext.h"

BEGIN_MESSAGE_MAP(MStatusStripCtrl, CXTPResizeDialog)
  ON_MESSAGE(MStatusStripCtrl::kShowStatusMessage, &MStatusStripCtrl::OnShowStatus)
  ON_MESSAGE(MStatusStripCtrl::kClearMessage, &MStatusStripCtrl::OnClear)
END_MESSAGE_MAP()

MStatusStripCtrl::MStatusStripCtrl()
    : CXTPResizeDialog(IDD),
      m_statusTexts{
          {0x00000000, {3, 3}},   {0x10200123, {23, 8}},  {0x10201000, {24, 9}},
          {0x80100280, {6, 6}},   {0x801002D0, {7, 7}},   {0x80100320, {19, 19}},
          {0x80100370, {19, 19}}, {0x80100460, {20, 20}}, {0x80100500, {19, 19}},
          {0x801005A0, {19, 19}}, {0x80212000, {25, 10}}, {0x80212300, {26, 11}},
          {0x80212500, {27, 12}}, {0x80218000, {28, 13}}, {0x80308000, {17, 17}},
          {0xF00B0000, {4, 4}},   {0xF00FFFFF, {5, 5}},   {0xF0100C80, {20, 20}},
          {0xF0100D20, {20, 20}}, {0xF0100DC0, {20, 20}}, {0xF0100E60, {20, 20}},
          {0xF0100FA0, {20, 20}}, {0xF0101040, {19, 19}}, {0xF01010E0, {19, 19}},
          {0xF0101180, {19, 19}}, {0xF0101220, {19, 19}}, {0xF0108340, {20, 20}},
          {0xF011A0A0, {20, 20}}, {0xF0156CE0, {19, 19}}, {0xF0175590, {19, 19}},
          {0xF0175630, {19, 19}}, {0xF0175650, {19, 19}}, {0xF0175670, {19, 19}},
          {0xF0175690, {19, 19}}, {0xF01756B0, {19, 19}}, {0xF01756D0, {19, 19}},
          {0xF01756F0, {19, 19}}, {0xF0175750, {19, 19}}, {0xF0208000, {14, 14}},
          {0xF0208400, {15, 15}}, {0xF0208800, {16, 16}}, {0xF0212000, {25, 10}},
          {0xF0212300, {26, 11}}, {0xF0212500, {27, 12}}, {0xF0218000, {28, 13}},
          {0xF0380000, {18, 18}},
      } {}

// An exact table match wins over the severity. 0x80100280 is in the table and gives text 6;
// 0x80100281 is not, so its top digit 8 gives 22, and an unlisted code starting with F gives 5.
UINT MStatusStripCtrl::TextId(ULONG status, ULONG jointIndex) const {
  const auto found = m_statusTexts.find(status);
  if (found != m_statusTexts.end()) return jointIndex != 0 ? found->second.withJoint : found->second.withoutJoint;
  switch (status >> 28) {
    case 0x1: return 21;  // "Accuracy warning"
    case 0x8: return 22;  // "Out of range"
    default: return 5;    // "No position"
  }
}

// Runs again at each UpdateData call, including the one in Show.
void MStatusStripCtrl::DoDataExchange(CDataExchange* dx) {
  CXTPResizeDialog::DoDataExchange(dx);
  DDX_Control(dx, kTextId, m_text);
}

BOOL MStatusStripCtrl::OnInitDialog() {
  CXTPResizeDialog::OnInitDialog();
  // Anchoring opposite corners makes the text control grow and shrink with the dialog.
  SetResize(kTextId, XTP_ANCHOR_TOPLEFT, XTP_ANCHOR_BOTTOMRIGHT);
  LOGFONT font{};
  // A positive height asks for a character cell of this many units, internal leading included.
  font.lfHeight = 72;
  font.lfWeight = FW_NORMAL;
  font.lfCharSet = ANSI_CHARSET;
  font.lfOutPrecision = OUT_TT_PRECIS;
  font.lfClipPrecision = CLIP_DEFAULT_PRECIS;
  font.lfQuality = PROOF_QUALITY;
  font.lfPitchAndFamily = DEFAULT_PITCH;
  _tcscpy_s(font.lfFaceName, LF_FACESIZE, _T("Tahoma"));
  // The old font handle is deleted before it is overwritten, or it would leak.
  if (m_text.m_font) ::DeleteObject(m_text.m_font);
  m_text.m_font = ::CreateFontIndirect(&font);
  m_text.m_colorBackground = RGB(255, 255, 255);
  m_text.m_colorText = RGB(0, 0, 0);
  // Posted rather than called, so the blank text is set after initialisation; a status posted
  // later is handled after it and stays visible.
  PostMessage(kClearMessage);
  return TRUE;
}

LRESULT MStatusStripCtrl::OnShowStatus(WPARAM status, LPARAM jointIndex) {
  const auto joint = static_cast<ULONG>(jointIndex);
  const UINT id = TextId(static_cast<ULONG>(status), joint);
  CString text = LoadModuleText(id);
  // Entries without a joint index, and severity texts, take no argument.
  const auto found = m_statusTexts.find(static_cast<ULONG>(status));
  // Status 0x10201000 with joint 2 uses its text as a format string for the number 2. An unlisted
  // status with a joint skips this step and its text is shown as loaded.
  if (joint != 0 && found != m_statusTexts.end()) {
    CString formatted;
    formatted.Format(text, static_cast<unsigned>(joint));
    text = formatted;
  }
  Show(text);
  return 0;
}

LRESULT MStatusStripCtrl::OnClear(WPARAM, LPARAM) {
  Show(CString());
  return 0;
}

// The text must be stored before the repaint is requested. TRUE erases the background, so no
// remains of a longer previous text stay behind.
void MStatusStripCtrl::Show(const CString& text) {
  m_text.m_text = text;
  UpdateData(FALSE);
  m_text.Invalidate(TRUE);
}
