// The demo's sample mail as MIME texts: conversations that thread (replies with In-Reply-To and
// References, "Re:" subjects), HTML newsletters, reports with real attachments, notices and an
// invitation. The same seed always gives the same mail, dated back from `now`.
import { barChartPng, csv, textPdf } from './files.mjs'

const PEOPLE = [
  ['Carol Chen', 'carol'],
  ['Dana Diaz', 'dana'],
  ['Erin Eng', 'erin'],
  ['Frank Fischer', 'frank'],
  ['Grace Gomez', 'grace'],
  ['Henry Huang', 'henry'],
  ['Ivan Ito', 'ivan'],
  ['Julia Jones', 'julia'],
  ['Bob Brown', 'bob'],
]

const TOPICS = [
  ['Budget review for Q3', 'the numbers for the third quarter', 'the travel line looks high to me'],
  ['Offsite agenda', 'the agenda for the offsite', 'can we move the workshop to the morning?'],
  ['Release checklist', 'the checklist for Friday\u2019s release', 'the migration step is done'],
  ['Hiring: frontend engineer', 'the two candidates we met', 'I preferred the second one'],
  [
    'Customer feedback from Nordwind',
    'what Nordwind said in the call',
    'they want the export soon',
  ],
  ['Server maintenance window', 'the maintenance window on Sunday', '02:00 to 04:00 works for ops'],
  ['Lunch on Thursday?', 'lunch on Thursday', 'the new place on the corner, 12:30'],
  ['Design review: new dashboard', 'the dashboard mock-ups', 'the colours need more contrast'],
  ['Contract renewal', 'the renewal terms', 'legal has one open question'],
  ['Team photo', 'the photo from the summer party', 'great picture, thanks!'],
  ['Conference talk proposal', 'my talk proposal', 'the abstract reads well'],
  ['Office move', 'the move to the third floor', 'the boxes arrive on Monday'],
  ['Invoice 2026-114', 'invoice 2026-114', 'paid this morning'],
  ['Roadmap draft', 'the roadmap draft', 'search should come before sharing'],
  ['Support rota for December', 'the support rota', 'I can take the 27th'],
  ['Welcome, Julia!', 'Julia, who joins us today', 'welcome aboard!'],
  ['Security training reminder', 'the security training', 'done, it took 20 minutes'],
  ['Quarterly all-hands', 'the all-hands slides', 'slide 12 has a typo'],
]

// Later conversations on a topic get a subject of their own, so that each is its own thread.
const ROUNDS = [
  '',
  ': next steps',
  ' (updated)',
  ': open questions',
  ' \u2013 final',
  ': follow-up',
  ' (part 2)',
]

const NEWS = [
  ['Product News', 'news@product.example', 'What\u2019s new this week'],
  ['Dev Digest', 'digest@dev.example', 'Top stories in software'],
  ['City Events', 'events@city.example', 'Things to do this weekend'],
]

const NOTICES = [
  ['Build bot', 'ci@builds.example', (n) => `Build #${4200 + n} passed`],
  ['Calendar', 'calendar@example.test', (n) => `Reminder: stand-up at ${9 + (n % 3)}:30`],
  ['Shop', 'orders@shop.example', (n) => `Your order ${88100 + n} has shipped`],
]

/** A small deterministic random source (mulberry32). */
function random(seed) {
  let a = seed >>> 0
  return () => {
    a = (a + 0x6d2b79f5) >>> 0
    let t = a
    t = Math.imul(t ^ (t >>> 15), t | 1)
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61)
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296
  }
}

const address = ([name, local]) => `${name} <${local}@example.test>`
const wrap = (b64) => b64.replace(/.{76}/g, '$&\r\n')
const escHtml = (t) => t.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;')

function headers({ from, to, cc, subject, date, id, inReplyTo, references }, type) {
  return [
    `From: ${from}`,
    `To: ${to}`,
    ...(cc ? [`Cc: ${cc}`] : []),
    `Subject: ${subject}`,
    `Date: ${new Date(date).toUTCString()}`,
    `Message-ID: <${id}>`,
    ...(inReplyTo ? [`In-Reply-To: <${inReplyTo}>`] : []),
    ...(references?.length ? [`References: ${references.map((r) => `<${r}>`).join(' ')}`] : []),
    'MIME-Version: 1.0',
    `Content-Type: ${type}`,
  ].join('\r\n')
}

const part = (type, body, extra = []) => [`Content-Type: ${type}`, ...extra, '', body].join('\r\n')
const multipart = (b, parts) => `${parts.map((p) => `--${b}\r\n${p}`).join('\r\n')}\r\n--${b}--\r\n`

