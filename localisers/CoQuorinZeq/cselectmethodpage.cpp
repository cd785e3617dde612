/*
 * Lets the operator choose the measuring method and its one numeric input, and keeps the controls
 * in step with the shared settings. A click on a method or capture button writes that choice to
 * the settings at once, switches the dependent controls, refreshes the texts and calls the
 * method-changed callback. The diameter and angle take another path: they stay in the edits and
 * page members until Leave has checked them, and only then reach the settings. The enabled state
 * of an edit therefore matters beyond its looks, because it decides whether the data exchange
 * reads that edit.
 */
#include "localisers/CoQuorinZeq/cselectmethodpage.h"

#include <algorithm>

#include "localisers/CoQuorinZeq/zeqresources.h"
#include "platform/ui/paint.h"

namespace {

constexpr int kLeft = 23;
constexpr int kButtonWidth = 267, kButtonHeight = 39;
constexpr int kGap = 17;
constexpr int kRowY = 494;
constexpr int kRowHeight = 32;
// The text column ends at this x, and the page itself may be no wider than kMaxPageWidth.
constexpr int kMaxRight = 986;
constexpr int kMaxPageWidth = 998;

}  // namespace

BEGIN_MESSAGE_MAP(CSelectMethodPage, CDialog)
  ON_BN_CLICKED(IDC_CONE, &CSelectMethodPage::OnCone)
  ON_BN_CLICKED(IDC_SPHERE, &CSelectMethodPage::OnSphere)
  ON_BN_CLICKED(IDC_STATIC_POINTS, &CSelectMethodPage::OnStaticPoints)
  ON_BN_CLICKED(IDC_DYNAMIC_POINTS, &CSelectMethodPage::OnDynamicPoints)
END_MESSAGE_MAP()

CSelectMethodPage::CSelectMethodPage(stZeqSettings& settings, const ZeqProbe& probe, HFONT font,
                                     std::function<void()> methodChanged)
    : CDialog(IDD_SELECT_METHOD),
      m_settings(settings),
      m_probe(probe),
      m_font(font),
      m_methodChanged(std::move(methodChanged)) {
  m_diameterEdit.decimals = 2;
  m_angleEdit.decimals = 0;
}

// The bitmaps are loaded without LR_SHARED, so the page owns them and must delete them. A picture
// that failed to load is null and is skipped.
CSelectMethodPage::~CSelectMethodPage() {
  for (HBITMAP picture : m_pictures) {
    if (picture) DeleteObject(picture);
  }
}

