#!/usr/bin/env python3
"""Python's standard XML-RPC client calling a Tarnwick server that offers sample.add, echo,
sample.fault and introspection: every value type, faults, multicall and introspection.
Prints "ok" when every check passed; fails with a traceback otherwise."""
import sys
import urllib.request
import xmlrpc.client as xc


def main():
    proxy = xc.ServerProxy(sys.argv[1])

    values = [0, 1, -2147483648, 2147483647, True, False, 1.5, -0.25, 1e10, "", "plain",
              "a<b>&\"'", "caf\u00e9 \u2713", "  spaced  ", xc.Binary(b""),
              xc.Binary(bytes(range(256)) * 3), xc.DateTime("20070315T10:20:30"), [],
              [1, "two", [3.5, False]], {}, {"a": 1, "b c": {"d": ["e"]}},
              {"b & c": 1, "<x> 'y' \"z\"": {"&amp;": "&"}}, 1.25e-10, 0.1234567, -1e-300]
    for value in values:
        echoed = proxy.echo(value)
        assert echoed == [value], (value, echoed)
    assert proxy.echo(*values) == values

    assert proxy.sample.add(2, 40) == 42
    try:
        proxy.sample.fault("bad thing", 7)
        raise AssertionError("no fault")
    except xc.Fault as fault:
        assert (fault.faultCode, fault.faultString) == (7, "bad thing"), fault
    try:
        proxy.no.such.method()
        raise AssertionError("no fault")
    except xc.Fault as fault:
        assert (fault.faultCode, fault.faultString) == (-1, "no.such.method: unknown method name")

    multi = xc.MultiCall(proxy)
    multi.sample.add(1, 2)
    multi.echo("x", 2)
    multi.nosuch()
    multi.sample.fault("inner", 3)
    results = multi()
    assert results[0] == 3 and results[1] == ["x", 2]
    for index, code, text in ((2, -1, "nosuch: unknown method name"), (3, 3, "inner")):
        try:
            results[index]
            raise AssertionError("no fault")
        except xc.Fault as fault:
            assert (fault.faultCode, fault.faultString) == (code, text), fault

    names = proxy.system.listMethods()
    assert names[-1] == "system.multicall", names
    assert names[:-1] == sorted(names[:-1]), names
    assert {"echo", "sample.add", "sample.fault", "system.listMethods",
            "system.methodHelp"} <= set(names), names
    assert proxy.system.methodHelp("sample.add") == "Add two ints and return their sum"
    check_written_forms(sys.argv[1])
    print("ok")


def check_written_forms(url):
    """Forms of XML other peers write: numeric references, CDATA, self-closing elements."""
    body = ("<?xml version='1.0'?><methodCall><methodName>echo</methodName><params>"
            "<param><value><string>&#65;&#x20AC;&#0;</string></value></param>"
            "<param><value><struct><member><name>a&#38;b&#x1F600;</name><value>1</value></member>"
            "<member><name><![CDATA[<c&d>]]></name><value><![CDATA[x<y>&z]]></value></member>"
            "</struct></value></param>"
            "<param><value><string/></value></param>"
            "<param><value><array><data/></array></value></param>"
            "<param><value><struct/></value></param>"
            "<param><value/></param>"
            "</params></methodCall>").encode()
    request = urllib.request.Request(url, data=body, headers={"Content-Type": "text/xml"})
    with urllib.request.urlopen(request, timeout=60) as answer:
        (echoed,), _ = xc.loads(answer.read())
    expected = ["A\u20ac&#0;", {"a&b\U0001F600": "1", "<c&d>": "x<y>&z"}, "", [], {}, ""]
    assert echoed == expected, echoed


if __name__ == "__main__":
    main()
