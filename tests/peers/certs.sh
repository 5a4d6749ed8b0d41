#!/usr/bin/env bash
# Test certificates: a test CA, a certificate for localhost (DNS:localhost, IP:127.0.0.1) signed by
# it, one for another host name (wronghost.invalid) signed by the same CA, and a self-signed one from
# an unknown CA, so that TLS failure cases can be served. start makes them once per DIR (under a
# lock, so parallel starts share them; --fresh makes new ones); stop removes them.
#
#   start DIR [--fresh]
#   stop DIR
#
# keys: CA_FILE, SERVER_CERT, SERVER_KEY, WRONG_HOST_CERT, WRONG_HOST_KEY, SELF_SIGNED_CERT,
#       SELF_SIGNED_KEY
# shellcheck source-path=SCRIPTDIR source=lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
parse_args "$@"

exec 9>"$DIR/.lock"
flock 9

# leaf NAME HOST SAN: a certificate for HOST with the key NAME.key, signed by the test CA.
leaf() {
  local name="$1" host="$2" san="$3"
  openssl req -new -key "$DIR/$name.key" -out "$DIR/$name.csr" -subj "/CN=$host"
  printf 'subjectAltName=%s\nbasicConstraints=CA:FALSE\nkeyUsage=digitalSignature,keyEncipherment\nextendedKeyUsage=serverAuth\n' \
    "$san" >"$DIR/$name.ext"
  openssl x509 -req -in "$DIR/$name.csr" -CA "$DIR/ca.pem" -CAkey "$DIR/ca.key" \
    -set_serial "0x$(openssl rand -hex 16)" -out "$DIR/$name.pem" -days 825 -extfile "$DIR/$name.ext"
  rm -f "$DIR/$name.csr" "$DIR/$name.ext"
}

make_certs() (
  umask 077
  # openssl talks on stderr even when it succeeds: keep that in a log, shown when a step fails.
  exec 3>&2 2>"$DIR/certs.log"
  set -E
  trap 'cat "$DIR/certs.log" >&3' ERR
  # RSA key generation takes most of the time: make the four keys at once.
  local pids=() name
  for name in ca server wronghost selfsigned; do
    openssl genpkey -quiet -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out "$DIR/$name.key" &
    pids+=($!)
  done
  for pid in "${pids[@]}"; do wait "$pid"; done
  openssl req -x509 -key "$DIR/ca.key" -out "$DIR/ca.pem" -days 3650 -subj "/CN=Zelvo Test CA" \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign"
  leaf server localhost "DNS:localhost,IP:127.0.0.1"
  leaf wronghost wronghost.invalid "DNS:wronghost.invalid"
  openssl req -x509 -key "$DIR/selfsigned.key" -out "$DIR/selfsigned.pem" -days 825 \
    -subj "/CN=localhost" -addext "subjectAltName=DNS:localhost,IP:127.0.0.1"
  chmod 644 "$DIR"/*.pem
  rm -f "$DIR/ca.key"
)

case "$ACTION" in
  start)
    [ $FRESH -eq 0 ] || rm -f "$DIR/info"
    if [ ! -f "$DIR/info" ]; then
      make_certs
      write_info "CA_FILE=$DIR/ca.pem" \
        "SERVER_CERT=$DIR/server.pem" "SERVER_KEY=$DIR/server.key" \
        "WRONG_HOST_CERT=$DIR/wronghost.pem" "WRONG_HOST_KEY=$DIR/wronghost.key" \
        "SELF_SIGNED_CERT=$DIR/selfsigned.pem" "SELF_SIGNED_KEY=$DIR/selfsigned.key"
    else
      cat "$DIR/info"
    fi
    ;;
  stop)
    rm -f "$DIR/info" "$DIR"/*.key "$DIR"/*.pem
    ;;
esac
