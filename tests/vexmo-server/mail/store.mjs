// Per-user mail: mailboxes with classes and subscriptions, messages stored as MIME with UIDs,
// flags, a UID validity and a change log from which sync ids are answered.
import { addresses, buildMime, decodeWords, header, parseMime } from './mime.mjs'

export const DOMAIN = 'example.test'

// Settings of the whole mail side that a world reset drops: keyed by the world's user map.
const settings = new WeakMap()
export function mailSettings(world) {
  let s = settings.get(world.users)
  if (!s) {
    s = { unknownOps: new Set(), failPages: [], openDelays: [], messageIds: 0, validityBase: 1000 }
    settings.set(world.users, s)
  }
  return s
}

export function newMailbox(world, path, mailboxClass = '') {
  const s = mailSettings(world)
  s.validityBase += 1
  return {
    path,
    mailboxClass,
    uidValidity: s.validityBase,
    nextUid: 1,
    messages: new Map(),
    log: [],
    seq: 0,
    epoch: 1,
  }
}

export function compactDate(ms) {
  const d = new Date(ms)
  const p = (n) => String(n).padStart(2, '0')
  return `${d.getFullYear()}${p(d.getMonth() + 1)}${p(d.getDate())}T${p(d.getHours())}${p(d.getMinutes())}${p(d.getSeconds())}`
}

/** Further seeding of a user's mail state, run once when it is made: (world, user, mail). */
export const mailSeeders = []

/** The user's mail state, seeded on first use. */
export function mailOf(world, user) {
  if (user.mail) return user.mail
  const mail = { mailboxes: new Map(), subscriptions: new Set() }
  user.mail = mail
  const add = (path, cls) => mail.mailboxes.set(path, newMailbox(world, path, cls))
  for (const p of ['INBOX', 'Drafts', 'Sent Items', 'Trash', 'Junk']) add(p)
  add('Contacts', 'IPF.Contact')
  add('Calendar', 'IPF.Appointment')
  add('Tasks', 'IPF.Task')
  add('Notes', 'IPF.StickyNote')
  if (user.name === 'alice') {
    for (const p of ['Projects', 'Projects/2026', 'Projects/2026/Q1']) add(p)
    mail.subscriptions.add('~bob/Shared')
    mail.subscriptions.add('~bob/Gone')
    const start = Date.now() - 10 * 86400000
    for (let i = 0; i < 3; i += 1) {
      appendMessage(world, user, mailboxOf(mail, 'INBOX'), {
        mime: buildMime({
          from: 'Bob Brown <bob@example.test>',
          to: 'Alice Adams <alice@example.test>',
          subject: `Welcome ${i + 1}`,
          text: `Hello number ${i + 1}`,
          html: `<p>Hello number ${i + 1}</p>`,
          date: start + i * 3600000,
          messageId: nextMessageId(world),
        }),
        flags: i === 0 ? ['Seen'] : [],
        date: start + i * 3600000,
      })
    }
  }
  if (user.name === 'bob') {
    add('Shared')
    add('Shared/Deep')
    mailboxOf(mail, 'Shared').acl = [{ pattern: 'alice@example.test', rights: 'lrs' }]
    appendMessage(world, user, mailboxOf(mail, 'Shared'), {
      mime: buildMime({
        from: 'Bob Brown <bob@example.test>',
        to: 'Team <team@example.test>',
        subject: 'Shared note',
        text: 'For everyone',
        messageId: nextMessageId(world),
      }),
      flags: [],
    })
  }
  for (const seed of mailSeeders) seed(world, user, mail)
  return mail
}

export function nextMessageId(world) {
  const s = mailSettings(world)
  s.messageIds += 1
  return `m${s.messageIds}@${DOMAIN}`
}

export function mailboxOf(mail, path) {
  return mail.mailboxes.get(path) ?? null
}

