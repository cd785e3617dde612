// KArchiveXML, the archive on an XML document (MXmlDocument of framework/filers): the settings
// documents of the optical-CMM link, as a file the archive opens, reads or rewrites and closes,
// or as a document text set with SetContents and taken back with GetContents.
//
// The document's first element is the root "KArchiveXML" (attribute "version" "2.0"); every
// element the archive adds is followed by CR LF. A value is a child element of the current
// element named after the value, holding its text; an unnamed value is named after its kind
// ("INT", "TEXT", ...) and carries "ref", the archive's running count when it was written, and
// unnamed reads take such elements in "ref" order. An object is an element named after it
// ("SETTINGS" unnamed) with "type" and "classID", holding its members. A write under a name the
// current element already holds rewrites that element in place. Arrays ("ARRAY", children
// cell0, cell1, ...), matrices ("MATRIX", rows row0, row1, ... of fields of 20 characters
// separated by "; ") and containers ("STLCONTAINER", children value0, value1, ...) are elements
// whose children are single values or objects.
//
// Every operation returns 0 or a K error code (1100 to 1149, 1900) that it also recorded on the
// calling thread's error tree; none throws. An archive object belongs to one thread at a time.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "framework/filers/mxmldocument.h"
#include "localisers/QuorinOcmmDriver/k/kanyobject.h"
#include "localisers/QuorinOcmmDriver/k/karchive.h"
#include "localisers/QuorinOcmmDriver/k/karchivexmlindex.h"

class KArchiveXML : public KArchive {
 public:
  // placementMode 0 (the only one this system uses) appends a new element after the current
  // element's last child; another mode puts it after the last child of its name passed over.
  explicit KArchiveXML(std::string fileName = std::string(), int placementMode = 0,
                       bool enciphered = false, std::string key = std::string());
  ~KArchiveXML() override;

  // Open() without a mode is the interface's, which does nothing: an XML archive opens with
  // Open(readOnly).
  using KArchive::Open;
  using KArchive::ReadPolymorfObject;

  const std::string& GetArchiveType() const override;

  // Reads the file named at construction (creating it with the root alone when it is missing
  // and readOnly is false): 1124 no file name, 1125 missing file when reading, 1122 over 1134
  // and 1120 when the new file cannot be written, 1123 close failure, 1148 over 1900 without
  // write permission, 1121 over 1126 when the file is empty, not well formed or not
  // decipherable. Depth, count and the last references start again.
  int Open(bool readOnly);
  // Writes the document to the file unless the archive is read-only or has no file name;
  // 1120 over 1134 on failure. The document stays.
  int Close() override;
  // The document from a text (1147 when it is not well formed), or the root alone for the
  // empty text; never deciphered. The count and the last references start again.
  virtual int SetContents(const std::string& text, bool readOnly);
  // The document text, unenciphered.
  std::string GetContents() override;
  // SetContents with the read-only flag given as a number (0: writable), GetContents.
  int LoadText(const std::string& text, int mode) { return SetContents(text, mode != 0); }
  std::string GetText() { return GetContents(); }

