// CCalibrationProcedurePage: the wizard's second page. It queues the poses a driver thread
// delivers, turns them one by one on the wizard's thread into captured or deleted points with
// their step pictures and sounds, watches that poses keep coming, and runs the fit once the
// last point is in.
#pragma once

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>

#include "localisers/CoQuorinZeq/ccalibrationprocedure.h"
#include "platform/ui/mfc/afxdlg.h"

class CCalibrationProcedurePage : public CDialog {
 public:
  static constexpr UINT kDrainMessage = 0x400;
  static constexpr UINT_PTR kWatchdogTimer = 1234;
  static constexpr UINT_PTR kPositionTimer = 2345;

  CCalibrationProcedurePage(stZeqSettings& settings, const ZeqProbe& probe, ZeqFitResult& result, HFONT font,
                            bool largeLayout);
  ~CCalibrationProcedurePage() override;

  // Called on a driver thread: appends the pose, dropped while the communication failure holds.
  void QueuePosition(const ZeqPosition& pose);
  void Start();
  void Stop();

  CCalibrationProcedure* Procedure() const { return m_procedure.get(); }
  CProcedureView* View() const { return m_view.get(); }
  size_t QueuedPoses();

 protected:
  BOOL OnInitDialog() override;

 private:
  enum class Kind { kStatic, kDynamic, kSphere };

  DECLARE_MESSAGE_MAP()
  LRESULT OnDrainQueue(WPARAM, LPARAM);
  void OnTimer(UINT_PTR id);
  void OnFinish();

  void ProcessPosition(const ZeqPosition& pose);
  void CaptureOnePoint(const ZeqPosition& pose);
  void CaptureSweep(const ZeqPosition& pose);
  void HandleDelete(const ZeqPosition& pose);
  void StepForward();
  void StepBack();
  bool ShowStep();
  void Calculate();
  void ShowCount(int count, int total);
  void SetPicture(UINT id);
  void SetViewBitmap(UINT id);
  void PlaceControls();
  static double Now();

  stZeqSettings& m_settings;
  const ZeqProbe& m_probe;
  ZeqFitResult& m_result;
  HFONT m_font;
  bool m_large;
  Kind m_kind = Kind::kStatic;

  std::unique_ptr<CProcedureView> m_view;
  std::unique_ptr<CCalibrationProcedure> m_procedure;

  int m_step = 0;
  bool m_stepPending = true;
  int m_pointInDirection = 0;
  int m_shownCount = 0;
  int m_pictureIndex = 0;
  bool m_held = false;
  bool m_started = false;
  bool m_deleteHandled = false;
  bool m_finished = false;
  bool m_electronic = false;
  std::atomic<bool> m_commFailure{false};

  std::mutex m_queueLock;
  std::deque<ZeqPosition> m_queue;
  std::atomic<bool> m_draining{false};
  ZeqPosition m_latest;

  double m_timeout;
  double m_lastPose = 0.0;  // seconds; 0 disarms the watchdog

  RECT m_coneRect{};
  RECT m_sphereRect{};
  HBITMAP m_picture = nullptr;
};
