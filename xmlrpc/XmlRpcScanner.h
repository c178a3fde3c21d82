// Reading one XML-RPC document: the text, and what the reader already learned while searching
// it, so that no input, however malformed, makes the reader scan the same text over and over.
#ifndef XMLRPC_XMLRPCSCANNER_H
#define XMLRPC_XMLRPCSCANNER_H

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>

#include "XmlRpcText.h"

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
  std::size_t skipSpace(std::size_t pos) {
    if (pos < xml.size() && !xmltext::isSpace(xml[pos])) return pos;  // the usual case
    return skipSpaceRun(pos);
  }

  // As XmlRpcUtil::nextTagIs and XmlRpcUtil::getNextTag. Inline, so that the length of a
  // literal tag is known where it is compared: one value costs several such tests.
  bool nextTagIs(const char* tag, int* offset) {
    if (*offset < 0 || static_cast<std::size_t>(*offset) >= xml.size()) return false;
    const std::size_t pos = skipSpace(static_cast<std::size_t>(*offset));
    const std::size_t tagLen = std::char_traits<char>::length(tag);
    if (!at(pos, tag, tagLen)) return false;
    *offset = static_cast<int>(pos + tagLen);
    return true;
  }
  std::string nextTag(int* offset);

  // The next tag as nextTag reads it, without copying it out of the text: name runs from '<' up
  // to the first '>', whitespace or end of the text, and close is the '>' that ends the tag, or
  // NUL when the text ends first. No tag at the cursor: name is empty.
  struct Tag {
    std::string_view name;
    char close = '\0';
    // Whether this is the literal tag text (its length known here, so the comparison is inlined).
    template <std::size_t N>
    bool is(const char (&text)[N]) const {
      return name.size() == N - 2 && close == text[N - 2] &&
             std::memcmp(name.data(), text, N - 2) == 0;
    }
  };
  Tag nextTagView(int* offset);

  // Whether the text at pos (at most its size) is exactly tag.
  bool at(std::size_t pos, const char* tag, std::size_t tagLen) const {
    return xml.size() - pos >= tagLen && std::memcmp(xml.data() + pos, tag, tagLen) == 0;
  }

  // Character data from pos, decoded into out (entities and numeric references decoded, CDATA
  // sections taken as written), up to the next markup that is not a CDATA section. Returns the
  // position of that markup, or npos when there is none or a CDATA section is never closed.
  // Within a member name (untilNameEnd) any other markup is kept as text, up to "</name>".
  std::size_t readText(std::size_t pos, std::string& out, bool untilNameEnd);

  // Past the <value> element whose tag starts at pos, counting the <value> elements nested in it
  // and passing over CDATA sections: the position after its own </value>, or npos when it never
  // closes. Elements passed over before are passed over at once, so that a document whose levels
  // each fail is still read in time that grows with its size only.
  std::size_t skipValue(std::size_t pos);

  const std::string& xml;
  // Where the last <value> that could not be read started: enclosing arrays ask again there.
  std::size_t failedValueAt = npos;
  // Set once the nesting is too deep: every enclosing level then fails as well.
  bool tooDeep = false;
  // Values met so far, and the most the document may hold: past it every level fails too, so
  // that a small document cannot cost a great deal of memory.
  std::size_t values = 0;
  std::size_t maxValues = npos;
  bool tooMany = false;
  // Elements of arrays that could not be read. Each stays in its array as an invalid value, so
  // that a request can tell which of its parameters holds one; fromXml refuses such a document.
  std::size_t unreadable = 0;
  // Set once such an element has no end: nothing after it can be told apart, every level fails.
  bool unclosed = false;

  // Whether every level being read has to fail.
  bool hopeless() const { return tooDeep || tooMany || unclosed; }

private:
  std::size_t skipSpaceRun(std::size_t pos);

  struct Outcome {
    std::size_t from = npos;   // the search started here...
    std::size_t found = npos;  // ...and found this (npos: nothing up to the end)
  };
  Outcome _outcome[SearchCount];
  std::size_t _spaceFrom = npos, _spaceEnd = npos;
  // Where each element passed over by skipValue starts, and where it ends.
  std::unordered_map<std::size_t, std::size_t> _skipped;
};

}  // namespace XmlRpc

#endif  // XMLRPC_XMLRPCSCANNER_H
