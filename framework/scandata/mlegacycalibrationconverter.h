// MLegacyCalibrationConverter: reads scanner calibration files of versions 1 to 12, whose
// channels hold grid maps (MCalibrationMapGrid) with a perspective and a transform, and
// converts every grid into a B-spline calibration map; also converts a map back into a grid
// and writes a description as a version-11 record.
#pragma once

#include "framework/filers/mfiler.h"
#include "framework/math/mpoint.h"
#include "framework/math/mtransform.h"
#include "framework/scandata/mcalibrationmap.h"
#include "framework/scandata/mcalibrationmapgrid.h"
#include "framework/scandata/mmapping1d.h"
#include "framework/scandata/mmapping2d.h"
#include "framework/scandata/mplaneprojection.h"
#include "framework/scandata/mscannerproperties.h"

class MQuorinScanner;

class MLegacyCalibrationConverter {
 public:
  // The description is not owned; it receives what ReadLegacy reads.
  explicit MLegacyCalibrationConverter(MQuorinScanner& scanner) : m_scanner(scanner) {}

  // The record after the version byte v (1 to 12). Only when every counted read succeeded are
  // the channel count, the properties and the converted maps stored into the description;
  // false on any failed read or conversion. Allocation failures give false.
  bool ReadLegacy(MFiler& filer, int version);

  // A calibration map fitted to the grid through the perspective; false when the grid's
  // field-of-view corners cannot be located or the fit fails.
  static bool GridToMap(const MCalibrationMapGrid& grid, const MPerspective& perspective,
                        MCalibrationMap& map, const MScannerProperties& properties);
  // The B-spline sizes of a converted map for the scanner type (and frame rate).
  static void DefaultMappings(const MScannerProperties& properties, MMapping2D& xzMapping,
                              MMapping1D& yMapping);
  // The camera's pinhole recovered from the perspective and the reference transform.
  static void ComputePinhole(const MPerspective& perspective, const MTransform3D& reference,
                             const MScannerProperties& properties, MPoint3D& pinhole);
  // A grid fitted to the map; false when the map's field of view needs more nodes than a grid
  // can hold or the fit fails.
  static bool MapToGrid(const MCalibrationMap& map, MCalibrationMapGrid& grid);
  // The description as a version-11 record (byte 11, channel count, per channel grid,
  // perspective and transform, then the scanner settings); nothing is written when a map does
  // not convert.
  bool WriteVersion11(MFiler& filer) const;

 private:
  MQuorinScanner& m_scanner;
};
