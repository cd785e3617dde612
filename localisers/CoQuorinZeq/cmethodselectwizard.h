// CMethodSelectWizard: the modal qualification wizard. It hosts the selection page and the
// procedure page in one frame, owns the run's result record, takes the module's poses and
// probe-change checks, and ends by Cancel, Escape, Finish or a probe change. Enter does not end
// it.
#pragma once

#include <memory>
#include <mutex>

#include "localisers/CoQuorinZeq/ccalibrationprocedurepage.h"
#include "localisers/CoQuorinZeq/cselectmethodpage.h"

class CMethodSelectWizard : public CDialog {
 public:
  static constexpr UINT kProbeChangeMessage = 0x500;

  CMethodSelectWizard(stZeqSettings& settings, const MString& settingsFolder, const MString& title, ZeqProbe& probe,
                      CWnd* parent);
  ~CMethodSelectWizard() override;

  // A driver thread's pose, queued on the procedure page when it exists.
  void ForwardPosition(const ZeqPosition& pose);
  void PostProbeChange(LONG probeId, BYTE tipId);

  const ZeqFitResult& Result() const { return m_result; }
  bool ProbeChanged() const { return m_probeChanged; }
  bool LargeLayout() const { return m_large; }
  int CurrentPage() const { return m_currentPage; }
  CSelectMethodPage* SelectionPage() const { return m_selection.get(); }
  CCalibrationProcedurePage* ProcedurePage() const { return m_procedure.get(); }

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override {}

 private:
  DECLARE_MESSAGE_MAP()
  void OnNext();
  void OnCancelButton();
  LRESULT OnProbeChange(WPARAM, LPARAM);
  void OnDestroy();
  void ShowPage(int page);
  void UpdateTitle();

  stZeqSettings& m_settings;
  ZeqProbe& m_probe;
  CString m_title;
  ZeqFitResult m_result;
  int m_currentPage = -1;
  std::unique_ptr<CSelectMethodPage> m_selection;
  std::unique_ptr<CCalibrationProcedurePage> m_procedure;
  RECT m_pageArea{};
  bool m_probeChanged = false;
  bool m_large = false;
  HFONT m_font = nullptr;
  std::mutex m_lock;
};
