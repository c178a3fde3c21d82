// The catalogue of managed applications as the wire carries it: what session.open gives a
// station and ops.catalogue an operator.
#pragma once
#include <tarnwick/XmlRpcValue.h>

namespace store {
class AccountStore;
}

namespace vorlend_server {

// [{exe, description, service}] for every application of the catalogue, texts in UTF-8.
XmlRpc::XmlRpcValue CatalogueValue(store::AccountStore& db);

}  // namespace vorlend_server
