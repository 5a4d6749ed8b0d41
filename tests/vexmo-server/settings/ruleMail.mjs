// Mail arriving for a user runs through the user's rules before it is stored in INBOX: the
// conditions look at the sender, the message's headers and the day of arrival (in the user's
// TimeZone preference, else the server's), the actions reply, forward, remember the sender or
// discard the message. Replies and forwards are recorded and delivered to local users (without
// their rules, so two auto-replies never answer each other).
import { announce } from '../mail/ops.mjs'
import { addresses, header, parseMime } from '../mail/mime.mjs'
import { DOMAIN, appendMessage, mailOf, nextMessageId } from '../mail/store.mjs'
import { accountOf, addressOf, settingsOf, userNamed } from './state.mjs'
import { rulesInOrder } from './rules.mjs'

const MACHINE_SENDER = /^(mailer-daemon|postmaster|no-?reply|do-not-reply)@/i

function dayOf(user, at) {
  const zone = user.prefs.get('TimeZone')
  let format
  try {
    format = new Intl.DateTimeFormat('en-CA', {
      timeZone: zone || undefined,
      year: 'numeric',
      month: '2-digit',
      day: '2-digit',
    })
  } catch {
    format = new Intl.DateTimeFormat('en-CA', { year: 'numeric', month: '2-digit', day: '2-digit' })
  }
  return format.format(new Date(at)).replace(/-/g, '')
}

function humanGenerated(headers, sender) {
  const auto = header(headers, 'Auto-Submitted').toLowerCase()
  if (auto && auto !== 'no') return false
  if (/^(bulk|list|junk)$/i.test(header(headers, 'Precedence'))) return false
  if (header(headers, 'List-Id') || header(headers, 'List-Unsubscribe')) return false
  if (header(headers, 'Return-Path').trim() === '<>') return false
  return !MACHINE_SENDER.test(sender)
}

function listOf(account, name) {
  if (!account.lists.has(name)) account.lists.set(name, new Set())
  return account.lists.get(name)
}

/** The addresses a condition or action names: "#List" for a remembered list, else addresses. */
function named(account, value) {
  if (value.startsWith('#')) return [...listOf(account, value.slice(1))]
  return value
    .split(/[\s,;]+/)
    .map((a) => a.trim().toLowerCase())
    .filter(Boolean)
}

function holds(c, m) {
  if (c.opCode === 'Current Date')
    return c.operator === 'greater than' ? m.day > c.value : m.day < c.value
  if (c.opCode === 'Human Generated') return m.human
  const listed = named(m.account, c.value).includes(m.sender)
  return c.operator === 'in' ? listed : !listed
}

/** Stores a rule-made message with every local recipient; answers who got it. */
function deliverLocally(world, recipients, mime) {
  const delivered = []
  for (const address of recipients) {
    const [, domain] = address.split('@')
    const user = domain === DOMAIN ? userNamed(world, address) : null
    if (!user) continue
    const inbox = mailOf(world, user).mailboxes.get('INBOX')
    const message = appendMessage(world, user, inbox, { mime })
    announce(world, user, inbox, { mode: 'added', message })
    delivered.push(user.name)
  }
  return delivered
}

function replyMime(world, user, m, text) {
  const subject = /^re:/i.test(m.subject) ? m.subject : `Re: ${m.subject}`
  const id = header(m.headers, 'Message-ID')
  return [
    `From: ${user.realName} <${addressOf(user)}>`,
    `To: ${m.replyTo}`,
    `Subject: ${subject}`,
    `Date: ${new Date(m.at).toUTCString()}`,
    `Message-ID: <${nextMessageId(world)}>`,
    ...(id ? [`In-Reply-To: ${id}`, `References: ${id}`] : []),
    'Auto-Submitted: auto-replied',
    'MIME-Version: 1.0',
    'Content-Type: text/plain; charset=utf-8',
    '',
    text,
  ].join('\r\n')
}

function resentMime(user, m, to) {
  return [
    `Resent-From: ${addressOf(user)}`,
    `Resent-To: ${to.join(', ')}`,
    `Resent-Date: ${new Date(m.at).toUTCString()}`,
    m.mime,
  ].join('\r\n')
}

function act(world, user, rule, a, m) {
  const record = (kind, to, mime) => {
    const s = settingsOf(world)
    s.seq += 1
    const entry = {
      seq: s.seq,
      user: user.name,
      rule: rule.name,
      kind,
      to,
      subject: header(parseMime(mime).headers, 'Subject'),
      mime,
      delivered: deliverLocally(world, to, mime),
      time: m.at,
    }
    s.sent.push(entry)
    m.sent.push(entry)
  }
  if (a.opCode === 'Reply with') {
    if (m.replyTo) record('reply', [m.replyTo], replyMime(world, user, m, a.value))
  } else if (a.opCode === 'Forward to') {
    const to = named(m.account, a.value)
    if (to.length > 0) record('forward', to, resentMime(user, m, to))
  } else if (a.opCode === 'Discard') {
    m.discarded = true
  } else if (m.sender) {
    listOf(m.account, a.value.replace(/^#/, '')).add(m.sender)
  }
}

/**
 * Mail for `user` (a MIME text) arriving at `at` (ms): the rules act on it, then it is stored in
 * INBOX and announced unless discarded. Answers {uid (null when discarded), rules, sent}.
 */
export function receiveMail(world, user, mime, at = Date.now()) {
  const root = parseMime(mime)
  const from = addresses(header(root.headers, 'From'))[0]?.email.toLowerCase() ?? ''
  const replyTo = addresses(header(root.headers, 'Reply-To'))[0]?.email.toLowerCase() ?? from
  const account = accountOf(world, user)
  const m = {
    mime,
    at,
    account,
    headers: root.headers,
    subject: header(root.headers, 'Subject'),
    sender: from,
    replyTo,
    day: dayOf(user, at),
    human: humanGenerated(root.headers, from),
    discarded: false,
    sent: [],
  }
  const applied = []
  for (const rule of rulesInOrder(account)) {
    if (rule.priority <= 0 || !rule.conditions.every((c) => holds(c, m))) continue
    applied.push(rule.name)
    for (const a of rule.actions) act(world, user, rule, a, m)
  }
  if (m.discarded) return { uid: null, rules: applied, sent: m.sent }
  const inbox = mailOf(world, user).mailboxes.get('INBOX')
  const message = appendMessage(world, user, inbox, { mime, date: at })
  announce(world, user, inbox, { mode: 'added', message })
  return { uid: message.uid, rules: applied, sent: m.sent }
}
