// CSelectMethodPage: the wizard's first page, where the operator picks the cone or the sphere,
// static or dynamic cone capture, the sphere diameter and the limitation angle. An electronic
// probe gets the sphere only.
#pragma once

#include <functional>

#include "localisers/CoQuorinZeq/ceditfloat.h"
#include "localisers/CoQuorinZeq/zeqrecords.h"
#include "localisers/CoQuorinZeq/zeqsettings.h"
#include "platform/ui/mfc/afxdlg.h"

class CSelectMethodPage : public CDialog {
 public:
  CSelectMethodPage(stZeqSettings& settings, const ZeqProbe& probe, HFONT font, std::function<void()> methodChanged);
  ~CSelectMethodPage() override;

  // Checks the page's values (the framework's prompts, then the refusals of a limitation angle
  // equal to the start angle and of a sphere without a diameter) and takes them into the
  // settings; false keeps the page.
  bool Leave();
  void RefreshDescription();

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  void OnOK() override {}
  void OnCancel() override;

 private:
  DECLARE_MESSAGE_MAP()
  void OnCone();
  void OnSphere();
  void OnStaticPoints();
  void OnDynamicPoints();
  void EnableAngle(bool on);
  void EnableDiameter(bool on);
  void ShowSelection();
  void Layout();
  int TextWidth(int id) const;

  stZeqSettings& m_settings;
  const ZeqProbe& m_probe;
  HFONT m_font;
  std::function<void()> m_methodChanged;
  CEditFloat m_diameterEdit;
  CEditFloat m_angleEdit;
  double m_diameter = 0.0;
  UINT m_angle = 60;
  HBITMAP m_pictures[2] = {};
};
