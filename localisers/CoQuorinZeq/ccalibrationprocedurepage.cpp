/*
 * Runs the capture step of the wizard: poses are queued under a lock, and a posted message has the
 * window's thread drain them one by one. Each pose first brings the procedure to the page's
 * current step, then may capture a point, and last may delete one. A capture or deletion moves
 * m_step, which selects the pictures and, once the table is full, starts the calculation. Start
 * builds the view and the procedure for the chosen method, and Stop takes them down; between them
 * a watchdog timer halts everything when poses stop coming. The button state in g_captureState
 * outlives the page.
 */
#include "localisers/CoQuorinZeq/ccalibrationprocedurepage.h"

#include <algorithm>

#include "localisers/CoQuorinZeq/zeqresources.h"
#include "localisers/CoQuorinZeq/zeqsounds.h"
#include "platform/time/clock.h"
#include "platform/ui/paint.h"

namespace {

// What carries over between visits and wizard runs of the process: whether the capture button
// has been seen released, whether the end of the current sweep was announced, and the step last
// passed to the procedure.
struct ProcedureCaptureState {
  // Set by a pose with the button up and cleared by a capture, so one long press cannot take
  // several points.
  bool armed = false;
  // Keeps the end-of-sweep sound from repeating until a pose finds the sweep incomplete again.
  bool sweepAnnounced = false;
  // Lets ProcessPosition tell a step that runs ahead from one that was moved back.
  int lastStep = 0;
};
ProcedureCaptureState g_captureState;

// The sphere's view bitmaps: 50 entries per direction, the first the direction's own, then
// one per point up to the ninth; 0 is no picture.
UINT SphereViewBitmap(int band, int pointIndex) {
  if (pointIndex == 0) return IDB_SPHERE_VIEW_1 + static_cast<UINT>(band);
  // Band 2, point 4 gives 262 + 18 + 3 = 283.
  if (pointIndex >= 1 && pointIndex <= 9) return 262 + 9 * static_cast<UINT>(band) + static_cast<UINT>(pointIndex - 1);
  return 0;
}

void Place(HWND page, int id, int x, int y, int width, int height) {
  if (HWND control = GetDlgItem(page, id)) MoveWindow(control, x, y, width, height, TRUE);
}

}  // namespace

BEGIN_MESSAGE_MAP(CCalibrationProcedurePage, CDialog)
  ON_MESSAGE(CCalibrationProcedurePage::kDrainMessage, &CCalibrationProcedurePage::OnDrainQueue)
  ON_WM_TIMER()
  ON_BN_CLICKED(IDC_FINISH, &CCalibrationProcedurePage::OnFinish)
END_MESSAGE_MAP()

CCalibrationProcedurePage::CCalibrationProcedurePage(stZeqSettings& settings, const ZeqProbe& probe,
                                                     ZeqFitResult& result, HFONT font, bool largeLayout)
    : CDialog(IDD_PROCEDURE),
      m_settings(settings),
      m_probe(probe),
      m_result(result),
      m_font(font),
      m_large(largeLayout),
      m_timeout(settings.MaxPosDelay) {}

CCalibrationProcedurePage::~CCalibrationProcedurePage() {
  if (m_picture) DeleteObject(m_picture);
}

// Seconds from an arbitrary start; only differences between two calls mean anything.
double CCalibrationProcedurePage::Now() {
  LARGE_INTEGER count{}, frequency{};
  QueryPerformanceCounter(&count);
  QueryPerformanceFrequency(&frequency);
  return static_cast<double>(count.QuadPart) / static_cast<double>(frequency.QuadPart);
}

BOOL CCalibrationProcedurePage::OnInitDialog() {
  CDialog::OnInitDialog();
  SetDlgItemText(IDC_POSITION, _T(""));
  for (int id : {IDC_STEP_PICTURE, IDC_SPHERE_HINT, IDC_PROCEDURE_GROUP, IDC_POSITION, IDC_COUNT, IDC_FINISH}) {
    ::SendMessage(::GetDlgItem(m_hWnd, id), WM_SETFONT, reinterpret_cast<WPARAM>(m_font), TRUE);
  }
  // Start places the view by the rectangles computed here, so this has to run first.
  PlaceControls();
  return TRUE;
}

