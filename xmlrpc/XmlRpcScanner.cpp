// Reading one XML-RPC document with the memory of earlier searches: tags, character data, values.
#include "XmlRpcScanner.h"

#include "XmlRpcText.h"
#include "XmlRpcValue.h"

namespace XmlRpc {

namespace {

const char CDATA_START[] = "<![CDATA[";
const char CDATA_END[] = "]]>";
const char NAME_ETAG[] = "</name>";

}  // namespace

bool XmlRpcScanner::value(XmlRpcValue& v, int* offset) {
  if (!offset) {
    v.invalidate();
    return false;
  }
  return v.parseValue(*this, offset, 0);
}

std::size_t XmlRpcScanner::find(Search s, const char* what, std::size_t len, std::size_t from) {
  Outcome& last = _outcome[s];
  if (last.from != npos && from >= last.from && from <= last.found) return last.found;
  last.from = from;
  last.found = xml.find(what, from, len);
  return last.found;
}

std::size_t XmlRpcScanner::skipSpace(std::size_t pos) {
  if (_spaceFrom != npos && pos >= _spaceFrom && pos <= _spaceEnd) return _spaceEnd;
  _spaceFrom = pos;
  const std::size_t len = xml.size();
  while (pos < len && xmltext::isSpace(xml[pos])) ++pos;
  _spaceEnd = pos;
  return pos;
}

bool XmlRpcScanner::nextTagIs(const char* tag, int* offset) {
  if (*offset < 0 || static_cast<std::size_t>(*offset) >= xml.size()) return false;
  const std::size_t pos = skipSpace(static_cast<std::size_t>(*offset));
  if (pos == xml.size()) return false;
  const std::size_t tagLen = std::char_traits<char>::length(tag);
  if (!at(pos, tag, tagLen)) return false;
  *offset = static_cast<int>(pos + tagLen);
  return true;
}

std::string XmlRpcScanner::nextTag(int* offset) {
  if (*offset < 0 || static_cast<std::size_t>(*offset) >= xml.size()) return std::string();
  const std::size_t len = xml.size();
  std::size_t pos = skipSpace(static_cast<std::size_t>(*offset));
  if (pos == len || xml[pos] != '<') return std::string();

  // Collect up to and including the first '>', whitespace or the end of the text (which
  // stands as a NUL, so a tag cut short by the end of the document equals no real tag).
  const std::size_t start = pos;
  while (pos < len && xml[pos] != '>' && !xmltext::isSpace(xml[pos])) ++pos;
  std::string tag(xml, start, pos - start);
  if (pos < len && xmltext::isSpace(xml[pos])) {
    // Attributes are dropped: the tag is closed by whatever ends the element's opening.
    const std::size_t gt = find(Gt, ">", 1, pos);
    pos = (gt == npos) ? len : gt;
  }
  tag += (pos < len) ? xml[pos] : '\0';
  *offset = static_cast<int>(pos < len ? pos + 1 : len);
  return tag;
}

std::size_t XmlRpcScanner::readText(std::size_t pos, std::string& out, bool untilNameEnd) {
  for (;;) {
    const std::size_t lt = find(Lt, "<", 1, pos);
    if (lt == npos) return npos;
    out.reserve(out.size() + (lt - pos));
    xmltext::decode(xml.data() + pos, xml.data() + lt, out, true);
    if (at(lt, CDATA_START, sizeof CDATA_START - 1)) {
      const std::size_t content = lt + sizeof CDATA_START - 1;
      const std::size_t end = find(CdataEnd, CDATA_END, sizeof CDATA_END - 1, content);
      if (end == npos) return npos;
      out.append(xml, content, end - content);
      pos = end + sizeof CDATA_END - 1;
      continue;
    }
    if (!untilNameEnd || at(lt, NAME_ETAG, sizeof NAME_ETAG - 1)) return lt;
    out += '<';  // markup inside a name is part of the name, as it always was
    pos = lt + 1;
  }
}

}  // namespace XmlRpc
