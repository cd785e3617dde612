/*
 * Runs the wizard's two pages in one frame. Both pages are built when the dialog opens, and
 * ShowPage then swaps them, starting the procedure when its page appears and stopping it when the
 * page is left. Poses may arrive from a driver thread, so m_lock guards the page pointers while
 * they are created, used for forwarding and taken away. A probe change is posted as a message,
 * which moves the error box and the closing onto the dialog's own thread.
 */
#include "localisers/CoQuorinZeq/cmethodselectwizard.h"

#include "localisers/CoQuorinZeq/zeqresources.h"
#include "localisers/CoQuorinZeq/zeqsounds.h"
#include "platform/ui/sound.h"

namespace {
constexpr BYTE kClipTrueTypeAlways = 0x20;
}  // namespace

BEGIN_MESSAGE_MAP(CMethodSelectWizard, CDialog)
  ON_BN_CLICKED(IDC_WIZARD_NEXT, &CMethodSelectWizard::OnNext)
  ON_BN_CLICKED(IDC_WIZARD_CANCEL, &CMethodSelectWizard::OnCancelButton)
  ON_MESSAGE(CMethodSelectWizard::kProbeChangeMessage, &CMethodSelectWizard::OnProbeChange)
  ON_WM_DESTROY()
END_MESSAGE_MAP()

CMethodSelectWizard::CMethodSelectWizard(stZeqSettings& settings, const MString& settingsFolder, const MString& title,
                                         ZeqProbe& probe, CWnd* parent)
    : CDialog(IDD_WIZARD, parent), m_settings(settings), m_probe(probe) {
  m_title = title.IsEmpty() ? ZeqString(IDS_TITLE) : CString(static_cast<const TCHAR*>(title));
  LOGFONTW font{};
  // A negative height asks for a character height of 24 units, without the internal leading a
  // positive value would include.
  font.lfHeight = -24;
  font.lfWeight = FW_NORMAL;
  font.lfCharSet = DEFAULT_CHARSET;
  font.lfOutPrecision = OUT_TT_PRECIS;
  font.lfClipPrecision = kClipTrueTypeAlways;
  font.lfQuality = PROOF_QUALITY;
  const char16_t face[] = u"Microsoft Sans Serif";
  for (size_t i = 0; i < sizeof face / sizeof face[0]; ++i) font.lfFaceName[i] = face[i];
  m_font = CreateFontIndirectW(&font);
  // Without a settings folder there is no place to look for sound files, so sounds are configured
  // as disabled.
  if (settingsFolder.IsEmpty()) {
    ConfigureWizardSounds(MString(), false, true);
  } else {
    const MString sounds = settingsFolder + SafeSoundsFolder(settings.Sound.SoundsFolder) + _T("\\");
    ConfigureWizardSounds(sounds, settings.Sound.UseSoundCard && waveOutGetNumDevs() >= 1,
                          settings.Sound.DisableSounds);
  }
}

CMethodSelectWizard::~CMethodSelectWizard() {
  if (m_font) DeleteObject(m_font);
}

