// Cards for the seeds and the control: the element form the page writes (`vCard` with typed
// EMAIL, TEL and ADR; `vCardGroup` with MEMBER) and the vCard text form.
import { el, esc } from '../src/xml.mjs'

const value = (tag, text) => (text ? el(tag, {}, el('VALUE', {}, esc(text))) : '')
const typed = (type) => el((type || 'work').toUpperCase())

/** A `vCard` element. c: {fn, given, family, emails: [text | {type, value}], phones (same),
 * org, unit, title, note, bday, url, uid, addresses: [{type, street, city, region, code,
 * country}], photo (base64 PNG), key (base64 certificate), extra (raw XML of other children)}. */
export function cardXml(c) {
  const entry = (e) => (typeof e === 'string' ? { type: 'work', value: e } : e)
  return el(
    'vCard',
    {},
    value('FN', c.fn) +
      (c.given || c.family
        ? el('N', {}, el('FAMILY', {}, esc(c.family ?? '')) + el('GIVEN', {}, esc(c.given ?? '')))
        : '') +
      (c.emails ?? [])
        .map(entry)
        .map((e) =>
          el(
            'EMAIL',
            {},
            typed(e.type) + el('USERID', {}, esc(e.value)) + el('VALUE', {}, esc(e.value)),
          ),
        )
        .join('') +
      (c.phones ?? [])
        .map(entry)
        .map((t) =>
          el(
            'TEL',
            {},
            typed(t.type) + el('NUMBER', {}, esc(t.value)) + el('VALUE', {}, esc(t.value)),
          ),
        )
        .join('') +
      (c.org
        ? el(
            'ORG',
            {},
            el('ORGNAME', {}, esc(c.org)) + (c.unit ? el('ORGUNIT', {}, esc(c.unit)) : ''),
          )
        : '') +
      value('TITLE', c.title) +
      value('NOTE', c.note) +
      (c.bday ? el('BDAY', {}, esc(c.bday)) : '') +
      value('URL', c.url) +
      (c.addresses ?? [])
        .map((a) =>
          el(
            'ADR',
            {},
            typed(a.type) +
              el('STREET', {}, esc(a.street ?? '')) +
              el('LOCALITY', {}, esc(a.city ?? '')) +
              el('REGION', {}, esc(a.region ?? '')) +
              el('PCODE', {}, esc(a.code ?? '')) +
              el('CTRY', {}, esc(a.country ?? '')),
          ),
        )
        .join('') +
      (c.photo ? el('PHOTO', {}, el('TYPE', {}, 'PNG') + el('BINVAL', {}, c.photo)) : '') +
      (c.key ? el('KEY', {}, el('X509') + el('BINVAL', {}, c.key)) : '') +
      value('UID', c.uid) +
      (c.extra ?? ''),
  )
}

/** A `vCardGroup` element: {name, uid, note, members: [{cn, email}]}. */
export function groupXml(g) {
  return el(
    'vCardGroup',
    {},
    value('FN', g.name) +
      value('NAME', g.name) +
      value('UID', g.uid) +
      (g.members ?? [])
        .map((m) =>
          el('MEMBER', m.cn ? { CN: m.cn } : {}, el('VALUE', {}, esc(`mailto:${m.email}`))),
        )
        .join('') +
      value('NOTE', g.note),
  )
}

const textValue = (v) =>
  String(v)
    .replace(/[\\,;]/g, '\\$&')
    .replace(/\r?\n/g, '\\n')

/** A vCard text (version 3.0): {fn, given, family, emails, phones: [{type, value}], org, unit,
 * title, note, bday, uid, addresses}. */
export function cardText(c) {
  const lines = ['BEGIN:VCARD', 'VERSION:3.0', `FN:${textValue(c.fn)}`]
  lines.push(`N:${textValue(c.family ?? '')};${textValue(c.given ?? '')};;;`)
  for (const e of c.emails ?? []) lines.push(`EMAIL;TYPE=INTERNET:${e}`)
  for (const t of c.phones ?? [])
    lines.push(`TEL;TYPE=${(t.type ?? 'work').toUpperCase()}:${t.value}`)
  if (c.org) lines.push(`ORG:${textValue(c.org)};${textValue(c.unit ?? '')}`)
  if (c.title) lines.push(`TITLE:${textValue(c.title)}`)
  if (c.note) lines.push(`NOTE:${textValue(c.note)}`)
  if (c.bday) lines.push(`BDAY:${c.bday}`)
  for (const a of c.addresses ?? [])
    lines.push(
      `ADR;TYPE=${(a.type ?? 'home').toUpperCase()}:;;${[a.street, a.city, a.region, a.code, a.country].map((p) => textValue(p ?? '')).join(';')}`,
    )
  if (c.uid) lines.push(`UID:${c.uid}`)
  lines.push('END:VCARD')
  return lines.join('\r\n')
}
