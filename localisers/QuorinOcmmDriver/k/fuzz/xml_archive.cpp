// Fuzz target of the XML archive's reading: the input is a document, read by name as every
// single kind, arrays, fixed arrays, matrices, objects by value, by pointer and by class id,
// containers of strings and of objects, and the first object of a kind.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "localisers/QuorinOcmmDriver/k/fltmatrix.h"
#include "localisers/QuorinOcmmDriver/k/karchivexml.h"

namespace {

// An archivable class of the target's own.
class FuzzRecord : public KAnyObject {
  K_DECLARE_CLASS(FuzzRecord)

 public:
  int ReadObject(KArchive& archive) override {
    int code = archive.ReadObject("x", &x);
    if (const int more = archive.ReadObject("label", &label)) code = more;
    int* cells = nullptr;
    int count = 0;
    archive.ReadArray("cells", cells, count);  // the array is ours, read or not
    delete[] cells;
    return code;
  }

  double x = 0;
  std::string label;
};

constexpr std::int16_t kFuzzRecordId = 14300;

template <class T>
void ReadArrayOf(KArchiveXML& archive, const std::string& name) {
  T* values = nullptr;
  int count = 0;
  archive.ReadArray(name, values, count);  // the array is ours, read or not
  delete[] values;
}

void ReadAll(KArchiveXML& archive, const std::string& name) {
  int i = 0;
  unsigned int u = 0;
  short s = 0;
  unsigned short us = 0;
  char c = 0;
  unsigned char uc = 0;
  long l = 0;
  unsigned long ul = 0;
  float f = 0;
  double d = 0;
  bool b = false;
  std::string text;
  archive.ReadObject(name, &i);
  archive.ReadObject(name, &u);
  archive.ReadObject(name, &s);
  archive.ReadObject(name, &us);
  archive.ReadObject(name, &c);
  archive.ReadObject(name, &uc);
  archive.ReadObject(name, &l);
  archive.ReadObject(name, &ul);
  archive.ReadObject(name, &f);
  archive.ReadObject(name, &d);
  archive.ReadObject(name, &b);
  archive.ReadObject(name, &text);
  ReadArrayOf<int>(archive, name);
  ReadArrayOf<double>(archive, name);
  ReadArrayOf<std::string>(archive, name);
  ReadArrayOf<char>(archive, name);
  int fixed[6] = {};
  std::string texts[3];
  archive.ReadFixedArray(name, fixed, 6);
  archive.ReadFixedArray(name, texts, 3);
  double matrix[12] = {};
  std::string textMatrix[4];
  archive.ReadMatrix(name, matrix, 3, 12);
  archive.ReadMatrix(name, textMatrix, 2, 4);
  FltMatrix flt;
  archive.ReadObject(name, &flt);
  FuzzRecord record;
  archive.ReadObject(name, record);
  KAnyObject* any = nullptr;
  archive.ReadObject(name, any);
  delete any;
  FuzzRecord* typed = nullptr;
  archive.ReadObject(name, typed);
  delete typed;
  FuzzRecord records[2];
  archive.ReadObject(name, records, 2, static_cast<int>(sizeof(FuzzRecord)));
  std::vector<std::string> strings;
  archive.ReadContainer(name, strings);
  std::vector<FuzzRecord> byValue;
  archive.ReadObjectContainer(name, byValue);
  std::vector<std::unique_ptr<KAnyObject>> pointers;
  archive.ReadObjectContainer(name, pointers);
  KAnyObject* first = nullptr;
  archive.ReadPolymorfObject(first, kClassKAnyObject);
  delete first;
}

}  // namespace

K_REGISTER_CLASS(FuzzRecord, KAnyObject, kFuzzRecordId);

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  KArchiveXML archive;
  if (archive.SetContents(std::string(reinterpret_cast<const char*>(data), size), true) != 0) {
    return 0;
  }
  for (const char* name : {"a", "value", "SETTINGS", "INT", "TEXT", "ARRAY", "MATRIX",
                           "STLCONTAINER", ""}) {
    ReadAll(archive, name);
  }
  return 0;
}
