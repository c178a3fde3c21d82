#!/usr/bin/env python3
"""Sends a Tarnwick server (offering echo, introspection, at most 8 values a request) calls
whose names hold bytes XML forbids, and reads every answer with expat, which takes only
well-formed XML: each fault must be readable and show those bytes escaped.
Prints "ok" when every check passed; fails naming the case otherwise."""
import http.client
import sys
import urllib.parse
import xml.parsers.expat
import xmlrpc.client as xc


def call(name, params=b""):
    return (b"<?xml version=\"1.0\"?><methodCall><methodName>" + name + b"</methodName><params>" +
            params + b"</params></methodCall>")


def param(value):
    return b"<param><value>" + value + b"</value></param>"


def multicall(name, params):
    return call(b"system.multicall", param(
        b"<array><data><value><struct><member><name>methodName</name><value>" + name +
        b"</value></member><member><name>params</name><value><array><data>" + params +
        b"</data></array></value></member></struct></value></data></array>"))


# What the server is sent, and the fault string it answers with (for a multicall, that of its
# one entry).
CASES = [
    ("unknown name with a control byte", call(b"bad\x01name"), False,
     "bad\\x01name: unknown method name"),
    ("unknown name with NUL, DEL and a backslash", call(b"a\x00b\x7fc\\d"), False,
     "a\\x00b\\x7Fc\\x5Cd: unknown method name"),
    ("unknown name with tab, line feed and carriage return", call(b"a\tb\nc\rd"), False,
     "a\\x09b\\x0Ac\\x0Dd: unknown method name"),
    ("unknown name with bytes that are no UTF-8", call(b"caf\xe9 \xff \xe2\x82"), False,
     "caf\\xE9 \\xFF \\xE2\\x82: unknown method name"),
    ("unknown name with U+FFFE and U+FFFF, and UTF-8 kept", call(
        b"\xef\xbf\xbe\xef\xbf\xbf caf\xc3\xa9"), False,
     "\\xEF\\xBF\\xBE\\xEF\\xBF\\xBF caf\u00e9: unknown method name"),
    ("a parameter that cannot be read", call(b"echo\x02", param(b"<i4>x</i4>")), False,
     "echo\\x02: parameter 1 cannot be read"),
    ("more values than the server takes", call(b"echo\x03", param(b"1") * 9), False,
     "echo\\x03: the request holds more than 8 values"),
    ("an unknown multicall entry", multicall(b"no\x1bsuch", b""), True,
     "no\\x1Bsuch: unknown method name"),
    ("a multicall entry that cannot be read", multicall(b"echo\x04", b"<value><i4>x</i4></value>"),
     True, "echo\\x04: parameter 1 cannot be read"),
    ("help on an unknown name", call(b"system.methodHelp", param(b"no\x05such")), False,
     "system.methodHelp: Unknown method name"),
]


def check(connection, path, body, in_multicall, expected):
    connection.request("POST", path, body, {"Content-Type": "text/xml"})
    response = connection.getresponse()
    answer = response.read()
    if response.status != 200:
        return "status %d" % response.status
    try:
        xml.parsers.expat.ParserCreate().Parse(answer, True)
    except xml.parsers.expat.ExpatError as error:
        return "the answer is not XML (%s): %r" % (error, answer)
    try:
        result = xc.loads(answer)[0][0]
        if not in_multicall:
            return "no fault: %r" % (result,)
        text = result[0]["faultString"]
    except xc.Fault as fault:
        if in_multicall:
            return "the whole multicall failed: %r" % (fault,)
        text = fault.faultString
    return None if text == expected else "fault string %r, not %r" % (text, expected)


def main():
    url = urllib.parse.urlsplit(sys.argv[1])
    connection = http.client.HTTPConnection(url.hostname, url.port, timeout=30)
    failed = 0
    for name, body, in_multicall, expected in CASES:
        problem = check(connection, url.path, body, in_multicall, expected)
        if problem is not None:
            print("%s: %s" % (name, problem), file=sys.stderr)
            failed += 1
    if failed:
        sys.exit(1)
    print("ok")


if __name__ == "__main__":
    main()