BOOL CMethodSelectWizard::OnInitDialog() {
  CDialog::OnInitDialog();
  HWND area = ::GetDlgItem(m_hWnd, IDC_WIZARD_PAGE_AREA);
  ::GetWindowRect(area, &m_pageArea);
  // The rectangle is converted as two points, from screen to client coordinates, because the pages
  // are later placed as children of this window.
  MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&m_pageArea), 2);
  RECT client{};
  GetClientRect(&client);
  // A client area of exactly 1164 by 790 selects the large layout. The frame's share is added back
  // because MoveWindow takes outer sizes: a window 1180 wide has a frame of 16, so it becomes 1021
  // wide.
  if (client.right == 1164 && client.bottom == 790) {
    m_large = true;
    RECT window{};
    GetWindowRect(&window);
    const int frameX = (window.right - window.left) - client.right;
    const int frameY = (window.bottom - window.top) - client.bottom;
    MoveWindow(window.left, window.top, 1005 + frameX, 680 + frameY);
    m_pageArea = RECT{0, 0, 998, 588};
    ::MoveWindow(::GetDlgItem(m_hWnd, IDC_WIZARD_NEXT), 602, 590, 180, 41, TRUE);
    ::MoveWindow(::GetDlgItem(m_hWnd, IDC_WIZARD_CANCEL), 795, 590, 180, 41, TRUE);
  }
  {
    // Creating the pages under the lock means ForwardPosition finds either no procedure page or
    // one whose creation has been completed.
    std::lock_guard<std::mutex> hold(m_lock);
    m_selection = std::make_unique<CSelectMethodPage>(m_settings, m_probe, m_font, [this] { UpdateTitle(); });
    m_selection->Create(IDD_SELECT_METHOD, this);
    m_procedure = std::make_unique<CCalibrationProcedurePage>(m_settings, m_probe, m_result, m_font, m_large);
    m_procedure->Create(IDD_PROCEDURE, this);
  }
  for (CDialog* page : {static_cast<CDialog*>(m_selection.get()), static_cast<CDialog*>(m_procedure.get())}) {
    RECT size{};
    page->GetWindowRect(&size);
    // The pages keep their own size and take only their position from the page area.
    page->MoveWindow(m_pageArea.left, m_pageArea.top, size.right - size.left, size.bottom - size.top);
    page->ShowWindow(SW_HIDE);
  }
  SetDlgItemText(IDC_WIZARD_NEXT, ZeqString(IDS_CALIBRATE));
  for (int id : {IDC_WIZARD_NEXT, IDC_WIZARD_CANCEL}) {
    ::SendMessage(::GetDlgItem(m_hWnd, id), WM_SETFONT, reinterpret_cast<WPARAM>(m_font), TRUE);
  }
  // m_currentPage is still -1 here, so no page is left and the first one is simply shown.
  ShowPage(0);
  UpdateTitle();
  return TRUE;
}

void CMethodSelectWizard::UpdateTitle() {
  UINT name = IDS_NAME_SPHERE;
  if (m_settings.ActiveMethod == 0) name = m_settings.StaticCapture ? IDS_NAME_STATIC : IDS_NAME_DYNAMIC;
  SetWindowText(m_title + ZeqString(name));
}

void CMethodSelectWizard::ShowPage(int page) {
  if (page == m_currentPage) return;
  if (m_currentPage == 0) {
    // The selection page can refuse to be left; the switch is then dropped and m_currentPage stays
    // 0.
    if (!m_selection->Leave()) return;
    m_selection->ShowWindow(SW_HIDE);
  } else if (m_currentPage == 1) {
    m_procedure->Stop();
    m_procedure->ShowWindow(SW_HIDE);
  }
  m_currentPage = page;
  if (page == 0) {
    m_selection->RefreshDescription();
    m_selection->ShowWindow(SW_SHOW);
    SetDlgItemText(IDC_WIZARD_NEXT, ZeqString(IDS_CALIBRATE));
  } else {
    m_procedure->Start();
    m_procedure->ShowWindow(SW_SHOW);
    SetDlgItemText(IDC_WIZARD_NEXT, ZeqString(IDS_BACK));
  }
}

void CMethodSelectWizard::OnNext() {
  ShowPage(m_currentPage == 0 ? 1 : 0);
}

void CMethodSelectWizard::OnCancelButton() {
  EndDialog(IDCANCEL);
}

void CMethodSelectWizard::ForwardPosition(const ZeqPosition& pose) {
  std::lock_guard<std::mutex> hold(m_lock);
  // The lock is held through the queueing, so OnDestroy cannot take the page away in the middle of
  // it.
  if (m_procedure && m_procedure->m_hWnd) m_procedure->QueuePosition(pose);
}

void CMethodSelectWizard::PostProbeChange(LONG probeId, BYTE tipId) {
  // A difference in either id counts as a change. The first one sets the flag, and later calls
  // return early so that one message is posted.
  if ((probeId == m_probe.ProbeId && tipId == m_probe.TipId) || m_probeChanged) return;
  m_probeChanged = true;
  PostMessage(kProbeChangeMessage);
}

LRESULT CMethodSelectWizard::OnProbeChange(WPARAM, LPARAM) {
  AfxMessageBox(ZeqString(IDS_PROBE_CHANGED), MB_ICONERROR);
  EndDialog(IDCANCEL);
  return 0;
}

void CMethodSelectWizard::OnDestroy() {
  if (m_currentPage == 1) m_procedure->Stop();
  std::unique_ptr<CCalibrationProcedurePage> procedure;
  {
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_selection) m_selection->DestroyWindow();
    m_selection.reset();
    procedure = std::move(m_procedure);  // unlinked: a pose arriving now is dropped
  }
  // Destroyed after the lock is released, so a thread forwarding a pose does not wait for the
  // window to close. The local pointer frees the page on return.
  if (procedure) procedure->DestroyWindow();
}