/** Resolves a page path ("~owner/..." for another user's mailbox) to {owner, mailbox}. */
export function resolveMailbox(world, user, path) {
  if (path.startsWith('~')) {
    const slash = path.indexOf('/')
    const owner = path.slice(1, slash < 0 ? undefined : slash).replace(`@${DOMAIN}`, '')
    const other = world.users.get(owner)
    if (!other || slash < 0) return null
    const mailbox = mailboxOf(mailOf(world, other), path.slice(slash + 1))
    return mailbox ? { owner: other, mailbox } : null
  }
  const mailbox = mailboxOf(mailOf(world, user), path)
  return mailbox ? { owner: user, mailbox } : null
}

function record(mailbox, mode, uid) {
  mailbox.seq += 1
  mailbox.log.push({ seq: mailbox.seq, mode, uid })
}

function summaryFields(mime) {
  const root = parseMime(mime)
  const h = (n) => decodeWords(header(root.headers, n))
  const first = addresses(header(root.headers, 'From'))[0]
  return {
    from: first ? (first.name ? `${first.name} <${first.email}>` : first.email) : '',
    to: h('To'),
    cc: h('Cc'),
    subject: h('Subject'),
    telnum: h('X-Telnum'),
    organization: h('Organization'),
    messageId: header(root.headers, 'Message-ID').replace(/^<|>$/g, ''),
    contentType: header(root.headers, 'Content-Type').split(';')[0].trim(),
  }
}

/** Stores a message; answers it. */
export function appendMessage(world, owner, mailbox, { mime, flags = [], date }) {
  const uid = mailbox.nextUid
  mailbox.nextUid += 1
  const message = {
    uid,
    mime,
    flags: [...flags],
    date: date ?? Date.now(),
    size: Buffer.byteLength(mime, 'utf8'),
    fields: summaryFields(mime),
  }
  mailbox.messages.set(uid, message)
  record(mailbox, 'added', uid)
  return message
}

/** Gives a stored item new content under the same UID, as a groupware server keeps calendar and
 * task items: the change log shows it removed and added again. */
export function replaceMessage(mailbox, message, mime) {
  message.mime = mime
  message.size = Buffer.byteLength(mime, 'utf8')
  message.fields = summaryFields(mime)
  record(mailbox, 'removed', message.uid)
  record(mailbox, 'added', message.uid)
}

export function removeMessage(mailbox, uid) {
  if (!mailbox.messages.delete(uid)) return false
  record(mailbox, 'removed', uid)
  return true
}

export function setFlags(mailbox, message, flags) {
  message.flags = [...new Set(flags)]
  record(mailbox, 'flagsUpdated', message.uid)
}

/** Sync id text of a mailbox now: "<epoch>.<seq>". */
export function syncIdOf(mailbox) {
  return `${mailbox.epoch}.${mailbox.seq}`
}

/** The log position and the rows already sent that a sync id names, or null when unknown. */
export function syncPosition(mailbox, syncID) {
  if (!syncID || syncID === '0') return { seq: 0, offset: 0 }
  const [epoch, seq, offset = 0] = syncID.split('.').map(Number)
  if (epoch !== mailbox.epoch || !(seq >= 0) || seq > mailbox.seq || !(offset >= 0)) return null
  return { seq, offset }
}

/** Net changes after a log position: uid → last mode ("added" wins over later flag changes). */
export function changesSince(mailbox, position) {
  const out = new Map()
  for (const entry of mailbox.log) {
    if (entry.seq <= position) continue
    const before = out.get(entry.uid)
    if (entry.mode === 'removed') out.set(entry.uid, before === 'added' ? null : 'removed')
    else if (entry.mode === 'added') out.set(entry.uid, 'added')
    else if (before !== 'added') out.set(entry.uid, 'flagsUpdated')
  }
  return [...out.entries()]
    .filter(([, m]) => m !== null)
    .map(([uid, mode]) => ({ uid, mode, seq: 0 }))
}

export function unseenOf(mailbox) {
  let n = 0
  for (const m of mailbox.messages.values()) if (!m.flags.includes('Seen')) n += 1
  return n
}
