// The probe info dialog: the name, tip diameter, serial number and type of one probe, with OK
// enabled exactly while the entries are valid (a name and a serial number no other probe uses,
// a positive diameter, a type).
#pragma once

#include <vector>

#include "localisers/ArvoSettings/arvoprobesettings.h"
#include "platform/ui/mfc/atlwin.h"

class CProbeInfoEdit : public CDialogImpl<CProbeInfoEdit> {
 public:
  enum { IDD = 1007 };

  // `probe` is written on OK; `editableIdentity` false shows serial number and type unchangeable.
  CProbeInfoEdit(MArvoProbe& probe, std::vector<MString> takenNames, std::vector<LONG> takenSerials,
                 bool editableIdentity, bool topmost);
  ~CProbeInfoEdit();
  CProbeInfoEdit(const CProbeInfoEdit&) = delete;
  CProbeInfoEdit& operator=(const CProbeInfoEdit&) = delete;

  BEGIN_MSG_MAP(CProbeInfoEdit)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    COMMAND_HANDLER(kName, EN_CHANGE, OnChange)
    COMMAND_HANDLER(kDiameter, EN_CHANGE, OnChange)
    COMMAND_HANDLER(kSerial, EN_CHANGE, OnChange)
    COMMAND_HANDLER(kRenishaw, BN_CLICKED, OnChange)
    COMMAND_HANDLER(kHard, BN_CLICKED, OnChange)
    COMMAND_HANDLER(kFloating, BN_CLICKED, OnChange)
    COMMAND_ID_HANDLER(IDOK, OnOK)
    COMMAND_HANDLER(IDCANCEL, BN_CLICKED, OnCancel)
  END_MSG_MAP()

 private:
  static constexpr int kName = 1008, kDiameter = 1009, kSerial = 1014;
  static constexpr int kRenishaw = 1010, kHard = 1011, kFloating = 1012;

  LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnChange(WORD, WORD, HWND, BOOL&);
  LRESULT OnOK(WORD, WORD, HWND, BOOL&);
  LRESULT OnCancel(WORD, WORD, HWND, BOOL&);
  void Fill();
  // Takes the entries over; true when they are valid.
  bool Validate();

  MArvoProbe& m_probe;
  std::vector<MString> m_takenNames;
  std::vector<LONG> m_takenSerials;
  bool m_editableIdentity;
  bool m_topmost;
  MString m_name;
  double m_diameter;
  double m_debounceMs;
  int m_selected = 0;
  LONG m_serial;
  bool m_filling = false;
  HICON m_icon = nullptr;
};