  int WriteMatrix(std::string name, const unsigned long* values, int columns, int size) override;
  int WriteMatrix(std::string name, const unsigned int* values, int columns, int size) override;
  int WriteMatrix(std::string name, const unsigned short* values, int columns, int size) override;
  int WriteMatrix(std::string name, const unsigned char* values, int columns, int size) override;
  int WriteMatrix(std::string name, const std::string* values, int columns, int size) override;
  int WriteMatrix(std::string name, const double* values, int columns, int size) override;
  int WriteMatrix(std::string name, const float* values, int columns, int size) override;
  int WriteMatrix(std::string name, const long* values, int columns, int size) override;
  int WriteMatrix(std::string name, const int* values, int columns, int size) override;
  int WriteMatrix(std::string name, const short* values, int columns, int size) override;
  int WriteMatrix(std::string name, const char* values, int columns, int size) override;
  int WriteArray(std::string name, const unsigned long* values, int count) override;
  int WriteArray(std::string name, const unsigned int* values, int count) override;
  int WriteArray(std::string name, const unsigned short* values, int count) override;
  int WriteArray(std::string name, const unsigned char* values, int count) override;
  int WriteArray(std::string name, const std::string* values, int count) override;
  int WriteArray(std::string name, const double* values, int count) override;
  int WriteArray(std::string name, const float* values, int count) override;
  int WriteArray(std::string name, const long* values, int count) override;
  int WriteArray(std::string name, const int* values, int count) override;
  int WriteArray(std::string name, const short* values, int count) override;
  int WriteArray(std::string name, const char* values, int count) override;
  int WriteObject(std::string name, KAnyObject* first, int count, int distance) override;
  int WriteObject(std::string name, KAnyObject** objects, int count) override;
  int WriteObject(std::string name, const FltMatrix* matrix) override;
  int WriteObject(std::string name, unsigned long value) override;
  int WriteObject(std::string name, unsigned int value) override;
  int WriteObject(std::string name, unsigned short value) override;
  int WriteObject(std::string name, unsigned char value) override;
  int WriteObject(std::string name, std::string value) override;
  int WriteObject(std::string name, bool value) override;
  int WriteObject(std::string name, double value) override;
  int WriteObject(std::string name, float value) override;
  int WriteObject(std::string name, long value) override;
  int WriteObject(std::string name, int value) override;
  int WriteObject(std::string name, short value) override;
  int WriteObject(std::string name, char value) override;
  int WriteObject(std::string name, KAnyObject** object) override;
  int WriteObject(std::string name, KAnyObject& object) override;
  int WriteObject(std::string name, KAnyObject* object) override;
  // A text literal is a TEXT value, not a BOOL.
  int WriteObject(std::string name, const char* text) {
    return WriteObject(std::move(name), std::string(text ? text : ""));
  }
  int ReadArray(std::string name, std::string*& values, int& count) override;
  int ReadArray(std::string name, double*& values, int& count) override;
  int ReadArray(std::string name, float*& values, int& count) override;
  int ReadArray(std::string name, unsigned long*& values, int& count) override;
  int ReadArray(std::string name, long*& values, int& count) override;
  int ReadArray(std::string name, unsigned int*& values, int& count) override;
  int ReadArray(std::string name, int*& values, int& count) override;
  int ReadArray(std::string name, unsigned short*& values, int& count) override;
  int ReadArray(std::string name, short*& values, int& count) override;
  int ReadArray(std::string name, unsigned char*& values, int& count) override;
  int ReadArray(std::string name, char*& values, int& count) override;
  int ReadMatrix(std::string name, unsigned long* values, int columns, int size) override;
  int ReadMatrix(std::string name, unsigned int* values, int columns, int size) override;
  int ReadMatrix(std::string name, unsigned short* values, int columns, int size) override;
  int ReadMatrix(std::string name, std::string* values, int columns, int size) override;
  int ReadMatrix(std::string name, double* values, int columns, int size) override;
  int ReadMatrix(std::string name, float* values, int columns, int size) override;
  int ReadMatrix(std::string name, long* values, int columns, int size) override;
  int ReadMatrix(std::string name, int* values, int columns, int size) override;
  int ReadMatrix(std::string name, short* values, int columns, int size) override;
  int ReadMatrix(std::string name, char* values, int columns, int size) override;
  int ReadFixedArray(std::string name, unsigned long* values, int count) override;
  int ReadFixedArray(std::string name, unsigned int* values, int count) override;
  int ReadFixedArray(std::string name, unsigned short* values, int count) override;
  int ReadFixedArray(std::string name, std::string* values, int count) override;
  int ReadFixedArray(std::string name, double* values, int count) override;
  int ReadFixedArray(std::string name, float* values, int count) override;
  int ReadFixedArray(std::string name, long* values, int count) override;
  int ReadFixedArray(std::string name, int* values, int count) override;
  int ReadFixedArray(std::string name, short* values, int count) override;
  int ReadFixedArray(std::string name, char* values, int count) override;
  int ReadObject(std::string name, KAnyObject* first, int count, int distance) override;
  int ReadObject(std::string name, KAnyObject** objects, int count) override;
  int ReadObject(std::string name, FltMatrix* matrix) override;
  int ReadObject(std::string name, unsigned long* value) override;
  int ReadObject(std::string name, unsigned int* value) override;
  int ReadObject(std::string name, unsigned short* value) override;
  int ReadObject(std::string name, unsigned char* value) override;
  int ReadObject(std::string name, std::string* value) override;
  int ReadObject(std::string name, bool* value) override;
  int ReadObject(std::string name, double* value) override;
  int ReadObject(std::string name, float* value) override;
  int ReadObject(std::string name, long* value) override;
  int ReadObject(std::string name, int* value) override;
  int ReadObject(std::string name, short* value) override;
  int ReadObject(std::string name, char* value) override;
  // Into *object, as the pointer form below.
  int ReadObject(std::string name, KAnyObject** object) override;
  // The element's "classID" must be the object's class id (1101); 1104 when there is no
  // element, 1100 added when the object's ReadObject fails.
  int ReadObject(std::string name, KAnyObject& object) override;
  // As above; an empty pointer receives a new object of the class "classID" names, which then
  // belongs to the caller (1102 when no registered class has that id).
  int ReadObject(std::string name, KAnyObject*& object) override;
  // As above for a pointer of a derived type: a new object's class must derive from T (1102).
  template <class T, class = std::enable_if_t<std::is_base_of_v<KAnyObject, T> &&
                                              !std::is_same_v<T, KAnyObject>>>
  int ReadObject(std::string name, T*& object) {
    KAnyObject* read = object;
    const int result = ReadObjectElement(name, read, T::s_classInfo.classId);
    if (!object && read) {
      object = dynamic_cast<T*>(read);
      if (!object) {
        delete read;
        return Root(1102);
      }
    }
    return result;
  }
  // The first child of the current element with a "classID" of a class deriving from
  // baseClassId (an object in the pointer of the child's class is read into; of a base of it,
  // replaced): 1104 when none, 1140 when it cannot be made, 1139 added when its ReadObject fails.
  int ReadPolymorfObject(KAnyObject*& object, std::int16_t baseClassId) override;

