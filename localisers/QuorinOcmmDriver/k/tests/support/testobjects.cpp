// The tests' archivable classes.
#include "localisers/QuorinOcmmDriver/k/tests/support/testobjects.h"

#include "framework/k/kerrors.h"

namespace ktest {

// The second argument names the registered parent, which has to follow the C++ base: Circle goes
// below Shape, the others directly below KAnyObject.
K_REGISTER_CLASS(Point, KAnyObject, kPointId);
K_REGISTER_CLASS(Shape, KAnyObject, kShapeId);
K_REGISTER_CLASS(Circle, Shape, kCircleId);
K_REGISTER_CLASS(Failing, KAnyObject, kFailingId);

// The first failing member ends the write and its code is returned.
int Point::WriteObject(KArchive& archive) {
  if (int r = archive.WriteObject("x", x)) return r;
  if (int r = archive.WriteObject("n", n)) return r;
  return archive.WriteObject("label", label);
}

int Point::ReadObject(KArchive& archive) {
  if (int r = archive.ReadObject("x", &x)) return r;
  if (int r = archive.ReadObject("n", &n)) return r;
  // The result is dropped on purpose, so an archive without a label still counts as read.
  archive.ReadObject("label", &label);  // optional
  return 0;
}

int Shape::WriteObject(KArchive& archive) { return archive.WriteObject("name", name); }
int Shape::ReadObject(KArchive& archive) { return archive.ReadObject("name", &name); }

// The base's members come first, and ReadObject keeps the same order.
int Circle::WriteObject(KArchive& archive) {
  if (int r = Shape::WriteObject(archive)) return r;
  return archive.WriteObject("radius", radius);
}

int Circle::ReadObject(KArchive& archive) {
  if (int r = Shape::ReadObject(archive)) return r;
  return archive.ReadObject("radius", &radius);
}

// Records the same code that it returns, so a test can look for 77 both in the result and at the
// root of the error tree.
int Failing::ReadObject(KArchive&) {
  KErrorHandler::GetForCurrentThread()->SetRootError(77, "test failure");
  return 77;
}

}  // namespace ktest
