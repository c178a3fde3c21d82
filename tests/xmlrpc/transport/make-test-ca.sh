#!/bin/sh
# Makes a throw-away certificate authority and server certificates for the TLS tests in the
# folder given: ca.pem (trusted by the tests), other-ca.pem (trusted by no one), and server
# certificates naming localhost and 127.0.0.1 (server), localhost only (name-only), 127.0.0.1
# only (ip-only), each with its key.
set -eu
cd "$1"
ec="-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes"
for ca in ca other-ca; do
  openssl req -x509 $ec -keyout $ca.key -out $ca.pem -days 2 -subj "/CN=Vorlend test $ca" \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign" 2>/dev/null
done
issue() {  # name, subjectAltName
  openssl req $ec -keyout "$1.key" -out "$1.csr" -subj "/CN=Vorlend test server" 2>/dev/null
  printf 'subjectAltName=%s\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' "$2" > "$1.ext"
  openssl x509 -req -in "$1.csr" -CA ca.pem -CAkey ca.key -CAcreateserial -out "$1.pem" \
    -days 2 -extfile "$1.ext" 2>/dev/null
}
issue server "DNS:localhost,IP:127.0.0.1"
issue name-only "DNS:localhost"
issue ip-only "IP:127.0.0.1"
