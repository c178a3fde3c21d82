// The operator page served by vorlend-server: its files are built into the program.
#pragma once

namespace XmlRpc {
class XmlRpcServer;
}

namespace vorlend_server {

// Serves the page at "/" (index.html) and each of its files under its own name ("/main.js").
void addOperatorPage(XmlRpc::XmlRpcServer& server);

}  // namespace vorlend_server