// Sets the cone and sphere rectangles of the view. The sphere's is shorter by the height of the
// hint line beneath it: 564 - 39 = 525 in the large layout, measured from the controls otherwise.
void CCalibrationProcedurePage::PlaceControls() {
  if (m_large) {
    MoveWindow(0, 0, 998, 588);
    Place(m_hWnd, IDC_STEP_PICTURE, 656, 44, 294, 293);
    Place(m_hWnd, IDC_SPHERE_HINT, 23, 528, 753, 39);
    Place(m_hWnd, IDC_PROCEDURE_GROUP, 11, 11, 977, 564);
    Place(m_hWnd, IDC_POSITION, 656, 365, 329, 111);
    Place(m_hWnd, IDC_FINISH, 795, 523, 180, 41);
    Place(m_hWnd, IDC_COUNT, 656, 366, 329, 41);
    m_coneRect = RECT{23, 44, 638, 564};
    m_sphereRect = RECT{23, 44, 638, 525};
    return;
  }
  ::GetWindowRect(::GetDlgItem(m_hWnd, IDC_VIEW), &m_coneRect);
  // GetWindowRect gives screen coordinates, while the view is moved in the page's own.
  MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&m_coneRect), 2);
  RECT hint{};
  ::GetWindowRect(::GetDlgItem(m_hWnd, IDC_SPHERE_HINT), &hint);
  m_sphereRect = m_coneRect;
  m_sphereRect.bottom -= hint.bottom - hint.top;
}

size_t CCalibrationProcedurePage::QueuedPoses() {
  std::lock_guard<std::mutex> hold(m_queueLock);
  return m_queue.size();
}

void CCalibrationProcedurePage::QueuePosition(const ZeqPosition& pose) {
  // While the communication failure holds nothing is processed: the poses would only pile up
  // and replay stale presses once the page starts again.
  if (m_commFailure.load()) return;
  {
    std::lock_guard<std::mutex> hold(m_queueLock);
    m_queue.push_back(pose);
  }
  // A running drain loop will find the pose itself, so a message is posted only when none is
  // running.
  if (!m_draining.load()) PostMessage(kDrainMessage);
}

LRESULT CCalibrationProcedurePage::OnDrainQueue(WPARAM, LPARAM) {
  if (m_commFailure.load()) return 0;
  m_draining = true;
  for (;;) {
    ZeqPosition pose;
    {
      std::lock_guard<std::mutex> hold(m_queueLock);
      if (m_queue.empty()) {
        // Cleared while the lock is still held: a pose pushed after this emptiness test then sees
        // the flag down and posts its own message. Clearing it after the unlock could leave a pose
        // stranded in the queue.
        m_draining = false;
        break;
      }
      pose = m_queue.front();
      m_queue.pop_front();
    }
    // The watchdog measures from when a pose is processed, so a long burst does not count as
    // silence.
    m_lastPose = Now();
    ProcessPosition(pose);
    if (m_commFailure.load()) {
      m_draining = false;
      break;
    }
  }
  return 0;
}

