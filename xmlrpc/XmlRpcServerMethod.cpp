// Registration of a server method with its server for the method object's lifetime.
#include "XmlRpcServerMethod.h"

#include "XmlRpcServer.h"

namespace XmlRpc {

XmlRpcServerMethod::XmlRpcServerMethod(const std::string& name, XmlRpcServer* server)
    : _name(name), _server(server) {
  if (_server) _server->addMethod(this);
}

XmlRpcServerMethod::~XmlRpcServerMethod() {
  if (_server) _server->removeMethod(this);
}

}  // namespace XmlRpc
