// Umbrella header of the Tarnwick XML-RPC library: include this one to use the whole library.
#ifndef XMLRPC_XMLRPC_H
#define XMLRPC_XMLRPC_H

#include "XmlRpcUtil.h"
#include "XmlRpcValue.h"
#include "XmlRpcException.h"
#include "base64.h"

#endif  // XMLRPC_XMLRPC_H
