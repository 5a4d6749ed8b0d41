// How the server shows the parts that are more than text in a message's MIME tree: an attached
// message as its own EMail, an invitation as xCal, a signature as SMIMESignature, and an
// encrypted body as a locked part until the session's S/MIME key is unlocked.
import { header } from './mime.mjs'

const esc = (t) =>
  String(t)
    .replace(/&/g, '&amp;')
    .replace(/</g, '&lt;')
    .replace(/>/g, '&gt;')
    .replace(/"/g, '&quot;')

/** The unfolded content lines of an iCalendar text as {name, params, value}. */
function contentLines(text) {
  return text
    .replace(/\r?\n[ \t]/g, '')
    .split(/\r?\n/)
    .filter((l) => l.includes(':'))
    .map((line) => {
      const colon = line.indexOf(':')
      const [name, ...params] = line.slice(0, colon).split(';')
      return {
        name: name.toLowerCase(),
        params: Object.fromEntries(params.map((p) => p.split('=')).map(([k, v]) => [k, v ?? ''])),
        value: line
          .slice(colon + 1)
          .replace(/\\n/gi, '\n')
          .replace(/\\([,;\\])/g, '$1'),
      }
    })
}

/** An iCalendar text as the xCal elements the server answers: components as elements,
 * properties as child elements with their parameters as attributes. */
export function xcalOf(text) {
  let out = ''
  const open = []
  for (const { name, params, value } of contentLines(text)) {
    if (name === 'begin') {
      const tag = value.toLowerCase() === 'vcalendar' ? 'vCalendar' : value.toLowerCase()
      open.push(tag)
      out += `<${tag}`
      if (tag === 'vCalendar') {
        const method = /^METHOD:(.*)$/im.exec(text)?.[1]?.trim()
        if (method) out += ` method="${esc(method)}"`
      }
      out += '>'
    } else if (name === 'end') {
      out += `</${open.pop()}>`
    } else if (name !== 'method' || open.at(-1) !== 'vCalendar') {
      const atts = Object.entries(params)
        .map(([k, v]) => ` ${k}="${esc(v.replace(/^"|"$/g, ''))}"`)
        .join('')
      out += `<${name}${atts}>${esc(value)}</${name}>`
    }
  }
  return `<iCalendar xmlns="urn:ietf:params:xml:ns:xcal">${out}</iCalendar>`
}

/** The signer named on a signed message: its From address. */
export function signatureXml(rootHeaders) {
  const from = header(rootHeaders, 'From')
  const m = /^(.*)<([^>]+)>\s*$/.exec(from)
  const email = (m ? m[2] : from).trim()
  const name = (m ? m[1] : '').trim().replace(/^"|"$/g, '')
  return `<SMIMESignature email="${esc(email)}" CN="${esc(name)}" digester="sha-256"/>`
}