void CCalibrationProcedurePage::Start() {
  m_started = m_held = m_deleteHandled = m_finished = false;
  // Has to be cleared before ShowCount below, which does nothing while the failure holds.
  m_commFailure = false;
  m_pointInDirection = m_shownCount = m_pictureIndex = 0;
  m_step = 1;
  m_electronic = m_probe.IsElectronic;
  m_result = ZeqFitResult{};
  {
    std::lock_guard<std::mutex> hold(m_queueLock);
    m_queue.clear();
  }
  HWND hint = ::GetDlgItem(m_hWnd, IDC_SPHERE_HINT);
  RECT place = m_coneRect;
  UINT background = IDB_VIEW_STATIC;
  if (m_settings.ActiveMethod != 0) {
    m_kind = Kind::kSphere;
    SetPicture(IDB_SPHERE_STEP_1);
    auto view = std::make_unique<CMethodSPHEREView>();
    // The procedure keeps a reference to the view. Moving the pointer into m_view leaves the view
    // object where it is, so the reference stays valid.
    m_procedure = std::make_unique<CMethodSPHERE>(m_settings, m_probe, *view);
    m_view = std::move(view);
    ::SetWindowText(hint, ZeqString(IDS_SPHERE_PERPENDICULAR));
    ::ShowWindow(hint, SW_SHOW);
    place = m_sphereRect;
    background = IDB_SPHERE_VIEW_1;
  } else {
    SetPicture(IDB_STEP_1);
    if (m_settings.StaticCapture) {
      m_kind = Kind::kStatic;
      auto view = std::make_unique<CMethodCONEStatPtView>();
      m_procedure = std::make_unique<CMethodCONEStaticPoints>(m_settings, m_probe, *view);
      m_view = std::move(view);
    } else {
      m_kind = Kind::kDynamic;
      auto view = std::make_unique<CMethodCONEDinamPtView>();
      m_procedure = std::make_unique<CMethodCONEDynamicPoints>(m_settings, m_probe, *view);
      m_view = std::move(view);
      background = IDB_VIEW_DYNAMIC;
    }
    ::ShowWindow(hint, SW_HIDE);
  }
  m_view->SubclassDlgItem(IDC_VIEW, this);
  m_view->SetFont(m_font);
  m_view->MoveWindow(&place);
  SetViewBitmap(background);
  ShowCount(m_procedure->PointCount(), m_procedure->PointsPerDirection());
  GetDlgItem(IDC_FINISH)->EnableWindow(FALSE);
  m_lastPose = Now();
  SetTimer(kWatchdogTimer, 500);
  SetTimer(kPositionTimer, 100);
}

void CCalibrationProcedurePage::Stop() {
  // Zero tells the watchdog that no pose is being waited for.
  m_lastPose = 0.0;
  KillTimer(kWatchdogTimer);
  KillTimer(kPositionTimer);
  // The procedure refers to the view, so it goes first.
  m_procedure.reset();
  if (m_view) {
    m_view->UnsubclassWindow();
    m_view.reset();
  }
}

void CCalibrationProcedurePage::SetPicture(UINT id) {
  HBITMAP picture = LoadBitmapW(AfxGetResourceHandle(), MAKEINTRESOURCEW(id));
  ::SendMessage(::GetDlgItem(m_hWnd, IDC_STEP_PICTURE), STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(picture));
  // Deleted only after the control has been given the new picture, so it never shows a deleted
  // bitmap.
  if (m_picture) DeleteObject(m_picture);
  m_picture = picture;
}

void CCalibrationProcedurePage::SetViewBitmap(UINT id) {
  m_view->SetBitmap(static_cast<WORD>(id));
  m_view->LoadBackground();
  m_view->Invalidate(FALSE);
}

void CCalibrationProcedurePage::ShowCount(int count, int total) {
  if (m_commFailure.load()) return;
  // The count also selects the sphere's view bitmap in ShowStep.
  m_shownCount = m_pictureIndex = count;
  CString text;
  text.Format(ZeqString(IDS_CAPTURED_POINTS), count, total);
  SetDlgItemText(IDC_COUNT, text);
}

void CCalibrationProcedurePage::OnTimer(UINT_PTR id) {
  if (id == kWatchdogTimer) {
    // MaxPosDelay is compared in seconds. The check runs every 500 ms, so a failure shows up to
    // about half a second late; from then on poses are refused until Start.
    if (m_lastPose != 0.0 && Now() - m_lastPose > m_timeout) {
      m_commFailure = true;
      SetDlgItemText(IDC_POSITION, ZeqString(IDS_COMM_FAILURE));
      KillTimer(kWatchdogTimer);
    }
  } else if (id == kPositionTimer && !m_commFailure.load()) {
    if (m_latest.EndStop) {
      SetDlgItemText(IDC_POSITION, ZeqString(IDS_POSITION_END_STOP));
    } else {
      CString text;
      text.Format(ZeqString(IDS_POSITION), m_latest.transform(0, 3), m_latest.transform(1, 3),
                  m_latest.transform(2, 3));
      SetDlgItemText(IDC_POSITION, text);
    }
  }
}

void CCalibrationProcedurePage::OnFinish() {
  ::EndDialog(::GetParent(m_hWnd), IDFINISH);
}

