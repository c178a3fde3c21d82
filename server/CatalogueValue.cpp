// The catalogue on the wire, one entry per application.
#include "server/CatalogueValue.h"

#include "server/WireText.h"
#include "server/store/AccountStore.h"

namespace vorlend_server {

XmlRpc::XmlRpcValue CatalogueValue(store::AccountStore& db) {
  XmlRpc::XmlRpcValue catalogue;
  catalogue.setSize(0);
  int i = 0;
  for (const store::Application& app : db.applications()) {
    XmlRpc::XmlRpcValue& entry = catalogue[i++];
    entry["exe"] = WireText(app.exe);
    entry["description"] = WireText(app.description);
    entry["service"] = app.service;
  }
  return catalogue;
}

}  // namespace vorlend_server
