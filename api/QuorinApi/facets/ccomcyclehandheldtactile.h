// CCoMCycleHandheldTactile: one tactile measurement as the client reads it through
// ICycleTactile. The tactile cycle creator fills it once, before any other thread can reach it;
// the accessors are serialised by the object's lock and may be called from any thread.
#pragma once

#include "api/QuorinApi/mpositioninfotactile.h"
#include "api/interfaces/quorinapicycles.h"
#include "framework/math/mtransform.h"
#include "platform/com/comobject.h"

class CCoMCycleHandheldTactile : public CComObjectRootEx<CComMultiThreadModel>,
                                 public ICycleTactile {
 public:
  BEGIN_COM_MAP(CCoMCycleHandheldTactile)
    COM_INTERFACE_ENTRY(ICycleTactile)
    COM_INTERFACE_ENTRY(ICycle)
  END_COM_MAP()

  // Keeps a copy of the whole record.
  void SetPosition(const MPositionInfoTactile& position);

  HRESULT GetCycleNumber(ULONG* cycleNumber) override;
  HRESULT GetProbeTipPose(CycleItem6D* probeTipPose) override;
  HRESULT GetProbeTipRadius(CycleItem1D* probeTipRadius) override;
  HRESULT GetMountPose(CycleItem6D* mountPose) override;
  HRESULT GetAttitude(ULONG size, ULONG* length, CycleItem1D* attitude,
                      ULONG* requiredSize) override;

  // The axes are the first three columns, the position the last one.
  static CycleItem6D GetPoseItem(const MTransform3D& pose, DWORD status);

 private:
  MPositionInfoTactile m_position;
};