BOOL CSelectMethodPage::OnInitDialog() {
  // Both edits are subclassed before their first text is set, so that CEditFloat is already in
  // place when it arrives.
  m_diameterEdit.SubclassDlgItem(IDC_SPHERE_DIAMETER, this);
  m_angleEdit.SubclassDlgItem(IDC_ANGLE, this);
  const int pictures[] = {IDC_CONE_PICTURE, IDC_SPHERE_PICTURE};
  const UINT bitmaps[] = {IDB_CONE, IDB_SPHERE};
  for (int i = 0; i < 2; ++i) {
    m_pictures[i] = reinterpret_cast<HBITMAP>(LoadImageW(AfxGetResourceHandle(), MAKEINTRESOURCEW(bitmaps[i]),
                                                    IMAGE_BITMAP, 240, 240, 0));
    ::SendDlgItemMessage(m_hWnd, pictures[i], STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(m_pictures[i]));
  }
  // This walks the direct children and gives each the font that TextWidth measures with; a
  // different font here would make the measured label widths wrong.
  for (HWND child = ::GetWindow(m_hWnd, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
    ::SendMessage(child, WM_SETFONT, reinterpret_cast<WPARAM>(m_font), TRUE);
  }
  // Method 0 is the cone; any other value is shown as the sphere.
  const bool cone = m_settings.ActiveMethod == 0;
  CheckDlgButton(IDC_CONE, cone ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(IDC_SPHERE, cone ? BST_UNCHECKED : BST_CHECKED);
  CheckDlgButton(IDC_STATIC_POINTS, cone && m_settings.StaticCapture ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(IDC_DYNAMIC_POINTS, cone && !m_settings.StaticCapture ? BST_CHECKED : BST_UNCHECKED);
  GetDlgItem(IDC_STATIC_POINTS)->EnableWindow(cone);
  GetDlgItem(IDC_DYNAMIC_POINTS)->EnableWindow(cone);
  // Both members are filled from the settings, even the one whose edit is about to be disabled:
  // the data exchange skips a disabled edit, yet Leave stores both members.
  m_diameter = m_settings.Sphere.Diameter;
  m_angle = static_cast<UINT>(m_settings.ConeDynamic.EndAngle);
  CString text;
  text.Format(_T("%.2f"), m_diameter);
  m_diameterEdit.SetWindowText(text);
  text.Format(_T("%u"), m_angle);
  m_angleEdit.SetWindowText(text);
  EnableDiameter(!cone);
  EnableAngle(cone && !m_settings.StaticCapture);
  ShowSelection();
  // This comes after the general setup so that it overrides a stored cone choice. OnSphere also
  // writes the settings and runs the callback, so the callback can be called before the dialog has
  // finished initialising.
  if (m_probe.IsElectronic) {
    GetDlgItem(IDC_CONE)->EnableWindow(FALSE);
    OnSphere();
  }
  // The layout measures label texts, so it needs the font and the controls to be ready.
  Layout();
  return TRUE;
}

// Only enabled edits are exchanged and checked, so bad text left in a disabled edit cannot block
// the page. With the cone and static capture neither is read, and both members keep their earlier
// values. The range admits a diameter of 0, which Leave refuses separately for the sphere.
void CSelectMethodPage::DoDataExchange(CDataExchange* dx) {
  if (GetDlgItem(IDC_SPHERE_DIAMETER)->IsWindowEnabled()) {
    DDX_Text(dx, IDC_SPHERE_DIAMETER, m_diameter);
    DDV_MinMaxDouble(dx, m_diameter, 0.0, 150.0);
  }
  if (GetDlgItem(IDC_ANGLE)->IsWindowEnabled()) {
    DDX_Text(dx, IDC_ANGLE, m_angle);
    DDV_MinMaxUInt(dx, m_angle, static_cast<UINT>(stZeqSettings::kMinAngle), static_cast<UINT>(stZeqSettings::kMaxAngle));
  }
}

// The numbers are stored only after every check has passed, so a refusal leaves the stored
// diameter and end angle as they were. The method and capture mode are not held back this way,
// since the click handlers have already written them.
bool CSelectMethodPage::Leave() {
  if (!UpdateData(TRUE)) return false;
  const bool sphere = m_settings.ActiveMethod != 0;
  const bool dynamic = !sphere && !m_settings.StaticCapture;
  // An end angle equal to the start angle leaves the dynamic cone no slot to fill.
  if (dynamic && static_cast<LONG>(m_angle) == m_settings.ConeDynamic.StartAngle) {
    CString prompt;
    prompt.Format(ZeqString(IDS_END_ANGLE_TOO_SMALL), m_settings.ConeDynamic.StartAngle);
    AfxMessageBox(prompt, MB_ICONEXCLAMATION);
    m_angleEdit.SetFocus();
    return false;
  }
  // Without a diameter the sphere fit would take the ball's radius for the distance.
  if (sphere && !(m_diameter > 0.0)) {
    AfxMessageBox(ZeqString(IDS_SPHERE_DIAMETER_ZERO), MB_ICONEXCLAMATION);
    m_diameterEdit.SetFocus();
    return false;
  }
  m_settings.Sphere.Diameter = m_diameter;
  m_settings.ConeDynamic.EndAngle = static_cast<LONG>(m_angle);
  return true;
}

// Cancelling is passed on to the parent window, because the default handler would end this page's
// dialog alone.
void CSelectMethodPage::OnCancel() {
  ::SendMessage(::GetParent(m_hWnd), WM_COMMAND, IDCANCEL, 0);
}

// Label, edit and unit are switched together; the state of the edit also tells DoDataExchange
// whether to read the angle.
void CSelectMethodPage::EnableAngle(bool on) {
  for (int id : {IDC_ANGLE_LABEL, IDC_ANGLE, IDC_ANGLE_UNIT}) GetDlgItem(id)->EnableWindow(on);
}

void CSelectMethodPage::EnableDiameter(bool on) {
  for (int id : {IDC_SPHERE_DIAMETER_LABEL, IDC_SPHERE_DIAMETER, IDC_SPHERE_DIAMETER_UNIT}) {
    GetDlgItem(id)->EnableWindow(on);
  }
}

// The texts are chosen from the settings, not from the buttons, so handlers must update the
// settings before calling this.
void CSelectMethodPage::ShowSelection() {
  UINT name = IDS_NAME_SPHERE, description = IDS_DESCRIPTION_SPHERE;
  if (m_settings.ActiveMethod == 0) {
    name = m_settings.StaticCapture ? IDS_NAME_STATIC : IDS_NAME_DYNAMIC;
    description = m_settings.StaticCapture ? IDS_DESCRIPTION_STATIC : IDS_DESCRIPTION_DYNAMIC;
  }
  SetDlgItemText(IDC_SELECTION, ZeqString(name));
  SetDlgItemText(IDC_DESCRIPTION, ZeqString(description));
}

void CSelectMethodPage::RefreshDescription() {
  ShowSelection();
}

// The probe is tested again at the click because the page holds a reference to it, not a copy. The
// capture buttons are restored from StaticCapture, which OnSphere leaves alone: going from static
// cone to sphere and back selects static again.
void CSelectMethodPage::OnCone() {
  if (m_probe.IsElectronic) {
    GetDlgItem(IDC_CONE)->EnableWindow(FALSE);
    OnSphere();
    return;
  }
  m_settings.ActiveMethod = 0;
  CheckDlgButton(IDC_CONE, BST_CHECKED);
  CheckDlgButton(IDC_SPHERE, BST_UNCHECKED);
  EnableDiameter(false);
  GetDlgItem(IDC_STATIC_POINTS)->EnableWindow(TRUE);
  GetDlgItem(IDC_DYNAMIC_POINTS)->EnableWindow(TRUE);
  CheckDlgButton(IDC_STATIC_POINTS, m_settings.StaticCapture ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(IDC_DYNAMIC_POINTS, m_settings.StaticCapture ? BST_UNCHECKED : BST_CHECKED);
  EnableAngle(!m_settings.StaticCapture);
  ShowSelection();
  if (m_methodChanged) m_methodChanged();
}

// Both capture buttons are cleared and disabled, but the stored capture mode is kept for a return
// to the cone.
void CSelectMethodPage::OnSphere() {
  m_settings.ActiveMethod = 1;
  CheckDlgButton(IDC_SPHERE, BST_CHECKED);
  CheckDlgButton(IDC_CONE, BST_UNCHECKED);
  EnableAngle(false);
  EnableDiameter(true);
  CheckDlgButton(IDC_STATIC_POINTS, BST_UNCHECKED);
  CheckDlgButton(IDC_DYNAMIC_POINTS, BST_UNCHECKED);
  GetDlgItem(IDC_STATIC_POINTS)->EnableWindow(FALSE);
  GetDlgItem(IDC_DYNAMIC_POINTS)->EnableWindow(FALSE);
  ShowSelection();
  if (m_methodChanged) m_methodChanged();
}

// The angle belongs to dynamic capture, so its edit is disabled here and OnDynamicPoints enables
// it again.
void CSelectMethodPage::OnStaticPoints() {
  m_settings.StaticCapture = true;
  CheckDlgButton(IDC_STATIC_POINTS, BST_CHECKED);
  CheckDlgButton(IDC_DYNAMIC_POINTS, BST_UNCHECKED);
  EnableAngle(false);
  ShowSelection();
  if (m_methodChanged) m_methodChanged();
}

void CSelectMethodPage::OnDynamicPoints() {
  m_settings.StaticCapture = false;
  CheckDlgButton(IDC_DYNAMIC_POINTS, BST_CHECKED);
  CheckDlgButton(IDC_STATIC_POINTS, BST_UNCHECKED);
  EnableAngle(true);
  ShowSelection();
  if (m_methodChanged) m_methodChanged();
}

// The page's font is selected into the device context first, as the context would otherwise
// measure with its default font. The old font goes back before the context is released.
int CSelectMethodPage::TextWidth(int id) const {
  CString text = GetDlgItem(id)->GetWindowTextString();
  HDC dc = ::GetDC(m_hWnd);
  HGDIOBJ old = SelectObject(dc, m_font);
  SIZE size{};
  GetTextExtentPoint32W(dc, text, text.GetLength(), &size);
  SelectObject(dc, old);
  ::ReleaseDC(m_hWnd, dc);
  return size.cx;
}

// Places three columns from left to right, each starting where the previous one allows, then sizes
// the group box and the page around them.
void CSelectMethodPage::Layout() {
  auto place = [this](int id, int x, int y, int w, int h) { ::MoveWindow(::GetDlgItem(m_hWnd, id), x, y, w, h, TRUE); };
  place(IDC_CONE, kLeft, 59, kButtonWidth, kButtonHeight);
  place(IDC_CONE_PICTURE, kLeft, 115, kButtonWidth, kButtonWidth);
  place(IDC_STATIC_POINTS, kLeft, 382, kButtonWidth, kButtonHeight);
  place(IDC_DYNAMIC_POINTS, kLeft, 438, kButtonWidth, kButtonHeight);

  int x = kLeft;
  // Each label gets its text's width up to a cap, so a long translation is cut off instead of
  // pushing the row on without limit.
  const int angleLabel = std::min(TextWidth(IDC_ANGLE_LABEL), 141);
  place(IDC_ANGLE_LABEL, x, kRowY, angleLabel, kRowHeight);
  x += angleLabel + kGap;
  const int angleEdit = 51;
  place(IDC_ANGLE, x, kRowY, angleEdit, kRowHeight);
  x += angleEdit + kGap;
  const int angleUnit = std::min(TextWidth(IDC_ANGLE_UNIT), 47);
  place(IDC_ANGLE_UNIT, x, kRowY, angleUnit, kRowHeight);
  x += angleUnit;

  // The second column normally starts at 307, which is 23 + 267 + 17. With angle label and unit at
  // their caps the row ends at 23 + 141 + 17 + 51 + 17 + 47 = 296, so the column moves to 313.
  const int second = std::max(307, x + kGap);
  place(IDC_SPHERE, second, 59, kButtonWidth, kButtonHeight);
  place(IDC_SPHERE_PICTURE, second, 115, kButtonWidth, kButtonWidth);
  int dx = second;
  const int diameterLabel = std::min(TextWidth(IDC_SPHERE_DIAMETER_LABEL), 219);
  place(IDC_SPHERE_DIAMETER_LABEL, dx, kRowY, diameterLabel, kRowHeight);
  dx += diameterLabel + kGap;
  const int diameterEdit = 85;
  place(IDC_SPHERE_DIAMETER, dx, kRowY, diameterEdit, kRowHeight);
  dx += diameterEdit + kGap;
  const int diameterUnit = std::min(TextWidth(IDC_SPHERE_DIAMETER_UNIT), 47);
  place(IDC_SPHERE_DIAMETER_UNIT, dx, kRowY, diameterUnit, kRowHeight);
  dx += diameterUnit;

  // The step of 284 is a button width plus a gap. With the second column at 307 the third starts
  // at 591 and its texts are 986 - 591 = 395 wide; the lower bound of 0 prevents a negative width.
  const int third = second + 284;
  const int textWidth = std::max(kMaxRight - third, 0);
  place(IDC_SELECTION, third, 59, textWidth, kButtonHeight);
  place(IDC_DESCRIPTION, third, 115, textWidth, 346);

  // The right edge is that of the widest column, whichever it is.
  const int right = std::max({dx, third + textWidth, second + kButtonWidth});
  const int bottom = std::max(kRowY + kRowHeight, 115 + 346);
  place(IDC_METHODS_GROUP, 11, 11, right + 12 - 11, bottom + 12 - 11);
  // With right at 986 the sum is 1009, so the page is held to 998; the height is 526 + 23 = 549.
  MoveWindow(0, 0, std::min(right + 23, kMaxPageWidth), bottom + 23);
}
