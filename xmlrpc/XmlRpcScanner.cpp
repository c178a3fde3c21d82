// Reading one XML-RPC document with the memory of earlier searches: tags, character data, values.
#include "XmlRpcScanner.h"

#include "XmlRpcValue.h"

namespace XmlRpc {

namespace {

const char CDATA_START[] = "<![CDATA[";
const char CDATA_END[] = "]]>";
const char NAME_ETAG[] = "</name>";
const char VALUE_TAG[] = "<value>";
const char VALUE_ETAG[] = "</value>";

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
  if (from >= xml.size()) {
    last.found = npos;
  } else if (len == 1) {
    last.found = xml.find(*what, from);
  } else {
    // Anchored on the second character: the '/' of a closing tag, the ']' of a CDATA end, both
    // rare in character data and in opening tags, so memchr passes over most of the text at once
    // (a search that fails reads the rest of the document, and does so once per document).
    const char* const begin = xml.data();
    const char* const end = begin + xml.size();
    last.found = npos;
    for (const char* p = begin + from + 1; p < end; ++p) {
      p = static_cast<const char*>(std::memchr(p, what[1], static_cast<std::size_t>(end - p)));
      if (!p) break;
      if (static_cast<std::size_t>(end - (p - 1)) >= len && std::memcmp(p - 1, what, len) == 0) {
        last.found = static_cast<std::size_t>(p - 1 - begin);
        break;
      }
    }
  }
  return last.found;
}

std::size_t XmlRpcScanner::skipSpaceRun(std::size_t pos) {
  if (_spaceFrom != npos && pos >= _spaceFrom && pos <= _spaceEnd) return _spaceEnd;
  _spaceFrom = pos;
  const std::size_t len = xml.size();
  while (pos < len && xmltext::isSpace(xml[pos])) ++pos;
  _spaceEnd = pos;
  return pos;
}

std::string XmlRpcScanner::nextTag(int* offset) {
  const Tag tag = nextTagView(offset);
  if (tag.name.empty()) return std::string();
  std::string text(tag.name);
  text += tag.close;
  return text;
}

XmlRpcScanner::Tag XmlRpcScanner::nextTagView(int* offset) {
  Tag tag;
  if (*offset < 0 || static_cast<std::size_t>(*offset) >= xml.size()) return tag;
  const std::size_t len = xml.size();
  std::size_t pos = skipSpace(static_cast<std::size_t>(*offset));
  if (pos == len || xml[pos] != '<') return tag;

  // Up to the first '>', whitespace or the end of the text (which stands as a NUL, so a tag cut
  // short by the end of the document equals no real tag).
  const std::size_t start = pos;
  while (pos < len && xml[pos] != '>' && !xmltext::isSpace(xml[pos])) ++pos;
  tag.name = std::string_view(xml.data() + start, pos - start);
  if (pos < len && xmltext::isSpace(xml[pos])) {
    // Attributes are dropped: the tag is closed by whatever ends the element's opening.
    const std::size_t gt = find(Gt, ">", 1, pos);
    pos = (gt == npos) ? len : gt;
  }
  tag.close = (pos < len) ? xml[pos] : '\0';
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

std::size_t XmlRpcScanner::skipValue(std::size_t pos) {
  const std::size_t start = pos;
  std::size_t depth = 0;
  for (;;) {
    const std::size_t lt = find(Lt, "<", 1, pos);
    if (lt == npos) return npos;
    if (at(lt, CDATA_START, sizeof CDATA_START - 1)) {
      const std::size_t end =
          find(CdataEnd, CDATA_END, sizeof CDATA_END - 1, lt + sizeof CDATA_START - 1);
      if (end == npos) return npos;
      pos = end + sizeof CDATA_END - 1;
    } else if (at(lt, VALUE_TAG, sizeof VALUE_TAG - 1)) {
      const auto known = _skipped.find(lt);
      if (known != _skipped.end()) {
        if (depth == 0) return known->second;
        pos = known->second;
      } else {
        ++depth;
        pos = lt + sizeof VALUE_TAG - 1;
      }
    } else if (at(lt, VALUE_ETAG, sizeof VALUE_ETAG - 1)) {
      pos = lt + sizeof VALUE_ETAG - 1;
      if (depth == 0) return npos;  // not at a <value> to begin with
      if (--depth == 0) {
        _skipped.emplace(start, pos);
        return pos;
      }
    } else {
      pos = lt + 1;
    }
  }
}

}  // namespace XmlRpc
