// Building a statement's parameters and running it on a connection.
#include "server/store/sql/SqlConnection.h"

namespace store {

// Positions run from 1 to 64; binding a later position first grows the list with NULL parameters,
// e.g. binding 3 alone sends NULL for 1 and 2.
SqlParam& SqlQuery::param(int index) {
  if (index < 1 || index > 64) throw StoreError("a statement parameter is out of range");
  if (_params.size() < static_cast<std::size_t>(index)) _params.resize(index);
  return _params[index - 1];
}

SqlQuery& SqlQuery::bind(int index, std::int64_t value) {
  SqlParam& p = param(index);
  p.kind = SqlParam::Kind::Integer;
  p.integer = value;
  return *this;
}

SqlQuery& SqlQuery::bind(int index, const std::string& value) {
  SqlParam& p = param(index);
  p.kind = SqlParam::Kind::Text;
  p.text = value;
  return *this;
}

SqlQuery& SqlQuery::bindNull(int index) {
  SqlParam& p = param(index);
  p.kind = SqlParam::Kind::Null;
  p.text.clear();
  return *this;
}

bool SqlQuery::step() {
  // The statement runs on the first step with the parameters bound so far; binds made after that
  // do not change this run.
  if (!_cursor) _cursor = _db.run(_sql, _params);
  return _cursor->next();
}

void SqlQuery::run() {
  while (step()) {
  }
}

}  // namespace store
