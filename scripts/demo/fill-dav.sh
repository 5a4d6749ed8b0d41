#!/usr/bin/env bash
# The demo's calendar and address book on Radicale for its USER: a calendar "Work" with events of
# this week and the next (one of them repeating weekly), and an address book "Contacts" with a few
# people.
#
#   fill-dav.sh RADICALE_DIR   (a started tests/peers/radicale.sh DIR)
set -euo pipefail
PEER="${1:?usage: fill-dav.sh RADICALE_DIR}"
value() { sed -n "s/^$1=//p" "$PEER/info" | head -n 1; }
HOME_URL="$(value DAV_URL)$(value USER)"
AUTH="$(value USER):$(value PASS)"
dav() { curl -fsS -u "$AUTH" "$@" >/dev/null; }

dav -X MKCALENDAR -H 'Content-Type: application/xml' --data-binary @- "$HOME_URL/work/" <<'XML'
<?xml version="1.0" encoding="utf-8"?>
<C:mkcalendar xmlns:D="DAV:" xmlns:C="urn:ietf:params:xml:ns:caldav">
  <D:set><D:prop><D:displayname>Work</D:displayname></D:prop></D:set>
</C:mkcalendar>
XML
dav -X MKCOL -H 'Content-Type: application/xml' --data-binary @- "$HOME_URL/contacts/" <<'XML'
<?xml version="1.0" encoding="utf-8"?>
<D:mkcol xmlns:D="DAV:" xmlns:CR="urn:ietf:params:xml:ns:carddav">
  <D:set><D:prop>
    <D:resourcetype><D:collection/><CR:addressbook/></D:resourcetype>
    <D:displayname>Contacts</D:displayname>
  </D:prop></D:set>
</D:mkcol>
XML

STAMP="$(date -u +%Y%m%dT%H%M%SZ)"
# event NAME DAY HOUR HOURS SUMMARY [EXTRA_LINE]: an event DAY days from today at HOUR UTC.
event() {
  local day
  day="$(date -u -d "$2 days" +%Y%m%d)"
  dav -X PUT -H 'Content-Type: text/calendar; charset=utf-8' --data-binary @- \
    "$HOME_URL/work/$1.ics" <<ICS
BEGIN:VCALENDAR
VERSION:2.0
PRODID:-//Zelvo demo//EN
BEGIN:VEVENT
UID:demo-$1@example.test
DTSTAMP:$STAMP
DTSTART:${day}T$(printf '%02d' "$3")0000Z
DTEND:${day}T$(printf '%02d' $(($3 + $4)))0000Z
SUMMARY:$5
${6:-CLASS:PUBLIC}
END:VEVENT
END:VCALENDAR
ICS
}
event standup 0 8 1 "Team stand-up" "RRULE:FREQ=WEEKLY;BYDAY=MO,WE,FR"
event kickoff 1 10 1 "Project kick-off" "LOCATION:Room 4"
event review 2 14 2 "Design review: new dashboard" "DESCRIPTION:Bring the mock-ups."
event lunch 3 11 1 "Lunch with Nordwind" "LOCATION:Corner bistro"
event offsite 8 8 8 "Team offsite" "LOCATION:Lake house"
event retro -2 15 1 "Sprint retrospective"

# card NAME FULL_NAME EMAIL PHONE ORG
card() {
  dav -X PUT -H 'Content-Type: text/vcard; charset=utf-8' --data-binary @- \
    "$HOME_URL/contacts/$1.vcf" <<VCF
BEGIN:VCARD
VERSION:3.0
UID:demo-$1@example.test
FN:$2
N:${2#* };${2%% *};;;
EMAIL;TYPE=WORK:$3
TEL;TYPE=WORK:$4
ORG:$5
END:VCARD
VCF
}
card carol "Carol Chen" carol@example.test "+49 30 1234 501" "Example Ltd"
card dana "Dana Diaz" dana@example.test "+49 30 1234 502" "Example Ltd"
card frank "Frank Fischer" frank@example.test "+49 40 5550 17" "Fischer Consulting"
card grace "Grace Gomez" grace@example.test "+34 91 555 0199" "Nordwind"
card henry "Henry Huang" henry@example.test "+44 20 7946 0321" "Example Ltd"
