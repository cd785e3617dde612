// MPlateQualificationData: the scan lines of one plate qualification. The line-buffer thread
// appends stripes while the qualification states and the plate fitter read, reorder and clear
// lines on other threads; every access to the lines takes the object's re-entrant mutex
// (HasVelocity excepted: it must not run while stripes are appended). A caller may hold that
// mutex across several calls (the plate fitter across a whole load) to see the lines unchanged.
#pragma once

#include <memory>

#include "api/QuorinApi/mscanline2d.h"
#include "framework/core/mdatetime.h"
#include "framework/core/mdynobject.h"
#include "framework/core/mguid.h"
#include "framework/core/mmutex.h"
#include "framework/core/mstring.h"
#include "framework/math/mtransform.h"
#include "framework/math/mtypedptrarray.h"
#include "framework/scandata/mquorinscanner.h"

class MPlateQualificationData {
 public:
  MPlateQualificationData();
  MPlateQualificationData(const MPlateQualificationData&) = delete;
  MPlateQualificationData& operator=(const MPlateQualificationData&) = delete;

  int GetLineCount() const;
  // Appends a copy of the stripe to line index, creating the lines up to it; false for a
  // negative index.
  bool AddStripe(int line, const MScanStripe2D& stripe);
  // Stripe i of the line moves to position permutation[i]; false, nothing changed, for a line
  // out of range or a permutation that does not match the line.
  bool SortLine(int line, const MArray<LONG, LONG>& permutation);
  // Deletes the stripes of the line; the line stays. Nothing happens for a line out of range.
  void ClearLine(int line);
  bool HasVelocity() const;
  // 0, a cleared line or a reset stripe for indices out of range.
  int GetPointCount(int line, int stripe) const;
  int GetStripeCount(int line) const;
  void GetLine(MScanLine2D& out, int line) const;
  void GetStripe(MScanStripe2D& out, int line, int stripe) const;
  // The stripe itself, for reading its points in place; null for indices out of range. It
  // stays valid while the caller holds GetMutex and nobody clears or reorders its line.
  const MScanStripe2D* GetStripeAt(int line, int stripe) const;

  // The re-entrant mutex that every accessor of the lines takes.
  MMutex& GetMutex() const { return m_mutex; }
  // The width of the qualification plate, set by the facet's configuration; 0 until then.
  double GetPlateWidth() const;
  void SetPlateWidth(double width);

  MQuorinScanner& GetScanner() { return m_scanner; }
  const MQuorinScanner& GetScanner() const { return m_scanner; }
  void SetOwnedObject(std::unique_ptr<MDynObject> object) { m_owned = std::move(object); }
  MDynObject* GetOwnedObject() const { return m_owned.get(); }
  MGuidVersioned& GetIdentity() { return m_identity; }
  MString& GetName() { return m_name; }
  const MTime& GetCreationTime() const { return m_created; }
  MTransform3D& GetTransform(int i) { return m_transforms[i]; }

 private:
  bool IsLine(int line) const { return line >= 0 && line < m_lines.GetSize(); }

  MQuorinScanner m_scanner{1};
  std::unique_ptr<MDynObject> m_owned;
  MGuidVersioned m_identity;
  MTypedPtrArray<MScanLine2D> m_lines;
  MString m_name;
  MTime m_created{true};
  MTransform3D m_transforms[3];
  double m_plateWidth = 0.0;
  mutable MMutex m_mutex;
};
