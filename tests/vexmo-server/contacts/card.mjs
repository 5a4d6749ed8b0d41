// What the server reads from a stored vCard, in either form it keeps: the XML element (`vCard` or
// `vCardGroup`, as the page writes it) or the vCard text. The record feeds the item's summary
// fields and the contacts index.
import { childElements, parse, textOf } from '../src/xml.mjs'

/** The record of a card that says nothing. */
export function emptyRecord() {
  return {
    type: 'person',
    fullName: '',
    firstName: '',
    lastName: '',
    emails: [],
    phones: [],
    organization: '',
    department: '',
    title: '',
    addresses: [],
    notes: '',
    birthday: '',
    website: '',
    members: [],
    hasCertificate: false,
    certificate: '',
  }
}

const kids = (e, name) => childElements(e).filter((c) => c.tagName.toUpperCase() === name)
const first = (e, name) => kids(e, name)[0] ?? null
/** A property's value: its VALUE child, else its own text when it has no child elements. */
function valueOf(e, ...names) {
  if (!e) return ''
  for (const name of [...names, 'VALUE']) {
    const c = first(e, name)
    if (c) return textOf(c)
  }
  return childElements(e).length === 0 ? textOf(e) : ''
}
const addOnce = (list, value) => value && !list.includes(value) && list.push(value)
const joined = (parts) => parts.filter(Boolean).join(', ')
const member = (cn, address) => (cn ? `${cn} <${address}>` : address)

function readElement(root) {
  const r = emptyRecord()
  if (root.tagName.toUpperCase() === 'VCARDGROUP') r.type = 'group'
  r.fullName = valueOf(first(root, 'FN')) || valueOf(first(root, 'NAME'))
  const n = first(root, 'N')
  if (n) {
    r.firstName = valueOf(first(n, 'GIVEN'))
    r.lastName = valueOf(first(n, 'FAMILY'))
  }
  for (const e of kids(root, 'EMAIL')) addOnce(r.emails, valueOf(e, 'USERID'))
  for (const e of kids(root, 'TEL')) addOnce(r.phones, valueOf(e, 'NUMBER'))
  const org = first(root, 'ORG')
  if (org) {
    r.organization = valueOf(first(org, 'ORGNAME')) || valueOf(org)
    r.department = valueOf(first(org, 'ORGUNIT'))
  }
  r.title = valueOf(first(root, 'TITLE'))
  r.notes = valueOf(first(root, 'NOTE'))
  r.birthday = valueOf(first(root, 'BDAY'))
  r.website = valueOf(first(root, 'URL'))
  for (const a of kids(root, 'ADR')) {
    const part = (name) => valueOf(first(a, name))
    addOnce(
      r.addresses,
      joined([part('STREET'), part('LOCALITY'), part('REGION'), part('PCODE'), part('CTRY')]),
    )
  }
  const key = first(root, 'KEY')
  if (key) {
    r.hasCertificate = true
    r.certificate = valueOf(key, 'BINVAL').replace(/\s+/g, '')
  }
  for (const m of kids(root, 'MEMBER')) {
    const address = valueOf(m).replace(/^mailto:/i, '')
    if (address) addOnce(r.members, member(m.getAttribute('CN') ?? '', address))
  }
  return r
}

function unescapeText(value) {
  return value.replace(/\\([nN,;\\])/g, (_, c) => (c === 'n' || c === 'N' ? '\n' : c))
}

/** The lines of a vCard text as {name, params, value}, folded lines joined. */
function textLines(text) {
  return text
    .replace(/\r?\n[ \t]/g, '')
    .split(/\r?\n/)
    .map((line) => {
      const colon = line.indexOf(':')
      if (colon < 0) return null
      const [name, ...params] = line.slice(0, colon).split(';')
      return {
        name: name.toUpperCase().replace(/^ITEM\d+\./, ''),
        params,
        value: line.slice(colon + 1),
      }
    })
    .filter(Boolean)
}

function readText(text) {
  const r = emptyRecord()
  const parts = (value) => value.split(/(?<!\\);/).map(unescapeText)
  for (const { name, params, value } of textLines(text)) {
    if (name === 'FN') r.fullName = unescapeText(value)
    else if (name === 'N') [r.lastName = '', r.firstName = ''] = parts(value)
    else if (name === 'EMAIL') addOnce(r.emails, value.trim())
    else if (name === 'TEL') addOnce(r.phones, value.trim())
    else if (name === 'ORG') [r.organization = '', r.department = ''] = parts(value)
    else if (name === 'TITLE') r.title = unescapeText(value)
    else if (name === 'NOTE') r.notes = unescapeText(value)
    else if (name === 'BDAY') r.birthday = value.trim()
    else if (name === 'URL') r.website ||= value.trim()
    else if (name === 'ADR') {
      const [, , street, city, region, code, country] = parts(value)
      addOnce(r.addresses, joined([street, city, region, code, country]))
    } else if (name === 'KEY') {
      r.hasCertificate = true
      r.certificate = value.replace(/^data:[^,]*,/, '').trim()
    } else if (name === 'KIND' && value.trim().toLowerCase() === 'group') r.type = 'group'
    else if (name === 'MEMBER' || name === 'X-ADDRESSBOOKSERVER-MEMBER') {
      const cn = params.find((p) => /^CN=/i.test(p))?.slice(3) ?? ''
      addOnce(r.members, member(cn, value.trim().replace(/^mailto:/i, '')))
    }
  }
  return r
}

/** The record of a stored card: `xml` for the element form, else the vCard text. */
export function readCard(body, xml) {
  return xml ? readElement(parse(body).documentElement) : readText(body)
}

/** Whether an element is a card the server keeps (`vCard` or `vCardGroup`, any case). */
export function isCardElement(element) {
  return ['VCARD', 'VCARDGROUP'].includes(element.tagName.toUpperCase())
}

/** The summary fields of a card: its name (Subject), first address or "GROUP" (E-To), first
 * phone (X-Telnum) and organisation, "name, unit" or the name alone (Organization). */
export function summaryOf(r) {
  return {
    subject: r.fullName || [r.firstName, r.lastName].filter(Boolean).join(' ') || r.emails[0] || '',
    to: r.type === 'group' ? 'GROUP' : (r.emails[0] ?? ''),
    telnum: r.phones[0] ?? '',
    organization: [r.organization, r.department].filter(Boolean).join(', '),
  }
}
