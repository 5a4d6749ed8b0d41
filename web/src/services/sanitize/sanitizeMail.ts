// Sanitizes the HTML of a received message for display: DOMPurify with the mail policy, style
// attributes rebuilt, links opened outside, cid images marked, inline images only as safe data.
import DOMPurify, { type DOMPurify as Purifier } from 'dompurify'
import { INLINE_IMAGE_DATA, MAIL_ATTRIBUTES, MAIL_TAGS, MAIL_URI } from './mailPolicy'
import { cleanStyleSheet, hexColours, rebuildStyle } from './styleRebuild'

const isOfficeTag = (name: string): boolean => name.startsWith('o:')

let purifier: Purifier | null = null

function configured(): Purifier {
  if (purifier) return purifier
  const p = DOMPurify(window)
  p.addHook('uponSanitizeElement', (node, data) => {
    if (isOfficeTag(data.tagName)) data.allowedTags[data.tagName] = true
    if (data.tagName === 'style' && node.textContent)
      node.textContent = cleanStyleSheet(node.textContent)
  })
  p.addHook('uponSanitizeAttribute', (node, data) => {
    if (isOfficeTag(node.nodeName.toLowerCase())) {
      data.keepAttr = false
      return
    }
    if (data.attrName === 'color' || data.attrName === 'bgcolor')
      data.attrValue = hexColours(data.attrValue)
  })
  p.addHook('afterSanitizeAttributes', (node) => {
    const el = node as Element
    if (!el.getAttribute) return
    const tag = el.nodeName.toLowerCase()
    if (tag === 'font' && el.hasAttribute('color')) {
      const colour = el.getAttribute('color') ?? ''
      el.removeAttribute('color')
      el.setAttribute('style', `color: ${colour}; ${el.getAttribute('style') ?? ''}`)
    }
    const style = el.getAttribute('style')
    if (style !== null) {
      const rebuilt = rebuildStyle(style)
      if (rebuilt) el.setAttribute('style', rebuilt)
      else el.removeAttribute('style')
    }
    if (tag === 'a') {
      el.setAttribute('target', '_blank')
      el.setAttribute('rel', 'noopener noreferrer')
    }
    if (tag === 'img') {
      const src = el.getAttribute('src') ?? ''
      if (/^cid:/i.test(src)) {
        el.setAttribute('data-cid', src.slice(4).replace(/^<|>$/g, ''))
        el.removeAttribute('src')
      } else if (/^\s*data:/i.test(src) && !INLINE_IMAGE_DATA.test(src.trim())) {
        el.removeAttribute('src')
      }
    }
  })
  purifier = p
  return p
}

/** The sanitized message HTML: style sheets of the head first, then the body's content. */
export function sanitizeMailHtml(html: string): string {
  const root = configured().sanitize(html, {
    ALLOWED_TAGS: MAIL_TAGS,
    ALLOWED_ATTR: MAIL_ATTRIBUTES,
    ALLOWED_URI_REGEXP: MAIL_URI,
    ALLOW_DATA_ATTR: true,
    WHOLE_DOCUMENT: true,
    RETURN_DOM: true,
    FORCE_BODY: false,
  }) as HTMLElement
  const doc = root.ownerDocument
  const headStyles = [...(doc.head?.querySelectorAll('style') ?? [])].map((s) => s.outerHTML)
  const body = root.querySelector('body')
  return headStyles.join('') + (body ? body.innerHTML : root.innerHTML)
}
