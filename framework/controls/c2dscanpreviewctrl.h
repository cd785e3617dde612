// C2DScanPreviewCtrl: the automation calls that a window hosting the 2D scan preview control
// makes on it, by the preview's dispatch ids. Bound to the site of the hosted control; each
// call throws COleDispatchException when the control refuses it.
#pragma once

#include "platform/oleaut/variant.h"
#include "platform/ui/olectl/controlsite.h"

class C2DScanPreviewCtrl {
 public:
  // The control the calls go to (null: none; every call then throws).
  void Attach(COleControlSite* site) { m_site = site; }
  COleControlSite* GetSite() const { return m_site; }

  void SetDisplayUserPolygons(bool display);
  LONG CreatePolygon();
  void DeletePolygon(LONG id);
  // points: a one-dimensional array of Position2D records.
  void SetPolygonPoints(LONG id, const VARIANT& points, bool closed);
  void SetPolygonBorderColor(LONG id, BYTE red, BYTE green, BYTE blue);
  void SetPolygonFilled(LONG id, bool filled);
  void SetPolygonFillColor(LONG id, BYTE red, BYTE green, BYTE blue);
  // cycle: an ICycleScanning object.
  void SetCycle(IUnknown* cycle);

 private:
  void Call(DISPID dispid, WORD flags, VARIANT* result, std::initializer_list<VARIANT> args);

  COleControlSite* m_site = nullptr;
};
