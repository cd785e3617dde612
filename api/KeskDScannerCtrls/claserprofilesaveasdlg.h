// The modal dialog that asks for the name the measurement page's laser values are saved under:
// it proposes a free name, refuses empty and reserved names and asks before an existing profile
// is overwritten. The page adds the profile itself after OK.
#pragma once

#include "framework/scandata/mlaserprofilesettings.h"
#include "platform/ui/mfc/xtpresize.h"

class CLaserProfileSaveAsDlg : public CXTPResizeDialog {
 public:
  static constexpr UINT IDD = 204;
  static constexpr int kNameId = 226;

  explicit CLaserProfileSaveAsDlg(const MLaserProfileSettingsList* list, CWnd* parent = nullptr)
      : CXTPResizeDialog(IDD, parent), m_list(list) {}

  // After OK: the accepted name without surrounding white space.
  CString m_name;

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  void OnOK() override;

 private:
  // "New Profile %d" with the first n the list does not hold.
  CString MakeDefaultName() const;
  bool ValidateName();
  void SelectName();

  const MLaserProfileSettingsList* m_list;
};
