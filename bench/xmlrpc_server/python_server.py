#!/usr/bin/env python3
"""Python's standard xmlrpc.server answering sample.add(int, int) on a free loopback port, one
thread per connection and HTTP/1.1 keep-alive, as a benchmark peer. Prints "listening on port N"
first, then serves until killed."""
import socketserver
from xmlrpc.server import SimpleXMLRPCRequestHandler, SimpleXMLRPCServer


class Handler(SimpleXMLRPCRequestHandler):
    protocol_version = "HTTP/1.1"  # keep connections open, as the other servers do

    def log_message(self, *unused):
        pass


class Server(socketserver.ThreadingMixIn, SimpleXMLRPCServer):
    daemon_threads = True
    request_queue_size = 1024


server = Server(("127.0.0.1", 0), requestHandler=Handler, logRequests=False)
server.register_function(lambda a, b: a + b, "sample.add")
print("listening on port", server.server_address[1], flush=True)
server.serve_forever()
