// MFieldOfViewSet: the owned, growable list of fields of view of a grid calibration map, with
// its binary and tagged forms and the union of all boxes.
#pragma once

#include "framework/core/mstring.h"
#include "framework/filers/mfiler.h"
#include "framework/filers/mfilertagged.h"
#include "framework/math/mbox.h"
#include "framework/math/mtypedptrarray.h"
#include "framework/scandata/mfieldofview.h"

class MFieldOfViewSet : public MTypedPtrArray<MFieldOfView> {
 public:
  MFieldOfViewSet() = default;
  MFieldOfViewSet(const MFieldOfViewSet& src) = default;
  MFieldOfViewSet& operator=(const MFieldOfViewSet& src) = default;
  ~MFieldOfViewSet() override = default;

  // Union of the elements' boxes; the empty box for an empty set.
  MBoundingBox2D GetBoundingBox() const;

  // A 32-bit count, then that many field-of-view records. A negative count or a failed
  // element gives false; the set grows with the elements actually read, so a count that the
  // stream cannot back is never allocated. An exception empties the set and gives false.
  bool ReadBinary(MFiler& filer);
  // The count, then every element's record.
  bool WriteBinary(MFiler& filer) const;
  // tag + "Size", then groups tag + index read with deflt until the count is reached or an
  // element is missing. True when the stored count was reached, or, without a stored count,
  // when the list simply ended at a missing element; false with the elements read otherwise.
  bool Read(MFilerTagged& filer, const MString& tag, const MFieldOfView& deflt);
  // tag + "Size", then every element as group tag + index; stops at the first failure.
  bool Write(MFilerTagged& filer, const MString& tag) const;
};
