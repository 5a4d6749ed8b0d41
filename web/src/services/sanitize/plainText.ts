// A text body shown as HTML: escaped, with links for web addresses and e-mail addresses.

export const escapeHtml = (text: string): string =>
  text
    .replace(/&/g, '&amp;')
    .replace(/</g, '&lt;')
    .replace(/>/g, '&gt;')
    .replace(/"/g, '&quot;')
    .replace(/'/g, '&#39;')

const LINKS = /(https?:\/\/[^\s<>"']+)|([A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\.[A-Za-z]{2,})/g

export function linkifyText(text: string): string {
  let out = ''
  let last = 0
  for (const m of text.matchAll(LINKS)) {
    out += escapeHtml(text.slice(last, m.index))
    const shown = escapeHtml(m[0])
    const href = m[1] ? shown : `mailto:${shown}`
    out += `<a href="${href}" target="_blank" rel="noopener noreferrer">${shown}</a>`
    last = (m.index ?? 0) + m[0].length
  }
  out += escapeHtml(text.slice(last))
  return out.replace(/\r?\n/g, '<br>')
}