function alternative(boundary, text, html) {
  return multipart(boundary, [
    part('text/plain; charset=utf-8', text),
    part('text/html; charset=utf-8', html),
  ])
}

function attachment(type, name, bytes) {
  return part(`${type}; name="${name}"`, wrap(bytes.toString('base64')), [
    'Content-Transfer-Encoding: base64',
    `Content-Disposition: attachment; filename="${name}"`,
  ])
}

function conversation(topic, start, participants, length, to, ids) {
  const [subject, what, answer] = topic
  const out = []
  const refs = []
  for (let i = 0; i < length; i += 1) {
    const from = participants[i % participants.length]
    const id = ids()
    const text =
      i === 0
        ? `Hi all,\r\n\r\nhere is ${what}. Let me know what you think.\r\n\r\nBest,\r\n${from[0].split(' ')[0]}`
        : `${i % 2 ? answer[0].toUpperCase() + answer.slice(1) : 'Agreed'}.\r\n\r\n${from[0].split(' ')[0]}\r\n\r\n> here is ${what}.`
    const date = start + i * (3 + (i % 4)) * 3600000
    out.push({
      date,
      mime: `${headers(
        {
          from: address(from),
          to,
          cc: participants.length > 2 ? address(participants[(i + 1) % participants.length]) : '',
          subject: i === 0 ? subject : `Re: ${subject}`,
          date,
          id,
          inReplyTo: refs.at(-1),
          references: [...refs],
        },
        'text/plain; charset=utf-8',
      )}\r\n\r\n${text}\r\n`,
    })
    refs.push(id)
  }
  return out
}