  // A container of strings (TEXT values), of objects or of pointers (plain or unique) to objects
  // (object elements named value0, value1, ...): 1144 for an invalid name, 1127 added when a
  // value's write fails.
  template <class Container>
  int WriteContainer(const std::string& name, const Container& container);
  template <class Container>
  int WriteObjectContainer(const std::string& name, const Container& container) {
    return WriteContainer(name, container);
  }
  // Replaces the strings by the TEXT values value0, value1, ... up to the first one missing
  // (which leaves 1113 as the root of the error tree; the read still succeeds); 1149 when there
  // is no container element.
  template <class Container>
  int ReadContainer(const std::string& name, Container& strings);
  // Replaces the objects by those of the children value0, value1, ... up to the first one
  // missing, each read into a new object: of T for a vector of T, of the class the child's
  // "classID" names for a vector of unique pointers (the class must derive from T). 1108 when
  // there is no container element; 1130 added when a child cannot be made or read.
  template <class T>
  int ReadObjectContainer(const std::string& name, std::vector<T>& objects);
  template <class T>
  int ReadObjectContainer(const std::string& name, std::vector<std::unique_ptr<T>>& objects);

  // Element helpers. A name is valid when it begins with a letter or "_" and has only letters,
  // digits, ".", "_" and "-".
  static bool IsValidTagName(const std::string& name);
  // Whether the current child, just found under element, is the one a read for name wants;
  // records its "ref" when it is.
  bool AcceptElement(const std::string& name, const std::string& element);
  // Rewrites the first child called element whose "ref" is 0 or the count with text, in place
  // and without attributes; false, the child position prepared for adding, when there is none.
  bool ReplaceElementData(const std::string& element, const std::string& text);
  bool FindObjectElement(const std::string& element, const KAnyObject& object);
  void AddObjectElement(const KAnyObject& object, const std::string& name);
  // The document becomes the root alone; the last references start again.
  void NewDocument();
  // The number of children of the current child.
  int CountChildElements();

  bool IsReadOnly() const { return m_readOnly; }
  int GetDepth() const { return m_depth; }
  int GetReferenceCounter() const { return m_counter; }
  const std::string& GetFileName() const { return m_fileName; }

 private:
  template <class T>
  int WriteSingle(const std::string& name, T value);
  template <class T>
  int ReadSingle(const std::string& name, T* value);
  template <class T>
  int WriteTypedArray(const std::string& name, const T* values, int count);
  template <class T>
  int WriteTypedMatrix(const std::string& name, const T* values, int columns, int size);
  template <class T>
  int ReadTypedFixedArray(const std::string& name, T* values, int count);
  template <class T>
  int ReadTypedArray(const std::string& name, T*& values, int& count);
  template <class T>
  int ReadTypedMatrix(const std::string& name, T* values, int columns, int size);
  template <class T>
  int WriteContainerValue(const std::string& name, const T& value);

  int WriteObjectElement(const std::string& name, KAnyObject& object, bool searchAnyName);
  int ReadObjectElement(const std::string& name, KAnyObject*& object, std::int16_t baseClassId);
  // Reads the child position into object: its "classID" must be object's class (1101), or,
  // with no object, that of a registered class deriving from baseClassId, which is made (1102);
  // 1100 added when the object's ReadObject fails.
  int ReadChildObject(KAnyObject*& object, std::int16_t baseClassId);
  int WriteObjectArray(const std::string& name, KAnyObject* const* objects, KAnyObject* first,
                       int count, int distance);
  int ReadObjectArray(const std::string& name, KAnyObject* const* objects, KAnyObject* first,
                      int count, int distance);

