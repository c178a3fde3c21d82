#!/usr/bin/env python3
"""Python's standard XML-RPC server as the peer of the transport tests.

Plain HTTP, or TLS with --cert/--key; with --auth LOGIN:PASSWORD it answers 401 to any request
without exactly those Basic credentials; with --http11 it keeps connections open between calls; with --no-length it sends no
Content-length, so each answer ends with its connection.
Prints "port N" once listening and serves until its
standard input closes.
"""
import argparse
import base64
import socketserver
import ssl
import sys
import threading
import xmlrpc.client
from xmlrpc.server import SimpleXMLRPCRequestHandler, SimpleXMLRPCServer


class ThreadingServer(socketserver.ThreadingMixIn, SimpleXMLRPCServer):
    daemon_threads = True


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cert")
    parser.add_argument("--key")
    parser.add_argument("--auth")
    parser.add_argument("--http11", action="store_true")
    parser.add_argument("--no-length", action="store_true")
    args = parser.parse_args()

    expected = None
    if args.auth is not None:
        expected = "Basic " + base64.b64encode(args.auth.encode()).decode()
    names_seen = []

    class Handler(SimpleXMLRPCRequestHandler):
        rpc_paths = ("/", "/RPC2")
        protocol_version = "HTTP/1.1" if args.http11 else "HTTP/1.0"

        def parse_request(self):
            if not super().parse_request():
                return False
            if expected is not None and self.headers.get("Authorization") != expected:
                self.send_error(401, "Unauthorized")
                return False
            return True

        def send_header(self, keyword, value):
            if args.no_length and keyword.lower() == "content-length":
                return
            super().send_header(keyword, value)

        def log_message(self, *unused):
            pass

    server = ThreadingServer(("127.0.0.1", 0), requestHandler=Handler, logRequests=False)
    server.register_introspection_functions()
    server.register_multicall_functions()
    server.register_function(lambda a, b: a + b, "add")
    server.register_function(lambda *params: list(params), "echo")
    server.register_function(lambda value: value, "identity")
    # The Python type each parameter arrived as: what the caller's typing put on the wire.
    server.register_function(lambda *params: [type(p).__name__ for p in params], "kinds")

    def fault(message, code):
        raise xmlrpc.client.Fault(code, message)

    server.register_function(fault, "fault")
    server.register_function(lambda: names_seen[-1] if names_seen else "", "last_sni")

    if args.cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.cert, args.key)
        context.sni_callback = lambda sock, name, ctx: names_seen.append(name or "")
        server.socket = context.wrap_socket(server.socket, server_side=True)

    print("port", server.server_address[1], flush=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    sys.stdin.read()
    server.shutdown()


if __name__ == "__main__":
    main()
