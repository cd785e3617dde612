// Archivable classes of the tests' own, registered under ids no class of the driver uses
// (14100 on): a point with three members, a shape base with a circle derived from it, and an
// object whose read always fails.
#pragma once

#include <string>

#include "localisers/QuorinOcmmDriver/k/kanyobject.h"
#include "localisers/QuorinOcmmDriver/k/karchive.h"

namespace ktest {

inline constexpr std::int16_t kPointId = 14100, kShapeId = 14101, kCircleId = 14102,
                              kFailingId = 14103;

// Writes x (DOUBLE), n (INT) and label (TEXT); reads x and n, and label when it is there.
class Point : public KAnyObject {
  K_DECLARE_CLASS(Point)

 public:
  int WriteObject(KArchive& archive) override;
  int ReadObject(KArchive& archive) override;

  double x = 0;
  int n = 0;
  std::string label = "none";
};

class Shape : public KAnyObject {
  K_DECLARE_CLASS(Shape)

 public:
  int WriteObject(KArchive& archive) override;
  int ReadObject(KArchive& archive) override;

  std::string name;
};

class Circle : public Shape {
  K_DECLARE_CLASS(Circle)

 public:
  int WriteObject(KArchive& archive) override;
  int ReadObject(KArchive& archive) override;

  double radius = 0;
};

// Its ReadObject records 77 as the root and fails.
class Failing : public KAnyObject {
  K_DECLARE_CLASS(Failing)

 public:
  int ReadObject(KArchive& archive) override;
};

}  // namespace ktest
