// The special messages tests ask for by kind (control "mail/special"): an attached message, an
// invitation, a signed message, an encrypted one, 200 KB of HTML, hostile HTML, an inline image.
import { nextMessageId } from './store.mjs'

// A 1x1 PNG
const PNG =
  'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAIAAACQd1PeAAAADElEQVR4nGP4z8AAAAMBAQDJ/pLvAAAAAElFTkSuQmCC'

function head(world, subject, type, from = 'Carol Chen <carol@example.test>') {
  return [
    `From: ${from}`,
    'To: Alice Adams <alice@example.test>',
    `Subject: ${subject}`,
    `Date: ${new Date().toUTCString()}`,
    `Message-ID: <${nextMessageId(world)}>`,
    'MIME-Version: 1.0',
    `Content-Type: ${type}`,
  ].join('\r\n')
}

const part = (type, body, extra = []) => [`Content-Type: ${type}`, ...extra, '', body].join('\r\n')
const multipart = (b, parts) => `${parts.map((p) => `--${b}\r\n${p}`).join('\r\n')}\r\n--${b}--`

/** A report of about 200 KB: many table rows and paragraphs. */
function largeHtml() {
  let rows = ''
  for (let i = 0; rows.length < 205000; i += 1) {
    rows +=
      `<tr><td style="padding:4px;border-bottom:1px solid #ddd">Item ${i}</td>` +
      `<td style="color:#555">Region ${i % 17}</td><td align="right"><b>${(i * 37) % 1000}.00</b></td></tr>\r\n`
  }
  return `<html><body><h1 id="first">Annual figures</h1><table>${rows}</table></body></html>`
}

const HOSTILE =
  '<html><head><style>body{background:url(https://tracker.example/css.png)}</style></head><body>' +
  '<p id="first">Quarterly numbers</p><script>window.parent.__ran = "script"</script>' +
  '<img src="https://tracker.example/pixel.gif" alt="pixel">' +
  '<img src="x" onerror="window.parent.__ran = \'onerror\'">' +
  '<a id="web" href="https://example.org/report">report</a> ' +
  '<a id="js" href="javascript:window.parent.__ran=\'link\'">click</a>' +
  '<svg onload="window.parent.__ran=\'svg\'"></svg></body></html>'

const INVITATION = [
  'BEGIN:VCALENDAR',
  'VERSION:2.0',
  'METHOD:REQUEST',
  'BEGIN:VEVENT',
  'UID:planning-2026@example.test',
  'SUMMARY:Planning meeting',
  'DTSTART:20261218T100000Z',
  'DTEND:20261218T110000Z',
  'LOCATION:Room 4',
  'PRIORITY:2',
  'STATUS:CONFIRMED',
  'ORGANIZER;CN=Carol Chen:mailto:carol@example.test',
  'ATTENDEE;CN=Alice Adams;PARTSTAT=NEEDS-ACTION:mailto:alice@example.test',
  'ATTENDEE;CN=Bob Brown;PARTSTAT=ACCEPTED:mailto:bob@example.test',
  'END:VEVENT',
  'END:VCALENDAR',
].join('\r\n')

const builders = {
  attached(world) {
    const inner = [
      'From: Dana Diaz <dana@example.test>',
      'To: Carol Chen <carol@example.test>',
      'Cc: Erin Eng <erin@example.test>',
      'Subject: Original plan',
      'Date: Mon, 14 Dec 2026 09:00:00 GMT',
      'Message-ID: <inner-plan@example.test>',
      'MIME-Version: 1.0',
      'Content-Type: multipart/related; boundary="in"',
      '',
      multipart('in', [
        part(
          'text/html; charset=utf-8',
          '<p id="first">The plan <img src="cid:logo@x" alt="logo"></p>',
        ),
        part('image/png; name="logo.png"', PNG, [
          'Content-Transfer-Encoding: base64',
          'Content-ID: <logo@x>',
          'Content-Disposition: inline; filename="logo.png"',
        ]),
        part('text/plain; name="notes.txt"', 'inner notes', [
          'Content-Disposition: attachment; filename="notes.txt"',
        ]),
      ]),
    ].join('\r\n')
    return `${head(world, 'Fwd: Original plan', 'multipart/mixed; boundary="out"')}\r\n\r\n${multipart(
      'out',
      [
        part('text/plain; charset=utf-8', 'See the attached message.'),
        part('message/rfc822', inner, [
          'Content-Disposition: attachment; filename="Original plan.eml"',
        ]),
      ],
    )}`
  },
  invitation(world) {
    return `${head(world, 'Invitation: Planning meeting', 'text/calendar; method=REQUEST; charset=utf-8')}\r\n\r\n${INVITATION}`
  },
  signed(world) {
    return `${head(world, 'Signed statement', 'multipart/signed; protocol="application/pkcs7-signature"; micalg=sha-256; boundary="s"')}\r\n\r\n${multipart(
      's',
      [
        part('text/plain; charset=utf-8', 'I sign this.'),
        part('application/pkcs7-signature; name="smime.p7s"', 'MIIB', [
          'Content-Transfer-Encoding: base64',
          'Content-Disposition: attachment; filename="smime.p7s"',
        ]),
      ],
    )}`
  },
  encrypted(world) {
    const secret = part('text/html; charset=utf-8', '<p id="first">The secret plan</p>')
    return `${head(world, 'Encrypted note', 'application/pkcs7-mime; smime-type=enveloped-data; name="smime.p7m"')}\r\nContent-Transfer-Encoding: base64\r\n\r\n${Buffer.from(secret).toString('base64')}`
  },
  large(world) {
    return `${head(world, 'Large report', 'text/html; charset=utf-8')}\r\n\r\n${largeHtml()}`
  },
  hostile(world) {
    return `${head(world, 'Hostile', 'text/html; charset=utf-8')}\r\n\r\n${HOSTILE}`
  },
  attachment(world) {
    return `${head(world, 'With a file', 'multipart/mixed; boundary="f"')}\r\n\r\n${multipart('f', [
      part('text/plain; charset=utf-8', 'The file is attached.'),
      part('text/plain; name="report.txt"', 'report body', [
        'Content-Disposition: attachment; filename="report.txt"',
      ]),
    ])}`
  },
}

export const SPECIAL_KINDS = Object.keys(builders)

/** The MIME text of a special message. */
export function specialMime(world, kind) {
  const build = builders[kind]
  if (!build) throw new Error(`unknown special message ${kind}`)
  return build(world)
}