function newsletter([name, from, title], n, date, id) {
  const items = ['Faster search', 'A calmer inbox', 'Offline mode', 'Keyboard shortcuts'].map(
    (t, i) => ({ t: `${t} (${n + i})`, d: `Read how ${t.toLowerCase()} helps your day.` }),
  )
  const html =
    '<html><body style="font-family:sans-serif;background:#f4f6f8;margin:0">' +
    `<table width="100%" style="max-width:600px;margin:auto;background:#fff"><tr><td style="background:#3465a4;color:#fff;padding:16px"><h1 style="margin:0">${escHtml(name)}</h1><p style="margin:4px 0 0">${escHtml(title)} \u2014 issue ${n}</p></td></tr>` +
    items
      .map(
        (it) =>
          `<tr><td style="padding:12px 16px;border-bottom:1px solid #e0e0e0"><h3 style="margin:0 0 4px;color:#204a87">${escHtml(it.t)}</h3><p style="margin:0;color:#555">${escHtml(it.d)}</p></td></tr>`,
      )
      .join('') +
    '<tr><td style="padding:12px 16px;font-size:12px;color:#888">You get this because you signed up. <a href="https://product.example/unsubscribe">Unsubscribe</a></td></tr></table></body></html>'
  const text = `${name}: ${title}, issue ${n}\r\n\r\n${items.map((it) => `* ${it.t}: ${it.d}`).join('\r\n')}`
  const b = `alt-${id}`
  return {
    date,
    mime: `${headers(
      {
        from: `${name} <${from}>`,
        to: 'undisclosed-recipients:;',
        subject: `${title} #${n}`,
        date,
        id,
      },
      `multipart/alternative; boundary="${b}"`,
    )}\r\n\r\n${alternative(b, text, html)}`,
  }
}

function report(n, from, to, date, id) {
  const figures = [12 + (n % 7), 18, 9 + (n % 5), 22 - (n % 4)]
  const html =
    `<p>Hello,</p><p>attached are the <b>figures for week ${n}</b>: the chart, the full report as PDF and the raw data.</p>` +
    `<table style="border-collapse:collapse">${figures
      .map(
        (f, i) =>
          `<tr><td style="padding:2px 8px;border:1px solid #ccc">Region ${i + 1}</td><td style="padding:2px 8px;border:1px solid #ccc;text-align:right">${f}</td></tr>`,
      )
      .join('')}</table><p>Regards,<br>${escHtml(from[0])}</p>`
  const text = `Hello,\r\n\r\nattached are the figures for week ${n}.\r\n\r\nRegards,\r\n${from[0]}`
  const alt = `alt-${id}`
  const mixed = `mix-${id}`
  return {
    date,
    mime: `${headers(
      { from: address(from), to, subject: `Weekly figures, week ${n}`, date, id },
      `multipart/mixed; boundary="${mixed}"`,
    )}\r\n\r\n${multipart(mixed, [
      `Content-Type: multipart/alternative; boundary="${alt}"\r\n\r\n${alternative(alt, text, html)}`,
      attachment('image/png', `chart-week-${n}.png`, barChartPng(figures)),
      attachment(
        'application/pdf',
        `report-week-${n}.pdf`,
        textPdf([`Weekly report, week ${n}`, ...figures.map((f, i) => `Region ${i + 1}: ${f}`)]),
      ),
      attachment(
        'text/csv',
        `figures-week-${n}.csv`,
        csv([['region', 'value'], ...figures.map((f, i) => [`Region ${i + 1}`, String(f)])]),
      ),
    ])}`,
  }
}

function notice([name, from, subject], n, to, date, id) {
  return {
    date,
    mime: `${headers({ from: `${name} <${from}>`, to, subject: subject(n), date, id }, 'text/plain; charset=utf-8')}\r\n\r\n${subject(n)}.\r\n\r\nThis is an automatic message.\r\n`,
  }
}

/** An invitation to a meeting tomorrow at 10:00 UTC: a message whose body is the request. */
export function invitation(to, attendee, now, id) {
  const day = new Date(now + 86400000).toISOString().slice(0, 10).replace(/-/g, '')
  const stamp = new Date(now).toISOString().replace(/[-:]/g, '').replace(/\.\d+/, '')
  const ical = [
    'BEGIN:VCALENDAR',
    'VERSION:2.0',
    'PRODID:-//Zelvo demo//EN',
    'METHOD:REQUEST',
    'BEGIN:VEVENT',
    `UID:demo-planning-${day}@example.test`,
    `DTSTAMP:${stamp}`,
    'SUMMARY:Planning meeting',
    `DTSTART:${day}T100000Z`,
    `DTEND:${day}T110000Z`,
    'LOCATION:Room 4 / video link in the description',
    'DESCRIPTION:Plan the next quarter. Please bring your team\u2019s top three items.',
    'PRIORITY:5',
    'STATUS:CONFIRMED',
    'ORGANIZER;CN=Carol Chen:mailto:carol@example.test',
    `ATTENDEE;CN=${attendee.name};PARTSTAT=NEEDS-ACTION;RSVP=TRUE:mailto:${attendee.email}`,
    'ATTENDEE;CN=Bob Brown;PARTSTAT=ACCEPTED:mailto:bob@example.test',
    'ATTENDEE;CN=Dana Diaz;PARTSTAT=TENTATIVE:mailto:dana@example.test',
    'END:VEVENT',
    'END:VCALENDAR',
  ].join('\r\n')
  return {
    date: now - 1800000,
    mime: `${headers(
      {
        from: address(PEOPLE[0]),
        to,
        subject: 'Invitation: Planning meeting',
        date: now - 1800000,
        id,
      },
      'text/calendar; method=REQUEST; charset=utf-8',
    )}\r\n\r\n${ical}\r\n`,
  }
}

/**
 * About `count` messages to `to`, the newest shortly before `now`, oldest about `days` back;
 * `ids()` gives each a unique Message-ID. Answers [{mime, date, flags}] sorted by date.
 */
export function demoMail({ to, now, count, days = 60, seed = 7, ids }) {
  const rnd = random(seed)
  const pick = (list) => list[Math.floor(rnd() * list.length)]
  const span = days * 86400000
  const out = []
  let n = 0
  while (out.length < count) {
    n += 1
    const kind = rnd()
    const start = now - Math.floor(rnd() * span) - 3600000
    if (kind < 0.45) {
      const others = PEOPLE.filter(() => rnd() < 0.4)
      const people = others.length >= 2 ? others.slice(0, 4) : [PEOPLE[n % 9], PEOPLE[(n + 3) % 9]]
      const topic = TOPICS[n % TOPICS.length]
      const round = ROUNDS[Math.floor(n / TOPICS.length) % ROUNDS.length]
      const subject = [`${topic[0]}${round}`, ...topic.slice(1)]
      out.push(...conversation(subject, start, people, 1 + Math.floor(rnd() * 7), to, ids))
    } else if (kind < 0.65) {
      out.push(newsletter(pick(NEWS), n, start, ids()))
    } else if (kind < 0.8) {
      out.push(report(n, pick(PEOPLE), to, start, ids()))
    } else {
      out.push(notice(pick(NOTICES), n, to, start, ids()))
    }
  }
  const recent = now - 3 * 86400000
  return out
    .filter((m) => m.date < now)
    .sort((a, b) => a.date - b.date)
    .map((m) => ({ ...m, flags: m.date < recent || rnd() < 0.3 ? ['Seen'] : [] }))
}
