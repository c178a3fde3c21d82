#!/usr/bin/env python3
"""Python's standard XML-RPC client and ssl module calling a Tarnwick server over HTTPS that asks
for a Basic login: the right login is served; a wrong password and no login get 401 with the
Basic challenge, and nothing runs. Arguments: HOST:PORT CA_FILE USER PASSWORD.
Prints "ok" when every check passed; fails with a traceback otherwise."""
import http.client
import ssl
import sys
import xmlrpc.client as xc


def main():
    address, ca_file, user, password = sys.argv[1:5]
    context = ssl.create_default_context(cafile=ca_file)
    assert context.minimum_version >= ssl.TLSVersion.TLSv1_2

    proxy = xc.ServerProxy("https://%s:%s@%s/RPC2" % (user, password, address), context=context)
    assert proxy.sample.add(2, 40) == 42
    assert proxy.echo("caf\u00e9") == ["caf\u00e9"]

    for login in ("%s:%s@" % (user, password + "x"), "%s:%s@" % (user + "x", password), ""):
        refused = xc.ServerProxy("https://%s%s/RPC2" % (login, address), context=context)
        try:
            refused.sample.add(1, 1)
            raise AssertionError("no refusal for %r" % login)
        except xc.ProtocolError as error:
            assert error.errcode == 401, error
            assert error.headers["WWW-Authenticate"] == 'Basic realm="XML-RPC"', error.headers

    # The connection that got a 401 is still good for the next request with the login.
    host, port = address.rsplit(":", 1)
    connection = http.client.HTTPSConnection(host, int(port), context=context)
    body = xc.dumps((5, 6), "sample.add")
    connection.request("POST", "/RPC2", body, {"Content-Type": "text/xml"})
    answer = connection.getresponse()
    assert answer.status == 401, answer.status
    answer.read()
    token = xc.base64.b64encode(("%s:%s" % (user, password)).encode()).decode()
    connection.request("POST", "/RPC2", body,
                       {"Content-Type": "text/xml", "Authorization": "Basic " + token})
    answer = connection.getresponse()
    assert answer.status == 200, answer.status
    assert xc.loads(answer.read())[0] == (11,)
    print("ok")


if __name__ == "__main__":
    main()
