// Umbrella header of the Tarnwick XML-RPC library: include this one to use the whole library.
#ifndef XMLRPC_XMLRPC_H
#define XMLRPC_XMLRPC_H

#include "XmlRpcUtil.h"
#include "XmlRpcValue.h"
#include "XmlRpcException.h"
#include "base64.h"

// Transport: sockets, the event loop, the client and the server.
#include "XmlRpcSocket.h"
#include "XmlRpcSource.h"
#include "XmlRpcDispatch.h"
#include "XmlRpcClient.h"
#include "XmlRpcServer.h"
#include "XmlRpcServerConnection.h"
#include "XmlRpcServerMethod.h"

#endif  // XMLRPC_XMLRPC_H
