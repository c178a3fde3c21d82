// Reading one XML-RPC document: the text, and what the reader already learned while searching
// it, so that no input, however malformed, makes the reader scan the same text over and over.
#ifndef XMLRPC_XMLRPCSCANNER_H
#define XMLRPC_XMLRPCSCANNER_H

#include <cstddef>
#include <string>

namespace XmlRpc {

class XmlRpcValue;

class XmlRpcScanner {
public:
  static constexpr std::size_t npos = std::string::npos;

  explicit XmlRpcScanner(const std::string& text) : xml(text) {}

  // One <value> element at the cursor, as XmlRpcValue::fromXml reads it; what was learned about
  // the document while reading it serves every later value of the same document.
  bool value(XmlRpcValue& v, int* offset);

  // The fixed texts searched for; each keeps the outcome of its last search.
  enum Search { Lt, Gt, ValueEnd, NameTag, NameEnd, CdataEnd, SearchCount };

  // Position of what (of length len) at or after from, or npos. The first occurrence after
  // from is also the first after any later position up to it, and a failed search fails from
  // every later position: such questions are answered without reading the text again.
  std::size_t find(Search s, const char* what, std::size_t len, std::size_t from);
  // First position at or after pos that is not whitespace (the text's size at its end).
  std::size_t skipSpace(std::size_t pos);

  // As XmlRpcUtil::nextTagIs and XmlRpcUtil::getNextTag.
  bool nextTagIs(const char* tag, int* offset);
  std::string nextTag(int* offset);

  // Whether the text at pos is exactly tag.
  bool at(std::size_t pos, const char* tag, std::size_t tagLen) const {
    return xml.size() - pos >= tagLen && xml.compare(pos, tagLen, tag, tagLen) == 0;
  }

  // Character data from pos, decoded into out (entities and numeric references decoded, CDATA
  // sections taken as written), up to the next markup that is not a CDATA section. Returns the
  // position of that markup, or npos when there is none or a CDATA section is never closed.
  // Within a member name (untilNameEnd) any other markup is kept as text, up to "</name>".
  std::size_t readText(std::size_t pos, std::string& out, bool untilNameEnd);

  const std::string& xml;
  // Where the last <value> that could not be read started: enclosing arrays ask again there.
  std::size_t failedValueAt = npos;
  // Set once the nesting is too deep: every enclosing level then fails as well.
  bool tooDeep = false;

private:
  struct Outcome {
    std::size_t from = npos;   // the search started here...
    std::size_t found = npos;  // ...and found this (npos: nothing up to the end)
  };
  Outcome _outcome[SearchCount];
  std::size_t _spaceFrom = npos, _spaceEnd = npos;
};

}  // namespace XmlRpc

#endif  // XMLRPC_XMLRPCSCANNER_H
