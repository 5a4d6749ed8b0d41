#!/usr/bin/env bash
# The demo's IMAP mail: sample messages (imap-mail.mjs, a Maildir with INBOX and "Archive")
# imported for Dovecot's USER1 with Dovecot's own tool.
#
#   fill-imap.sh DOVECOT_DIR WORK_DIR   (DOVECOT_DIR: a started tests/peers/dovecot.sh DIR)
set -euo pipefail
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
PEER="${1:?usage: fill-imap.sh DOVECOT_DIR WORK_DIR}"
WORK="${2:?usage: fill-imap.sh DOVECOT_DIR WORK_DIR}"
value() { sed -n "s/^$1=//p" "$PEER/info" | head -n 1; }
CONF="$(value CONF)"
USER_NAME="$(value USER1)"

node "$HERE/imap-mail.mjs" "$WORK" "$USER_NAME@example.org" 40
# Dovecot reads the files as the mail's owner.
chown -R "$(value MAIL_OWNER)" "$WORK"
doveadm -c "$CONF" import -s -u "$USER_NAME" "maildir:$WORK" "" all
# The tool reports some failures (a folder it may not read) only in its output.
stored="$(doveadm -c "$CONF" mailbox status -u "$USER_NAME" messages INBOX)"
if [ "$stored" = "messages=0" ]; then
  echo "fill-imap.sh: Dovecot stored none of the sample mail of $WORK" >&2
  exit 1
fi
rm -rf "$WORK"