void CCalibrationProcedurePage::ProcessPosition(const ZeqPosition& pose) {
  // A drain message can still arrive after Stop has released the procedure.
  if (!m_procedure) return;
  m_latest = pose;
  int c = std::max(m_kind == Kind::kDynamic ? m_step - 1 : m_step, 0);
  // For the point-by-point kinds m_step can run one ahead of the points captured, and this takes
  // that one off. With m_step 2 and a last step of 0, the procedure gets 1; a following delete
  // makes m_step 0, which passes unchanged and reopens the cell.
  if (m_kind != Kind::kDynamic && c > g_captureState.lastStep) c -= 1;
  g_captureState.lastStep = c;
  m_procedure->SetStep(c);
  m_procedure->ShowTilt(pose);
  // After the calculation the tilt and position still follow the arm, but nothing is captured or
  // deleted.
  if (m_finished) return;
  if (!m_started && pose.Capture) m_started = true;
  if (m_kind == Kind::kDynamic) {
    CaptureSweep(pose);
  } else {
    CaptureOnePoint(pose);
  }
  HandleDelete(pose);
}

void CCalibrationProcedurePage::CaptureOnePoint(const ZeqPosition& pose) {
  if (pose.Capture) {
    m_held = true;
    // The press is still the one that took the last point, or began before the page saw the button
    // up.
    if (!g_captureState.armed) return;
  } else {
    g_captureState.armed = true;
    m_held = false;
  }
  // An electronic probe captures on its trigger, the others on the button.
  if (!(m_electronic ? pose.Trigger : m_held)) return;
  if (pose.EndStop) {
    PlayWizardSound(WizardSound::kEndStop);
  } else {
    const int n = m_procedure->PointsPerDirection();
    m_procedure->AddPoint(pose);
    // Wraps at the end of a direction: with 5 points, 4 becomes 0, which also selects the
    // finishing sound below.
    m_pointInDirection = m_pointInDirection == n - 1 ? 0 : m_pointInDirection + 1;
    // Has to come before StepForward, whose ShowStep picks the sphere's view from this count.
    ShowCount(m_pointInDirection, n);
    PlayWizardSound(m_pointInDirection == 0 ? WizardSound::kDirectionFinished : WizardSound::kCaptureOk);
    StepForward();
  }
  // Also after an end stop, so that a refused press must be released before another try.
  g_captureState.armed = false;
}

void CCalibrationProcedurePage::CaptureSweep(const ZeqPosition& pose) {
  if (!pose.Capture) {
    g_captureState.armed = true;
    m_held = false;
    return;
  }
  // m_held is still down only on the first pose of a press, so the sound plays once per press.
  if (!m_held && !pose.EndStop) PlayWizardSound(WizardSound::kCaptureOk);
  const bool wasArmed = g_captureState.armed;
  m_held = true;
  if (!wasArmed) return;
  const int n = m_procedure->PointsPerDirection();
  if (pose.EndStop) {
    PlayWizardSound(WizardSound::kEndStop);
  } else {
    m_procedure->AddPoint(pose);
    if (m_procedure->PointCount() != m_shownCount) ShowCount(m_procedure->PointCount(), n);
  }
  if (m_procedure->IsDirectionComplete()) {
    if (!g_captureState.sweepAnnounced) PlayWizardSound(WizardSound::kDirectionFinished);
    StepForward();
    // The procedure stays on the full sweep until the next pose passes it the new step, so the
    // zero is shown directly.
    if (!m_finished) ShowCount(0, n);
    g_captureState.sweepAnnounced = true;
    g_captureState.armed = false;  // released before the next sweep
  } else {
    g_captureState.sweepAnnounced = false;
  }
}

void CCalibrationProcedurePage::HandleDelete(const ZeqPosition& pose) {
  // Rearms the delete button when it is released; a delete during a capture press is ignored.
  // m_held is current because the capture step ran just before.
  if (!pose.Delete || m_held) {
    m_deleteHandled = false;
    return;
  }
  if (!m_started || m_deleteHandled) return;
  const int n = m_procedure->PointsPerDirection();
  if (m_kind == Kind::kDynamic) {
    if (m_step > 0) PlayWizardSound(WizardSound::kCaptureFailed);
    if (m_procedure->PointCount() == 0 && m_step > 0) StepBack();
    m_procedure->SetStep(-1);  // the current sweep starts again
  } else if (m_kind == Kind::kStatic || m_step > 0) {
    // Only the page's step moves here. The procedure reopens its cell when the next pose passes
    // the lower step to SetStep.
    StepBack();
    PlayWizardSound(WizardSound::kCaptureFailed);
    if (m_pointInDirection > 0) {
      --m_pointInDirection;
    } else if (m_step > 0) {
      // Back into the previous direction: with 5 points per direction and 5 captured, the count
      // goes from 0 to 4.
      m_pointInDirection = n - 1;
    }
  }
  ShowCount(m_pointInDirection, n);
  m_deleteHandled = true;
}

