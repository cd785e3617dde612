// MCalibrationMapGrid: the older, grid form of a channel's calibration. Two sets of
// corresponding lines: "Grid" holds nodes in the plane that the channel's perspective gives
// from pixels, "XZ" the true laser-plane positions (millimetres) of the same nodes; point j of
// line i of one set corresponds to point j of line i of the other. Lines run along x with the
// nominal node spacing StepX, StepZ apart. The grid also carries its fields of view, a
// temperature compensation in grid coordinates, texts, a versioned GUID and its accuracy.
#pragma once

#include "framework/core/mguid.h"
#include "framework/core/mstring.h"
#include "framework/filers/mfiler.h"
#include "framework/filers/mfilertagged.h"
#include "framework/math/marray.h"
#include "framework/math/mbox.h"
#include "framework/math/mpoint.h"
#include "framework/math/mquad.h"
#include "framework/math/mtypedptrarray.h"
#include "framework/scandata/mfieldofview.h"
#include "framework/scandata/mfieldofviewset.h"
#include "framework/scandata/mparameterscompensatortemperature.h"

// One point array per line.
using MGridLine = MArray<MPoint2D>;
using MGridLines = MTypedPtrArray<MGridLine>;

class MCalibrationMapGrid {
 public:
  static constexpr BYTE kVersion = 7;
  // Line counts of a binary or tagged record above this are refused.
  static constexpr int kMaxLines = 1000;

  // No lines, steps 0, one default field of view, default temperature parameters, Info
  // "No calibration map loaded.", not loaded, a new GUID with version 0, Sigma -1.
  MCalibrationMapGrid();
  MCalibrationMapGrid(const MCalibrationMapGrid& other);
  MCalibrationMapGrid& operator=(const MCalibrationMapGrid& other);
  virtual ~MCalibrationMapGrid() = default;

  static int GetVersion() { return kVersion; }

  MGridLines& GetGrid() { return m_grid; }
  const MGridLines& GetGrid() const { return m_grid; }
  MGridLines& GetXZ() { return m_xz; }
  const MGridLines& GetXZ() const { return m_xz; }
  void SetGrid(const MGridLines& lines) { m_grid = lines; }
  void SetXZ(const MGridLines& lines) { m_xz = lines; }

  double GetStepX() const { return m_stepX; }
  double GetStepZ() const { return m_stepZ; }
  void SetSteps(double stepX, double stepZ) {
    m_stepX = stepX;
    m_stepZ = stepZ;
  }
  bool IsLoaded() const { return m_loaded; }
  void SetLoaded(bool loaded) { m_loaded = loaded; }
  MString GetInfo() const { return m_info; }
  void SetInfo(const MString& info) { m_info = info; }
  MString GetUpdateInfo() const { return m_updateInfo; }
  void SetUpdateInfo(const MString& info) { m_updateInfo = info; }
  double GetSigma() const { return m_sigma; }
  void SetSigma(double sigma) { m_sigma = sigma; }

  const MGuidVersioned& GetGuid() const { return m_guid; }
  void SetGuid(const MGuidVersioned& guid) { m_guid = guid; }
  // Clears GUID and version, then generates a new GUID (version 0).
  void RenewGuid();

  // The first three matrix rows and the reference temperature.
  void SetTemperatureCompensation(const MParametersCompensatorTemperature& parameters);
  // A copy whose matrix has the last row (0, 0, 0, 1).
  MParametersCompensatorTemperature GetTemperatureCompensation() const;

  // Index clamped to [0, count - 1].
  MFieldOfView GetFieldOfView(int i) const;
  void SetFieldOfView(const MFieldOfView& fov, int i);
  void AddFieldOfView(const MFieldOfView& fov);
  // False when only one is left or i is out of range.
  bool RemoveFieldOfView(int i);
  MBoundingBox2D GetFieldOfViewBox() const { return m_fov.GetBoundingBox(); }
  const MFieldOfViewSet& GetFieldOfViewSet() const { return m_fov; }

  // Sum of the point counts of all Grid lines.
  int GetPointCount() const;
  // The XZ outline widened by one step; false unless there are more than 2 lines and the
  // first and last XZ lines hold more than 2 points.
  bool GetCorners(MQuadrilateral2D& corners) const;

  // Line editing; each works on both sets alike. The x of a node is its XZ x, the z of a line
  // the z of its first XZ point.
  void CropToFieldOfView();
  // One point by linear extrapolation at the start or the end; nothing below 2 points.
  static void ExtendLine(MGridLine& line, bool atStart);
  void ExtendLinesAtStart();
  void ExtendLinesAtEnd();
  // A line before line 0 (after the last line), reflected through it; nothing when fewer than
  // 2 lines or when the neighbouring line does not fit.
  void PrependLine();
  void AppendLine();
  // One more line on each side and one more point at each end of every line.
  void Extend();
  // Halves the node spacing.
  void Refine();
  // Doubles the node spacing; false unless every XZ line has the point count of line 0.
  bool Coarsen();

  // Versions 1 to 7 read, 7 written. A refused version, a line count outside 0 to 1000, a
  // failed Grid line or a second line count that differs stop the read with false and leave
  // the loaded flag; other failures are collected into the result, which becomes loaded.
  bool ReadBinary(MFiler& filer);
  bool WriteBinary(MFiler& filer) const;
  // The older layouts (versions 1, 3 and 5).
  bool WriteBinaryVersion1(MFiler& filer) const;
  bool WriteBinaryVersion3(MFiler& filer) const;
  bool WriteBinaryVersion5(MFiler& filer) const;
  // The body of a record whose version byte and line count were read by the caller; a Sigma
  // above 1 is then taken as micrometres and divided by 1000.
  bool ReadBinaryLegacy(MFiler& filer, int version, int lines);
  // A group of the tag: "Version", "Guid", "Info", "UpdateInfo", "Sigma", "StepX", "StepZ",
  // "FOV", "NLines", the Grid lines, the XZ lines, "TemperatureCompensationParameters".
  bool ReadTagged(MFilerTagged& filer, const MString& tag, const MCalibrationMapGrid& deflt);
  bool WriteTagged(MFilerTagged& filer, const MString& tag) const;
  void Print() const;

 private:
  bool ReadBody(MFiler& filer, int version, int lines);
  bool WriteLines(MFiler& filer) const;
  bool WriteFieldOfViewLimits(MFiler& filer) const;
  bool ReadTaggedLines(MFilerTagged& filer, int lines);
  void RemoveLine(int i);
  // Inserts the new line pair at index i of both sets.
  void InsertLine(int i, const MGridLine& xz, const MGridLine& grid);
  // Leading points of line a whose x + limit lies below the x of line b's first point.
  int LeadingOffset(const MGridLine& a, const MGridLine& b, double limit) const;
  // Removes every second line and every second point (indices count - 2, count - 4 ... 1).
  void Thin();

  MGridLines m_grid;
  MGridLines m_xz;
  double m_stepX = 0.0;
  double m_stepZ = 0.0;
  MFieldOfViewSet m_fov;
  MParametersCompensatorTemperature m_temperature;
  MString m_info;
  MString m_updateInfo;
  bool m_loaded = false;
  MGuidVersioned m_guid;
  double m_sigma = -1.0;
};
