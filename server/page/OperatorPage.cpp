// Registers the embedded files of the operator page with the server's pages.
#include "server/page/OperatorPage.h"

#include <string>
#include <tarnwick/XmlRpcServer.h>

#include "server/page/OperatorPageFiles.h"

namespace vorlend_server {

void addOperatorPage(XmlRpc::XmlRpcServer& server) {
  for (const PageFile* file = operatorPageFilesBegin(); file != operatorPageFilesEnd(); ++file) {
    const std::string bytes(reinterpret_cast<const char*>(file->bytes), file->size);
    server.addPage(file->path, bytes, file->contentType);
    if (std::string(file->path) == "/index.html") server.addPage("/", bytes, file->contentType);
  }
}

}  // namespace vorlend_server
