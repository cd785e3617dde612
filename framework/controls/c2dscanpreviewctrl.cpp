/*
 * Turns typed C++ calls into automation calls on the hosted preview control. Each public method
 * packs its arguments into VARIANTs, in the order the control's method takes them, and hands them
 * with a dispatch id to Call, which forwards them to the attached site. A site must therefore be
 * attached first.
 */
#include "framework/controls/c2dscanpreviewctrl.h"

#include "api/interfaces/quorin2dscanpreviewctrl.h"

namespace {

VARIANT Long(LONG value) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_I4;
  v.lVal = value;
  return v;
}

VARIANT Bool(bool value) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BOOL;
  // Automation's true is -1, with all bits set, not the 1 of a C++ bool.
  v.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
  return v;
}

VARIANT Byte(BYTE value) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_UI1;
  v.bVal = value;
  return v;
}

}  // namespace

void C2DScanPreviewCtrl::Call(DISPID dispid, WORD flags, VARIANT* result,
                              std::initializer_list<VARIANT> args) {
  if (!m_site) throw COleDispatchException(E_POINTER, {}, u"No preview control is attached.");
  m_site->InvokeHelper(dispid, flags, result, args);
}

void C2DScanPreviewCtrl::SetDisplayUserPolygons(bool display) {
  Call(DISPID_2DScanPreview_DisplayUserPolygons, DISPATCH_PROPERTYPUT, nullptr, {Bool(display)});
}

LONG C2DScanPreviewCtrl::CreatePolygon() {
  ULONG id = 0;
  VARIANT out;
  VariantInit(&out);
  // The new id comes back through a by-reference argument, not the call's result, so it points at
  // the local, which stays 0 if the control writes nothing.
  out.vt = VT_BYREF | VT_UI4;
  out.pulVal = &id;
  Call(DISPID_2DScanPreview_CreatePolygon, DISPATCH_METHOD, nullptr, {out});
  return static_cast<LONG>(id);
}

void C2DScanPreviewCtrl::DeletePolygon(LONG id) {
  Call(DISPID_2DScanPreview_DeletePolygon, DISPATCH_METHOD, nullptr, {Long(id)});
}

void C2DScanPreviewCtrl::SetPolygonPoints(LONG id, const VARIANT& points, bool closed) {
  // The points variant is passed on without being cleared here, so its array stays the caller's to
  // free.
  Call(DISPID_2DScanPreview_SetPolygonPoints, DISPATCH_METHOD, nullptr, {Long(id), points, Bool(closed)});
}

void C2DScanPreviewCtrl::SetPolygonBorderColor(LONG id, BYTE red, BYTE green, BYTE blue) {
  Call(DISPID_2DScanPreview_SetPolygonBorderColor, DISPATCH_METHOD, nullptr,
       {Long(id), Byte(red), Byte(green), Byte(blue)});
}

void C2DScanPreviewCtrl::SetPolygonFilled(LONG id, bool filled) {
  Call(DISPID_2DScanPreview_SetPolygonFilled, DISPATCH_METHOD, nullptr, {Long(id), Bool(filled)});
}

void C2DScanPreviewCtrl::SetPolygonFillColor(LONG id, BYTE red, BYTE green, BYTE blue) {
  Call(DISPID_2DScanPreview_SetPolygonFillColor, DISPATCH_METHOD, nullptr,
       {Long(id), Byte(red), Byte(green), Byte(blue)});
}

void C2DScanPreviewCtrl::SetCycle(IUnknown* cycle) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_UNKNOWN;
  // No reference is added and the variant is not cleared, so the caller's own reference must keep
  // the cycle alive during the call.
  v.punkVal = cycle;
  Call(DISPID_2DScanPreview_SetCycle, DISPATCH_METHOD, nullptr, {v});
}
