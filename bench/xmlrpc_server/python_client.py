#!/usr/bin/env python3
"""Calls per second of Python's standard xmlrpc.client: sample.add(2, 40) one call after another
on one kept-open connection, for the given number of seconds. Prints one "RESULT" line."""
import sys
import time
import xmlrpc.client

host, port, seconds = sys.argv[1], int(sys.argv[2]), float(sys.argv[3])
proxy = xmlrpc.client.ServerProxy("http://%s:%d/RPC2" % (host, port))
calls = 0
start = time.monotonic()
end = start + seconds
while time.monotonic() < end:
    if proxy.sample.add(2, 40) != 42:
        sys.exit("wrong result")
    calls += 1
elapsed = time.monotonic() - start
print("RESULT calls=%d seconds=%.3f rate=%.1f" % (calls, elapsed, calls / elapsed))
