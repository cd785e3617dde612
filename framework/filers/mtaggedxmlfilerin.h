// MInFilerTaggedXml: the tagged reader of the tagged XML document. Values are read in document
// order: a read takes the element right after the one read last (the first child after
// BeginGroup), which must carry the tag as its name and the read's "type"; otherwise the read
// fails and the position stays. BeginGroup searches forward among the following siblings for
// an element of that name without a type. Tags map to element names as in the writer
// (MTaggedXmlElementName).
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "framework/core/mstring.h"
#include "framework/filers/filerinterfaces.h"
#include "framework/filers/mtaggedxmlroot.h"
#include "framework/filers/mxmldocument.h"

class MInFilerTaggedXml : public IInFilerTagged {
 public:
  // Parses text and enters its top-level element rootName (whose "xmlns" must equal nameSpace
  // when that is given); the reader is otherwise not valid and every read fails.
  MInFilerTaggedXml(const MString& text, const MString& rootName,
                    const MString& nameSpace = MString());

  bool IsValid() const { return m_document != nullptr; }
  // Valid, with a root that holds nothing but whitespace: the sub-document of an element
  // without content.
  bool IsEmpty() const;

  bool ReadString(const MString& tag, MString* value, const MString& deflt) override;
  bool ReadChar(const MString& tag, char* value, char deflt) override;
  bool ReadDouble(const MString& tag, double* value, double deflt) override;
  bool ReadFloat(const MString& tag, float* value, float deflt) override;
  bool ReadBool(const MString& tag, bool* value, bool deflt) override;
  bool ReadByte(const MString& tag, BYTE* value, BYTE deflt) override;
  bool ReadUShort(const MString& tag, USHORT* value, USHORT deflt) override;
  bool ReadShort(const MString& tag, SHORT* value, SHORT deflt) override;
  bool ReadULong(const MString& tag, ULONG* value, ULONG deflt) override;
  bool ReadLong(const MString& tag, LONG* value, LONG deflt) override;
  bool BeginGroup(const MString& name) override;
  // Back to the group element's level; false at the root.
  bool EndGroup() override;
  // The group under tag as a standalone document with the root "MFilerTaggedXml"; the position
  // then stands on the group (not entered).
  bool ReadSubDocument(const MString& tag, MString* text) override;

 private:
  // Moves onto the next element when it is named tag and typed type; on success m_text views
  // its decoded text. Otherwise the position is kept.
  bool NextValue(const MString& tag, const char* type);
  // Moves onto the next following sibling named tag that has no type; position kept if none.
  bool FindGroup(const MString& tag);
  bool ReadReal(const MString& tag, double* value);
  template <class T>
  bool ReadInteger(const MString& tag, const char* type, T* value);

  std::unique_ptr<MXmlDocument> m_document;
  MXmlDocument::Position m_root = 0;
  int m_depth = 0;
  std::string m_scratch;   // decoded texts, storage kept
  std::string_view m_text;  // the text of the value read last, valid until the next read
};