  // Makes the root current when nothing is (writes at the top level); false without one.
  bool HasCurrentElement();
  // Writes: checks the name, raises the count, places the compound element and enters it.
  int BeginCompound(const std::string& name, const char* anonymous, bool raiseCounter);
  // Reads: finds the compound element (its lookup starting again) and leaves it as the child.
  bool FindCompound(const std::string& name, const char* anonymous);
  // Adds a child element after the child position (it becomes the child position).
  void AddChild(const std::string& element, const std::string& text);
  // Enters the child position, the depth raised; Leave goes back, the depth lowered.
  void Enter();
  void Leave();
  bool FindChild(const std::string& element) { return m_doc.FindChildElement(element.c_str()); }
  std::string ChildAttribute(const char* attribute) const {
    return m_doc.GetAttributeAt(m_doc.GetChildPosition(), attribute);
  }
  // The child position's "ref" (0 without one).
  int ChildReference() const;
  // The position a read's lookup starts at: the document's top at depth 0, else the first child
  // of the current element.
  void StartLookup();
  // Finds the first child called element that AcceptElement takes for name (the lookup
  // restarted by the caller).
  bool FindAccepted(const std::string& name, const std::string& element);
  // Finds the first child called element that accept() takes (the lookup restarted).
  template <class Accept>
  bool FindNamed(const std::string& element, Accept accept);
  // Finds the first child called element without a "ref" or with the count's (the lookup
  // restarted), as a write rewrites it.
  bool FindUnreferenced(const std::string& element);
  // The children of the current element (made current at the top level) called element.
  const std::vector<MXmlDocument::Position>* Named(const std::string& element);
  int Root(int code) const;
  int RootWithDetail(int code, const std::string& detail) const;
  int Cascade(int code) const;

  std::string m_fileName;
  int m_depth = 0;
  int m_counter = 0;
  std::map<std::string, int> m_lastReference;
  int m_placementMode;
  MXmlDocument m_doc;
  KArchiveXMLIndex m_index;
  bool m_readOnly = true;
};

template <class T>
int KArchiveXML::WriteContainerValue(const std::string& name, const T& value) {
  if constexpr (std::is_same_v<T, std::string>) {
    return WriteObject(name, value);
  } else if constexpr (std::is_pointer_v<T>) {
    return WriteObject(name, static_cast<KAnyObject*>(value));
  } else if constexpr (std::is_base_of_v<KAnyObject, T>) {
    return WriteObject(name, static_cast<KAnyObject*>(const_cast<T*>(&value)));
  } else {
    return WriteObject(name, static_cast<KAnyObject*>(value.get()));  // a unique pointer
  }
}

template <class Container>
int KArchiveXML::WriteContainer(const std::string& name, const Container& container) {
  if (const int refused = BeginCompound(name, "STLCONTAINER", true)) return refused;
  int k = 0;
  for (const auto& value : container) {
    if (WriteContainerValue("value" + std::to_string(k++), value) != 0) {
      Leave();
      return Cascade(1127);
    }
  }
  Leave();
  return 0;
}

template <class Container>
int KArchiveXML::ReadContainer(const std::string& name, Container& strings) {
  strings.clear();
  if (!FindCompound(name, "STLCONTAINER")) return Root(1149);
  Enter();
  for (int k = 0;; ++k) {
    std::string value;
    if (ReadObject("value" + std::to_string(k), &value) != 0) break;
    strings.push_back(std::move(value));
  }
  Leave();
  return 0;
}

template <class T>
int KArchiveXML::ReadObjectContainer(const std::string& name, std::vector<T>& objects) {
  static_assert(std::is_base_of_v<KAnyObject, T>);
  objects.clear();
  if (!FindCompound(name, "STLCONTAINER")) return Root(1108);
  Enter();
  for (int k = 0; FindChild("value" + std::to_string(k)); ++k) {
    T object;
    Enter();
    const int result = object.ReadObject(*this);
    Leave();
    if (result != 0) {
      Leave();
      return Cascade(1130);
    }
    objects.push_back(std::move(object));
  }
  Leave();
  return 0;
}

template <class T>
int KArchiveXML::ReadObjectContainer(const std::string& name,
                                     std::vector<std::unique_ptr<T>>& objects) {
  static_assert(std::is_base_of_v<KAnyObject, T>);
  objects.clear();
  if (!FindCompound(name, "STLCONTAINER")) return Root(1108);
  Enter();
  for (int k = 0; FindChild("value" + std::to_string(k)); ++k) {
    KAnyObject* read = nullptr;
    // The child's class must be registered and derive from T: a foreign object is refused.
    const int result = ReadChildObject(read, T::s_classInfo.classId);
    std::unique_ptr<KAnyObject> owned(read);
    T* typed = dynamic_cast<T*>(owned.get());
    if (result != 0 || !typed) {
      Leave();
      return Cascade(1130);
    }
    owned.release();
    objects.emplace_back(typed);
  }
  Leave();
  return 0;
}