// While m_stepPending is set, m_step runs one ahead of the points or sweeps completed; after
// StepBack it equals them and is first raised by one. ShowStep thus sees the number completed:
// from 4 with the flag clear, step 5 is shown and m_step ends at 6. On completion the last
// increment is left out.
void CCalibrationProcedurePage::StepForward() {
  if (!m_stepPending) {
    ++m_step;
    m_stepPending = true;
  }
  if (ShowStep()) {
    Calculate();
  } else {
    ++m_step;
  }
}

// Takes off the step that runs ahead, if any, and then the one being undone: 6 with the flag set
// becomes 5 and then 4. The result stops at 0.
void CCalibrationProcedurePage::StepBack() {
  m_step = std::max(m_step, 0);
  if (m_stepPending) {
    --m_step;
    m_stepPending = false;
  }
  m_step = std::max(m_step, 0);
  m_step = std::max(m_step - 1, 0);
  if (ShowStep()) Calculate();
}

// Shows the pictures for m_step and returns whether the table is full, which its callers answer
// with Calculate.
bool CCalibrationProcedurePage::ShowStep() {
  const int a = m_step;
  const int n = m_procedure->PointsPerDirection();
  const int d = m_procedure->NumDirections();
  bool complete = false;
  UINT picture = 0;
  switch (m_kind) {
    case Kind::kStatic:
      picture = a < n ? IDB_STEP_1 : a < 2 * n ? IDB_STEP_2 : IDB_STEP_3;
      complete = a >= n * d;
      break;
    case Kind::kDynamic:
      picture = a == 0 ? IDB_STEP_1 : a == 1 ? IDB_STEP_2 : IDB_STEP_3;
      complete = a >= d;
      break;
    case Kind::kSphere: {
      // With 9 points per direction, step 20 is in band 2; steps past the fourth direction all
      // fall in band 4.
      const int band = a < n ? 0 : a < 2 * n ? 1 : a < 3 * n ? 2 : a < 4 * n ? 3 : 4;
      static const UINT kPictures[] = {IDB_SPHERE_STEP_1, IDB_SPHERE_STEP_2, IDB_SPHERE_STEP_3, IDB_SPHERE_STEP_4,
                                       IDB_SPHERE_STEP_5};
      picture = kPictures[band];
      complete = a >= n * d;
      SetDlgItemText(IDC_SPHERE_HINT,
                     ZeqString(band == 2 || band == 4 ? IDS_SPHERE_TANGENTIAL : IDS_SPHERE_PERPENDICULAR));
      m_view->SetBitmap(static_cast<WORD>(SphereViewBitmap(band, m_pictureIndex)));
      m_view->LoadBackground();
      break;
    }
  }
  // On completion the last step's picture stays.
  if (!complete) SetPicture(picture);
  m_view->Invalidate(FALSE);
  return complete;
}

void CCalibrationProcedurePage::Calculate() {
  m_finished = true;
  // Enabled before the fit and whatever its outcome, so the user can leave after a failure too.
  GetDlgItem(IDC_FINISH)->EnableWindow(TRUE);
  ::ShowWindow(::GetDlgItem(m_hWnd, IDC_POSITION), SW_HIDE);
  // Solve writes its progress into the count control, which the outcome then replaces.
  const bool solved = m_procedure->Solve(m_result, ::GetDlgItem(m_hWnd, IDC_COUNT));
  CString text;
  if (solved) {
    text.Format(ZeqString(IDS_STANDARD_DEVIATION), m_result.ErrorStdDev);
  } else {
    text = ZeqString(IDS_CALIBRATION_FAILED);
  }
  SetDlgItemText(IDC_COUNT, text);
  m_view->ClearMarks();
  m_view->Invalidate(FALSE);
}
