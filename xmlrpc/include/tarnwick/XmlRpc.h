// Umbrella header of the Tarnwick XML-RPC library: include this one to use the whole library.
#ifndef XMLRPC_XMLRPC_H
#define XMLRPC_XMLRPC_H

#include <tarnwick/Version.h>
#include "XmlRpcException.h"
#include "XmlRpcUtil.h"
#include "XmlRpcValue.h"
#include "base64.h"

// Transport: sockets, the event loop, the client and the server.
#include "XmlRpcClient.h"
#include "XmlRpcDispatch.h"
#include "XmlRpcServer.h"
#include "XmlRpcServerConnection.h"
#include "XmlRpcServerMethod.h"
#include "XmlRpcSocket.h"
#include "XmlRpcSource.h"

#endif  // XMLRPC_XMLRPC_H
