// ProbeSettingsDlg: the probe database of an Arvo arm as a list (the active probe drawn in its
// own colours) with the details of the active probe's current calibration; the user sets the
// active probe, creates, edits and deletes probes, switches probe-tip auto-detection, takes over
// the tip the arm reports and qualifies a tip with the qualification component.
//
// The database belongs to the driver and is reached only through its probe manager. Every
// exchange runs inside one bracket of the driver's database lock; a change re-reads the
// driver's database, applies itself to what was read and writes that back inside the same
// bracket, so that nothing another holder changed meanwhile is lost. The dialog's copy is what
// the driver last gave or took. A qualification holds the lock from the creation of the
// component until its result is stored. Everything runs on the thread of the dialog's window.
#pragma once

#include <functional>

#include "localisers/ArvoSettings/arvoprobesettings.h"
#include "localisers/interfaces/arvoprobemanager.h"
#include "platform/com/comptr.h"
#include "platform/ui/commctrl.h"
#include "platform/ui/mfc/afxctrls.h"
#include "platform/ui/mfc/xtpresize.h"

// The registered messages (wParam: a probe identifier, lParam 0; result 1 on success, else 0).
// They are sent only from within the process, by the control that owns the dialog.
extern const UINT UM_NEW_PROBE;
extern const UINT UM_EDIT_PROBE;
extern const UINT UM_CALIBRATE_PROBE;
extern const UINT UM_ACTIVATE_PROBE;

class ProbeSettingsDlg : public CXTPResizeDialog {
 public:
  enum { IDD = 1000 };
  static constexpr COLORREF kActiveText = RGB(64, 64, 255);
  static constexpr COLORREF kActiveBack = RGB(224, 224, 255);

  ProbeSettingsDlg();
  ~ProbeSettingsDlg() override;

  using CDialog::Create;
  // The window as a child of parent.
  BOOL Create(CWnd* parent);

  HRESULT AttachProbeManager(IUnknown* manager, BSTR* error);
  HRESULT DetachProbeManager(BSTR* error);

  // The last probe with both this serial number and type code; -1 when either is 0 or none has.
  LONG FindProbeIndex(USHORT serial, USHORT type) const;
  // Each true when its change reached the driver.
  bool NewProbe(USHORT type, USHORT serial, HWND parent);
  bool EditProbe(LONG index, HWND parent);
  bool CalibrateProbe(LONG index, HWND parent);
  bool ActivateProbe(LONG index);
  bool DeleteProbe(LONG index);

  const MArvoProbeSettings& Database() const { return m_database; }

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  // The embedded dialog never ends itself.
  void OnOK() override {}
  void OnCancel() override {}
  DECLARE_MESSAGE_MAP()

 private:
  using Change = std::function<bool(MArvoProbeSettings& database, MString& error)>;

  void OnSetActive();
  void OnNew();
  void OnEdit();
  void OnDelete();
  void OnCalibrate();
  void OnAutodetect();
  void OnRefresh();
  void OnDoubleClickList(NMHDR* header, LRESULT* result);
  void OnCustomDrawList(NMHDR* header, LRESULT* result);
  LRESULT OnNewProbeMessage(WPARAM wParam, LPARAM lParam);
  LRESULT OnEditProbeMessage(WPARAM wParam, LPARAM lParam);
  LRESULT OnCalibrateProbeMessage(WPARAM wParam, LPARAM lParam);
  LRESULT OnActivateProbeMessage(WPARAM wParam, LPARAM lParam);

  // Reads the driver's database into the copy (one bracket).
  bool ReadProbeDB();
  // Re-reads the driver's database, applies change to it and writes it (one bracket); the copy
  // becomes what was written. The display is refreshed in every case.
  bool UpdateProbeDB(const Change& change);
  // Inside an open bracket: the driver's database (and its auto-detection support).
  bool ReadDriverDB(MArvoProbeSettings& database, MString& error);
  bool WriteDriverDB(const MArvoProbeSettings& database, MString& error);
  bool RunCalibration(LONG index, HWND parent, MString& error, bool& shown);
  bool ReadProbeDefaults(MArvoProbe& probe, MString& error);
  // In database, the index of the copy's probe at index (found by its name); -1 for none.
  LONG Locate(const MArvoProbeSettings& database, LONG index) const;

  void UpdateProbeInfoDisplay();
  void EnableControls();
  void InitProbeListCtrl();
  void LayOutProportionally();
  LONG SelectedRow() const;
  // The selected row, else the active probe; -1 (and message 25) for none.
  LONG SelectedOrActiveRow();

  // Shows the error (string 1058 when empty) unless messages are switched off.
  void ShowError(const MString& text);
  void ShowMessage(UINT textId, UINT icon);
  int Box(const MString& text, UINT type);

  CListCtrl m_list;
  CComPtr<IArvoProbeManager> m_manager;
  cXMLStorage<MArvoProbeSettings> m_database;
  int m_autodetect = 0;
  bool m_autodetectSupported = false;
  bool m_showMessages = true;
  MString m_caption;
  MString m_details[8];
};
