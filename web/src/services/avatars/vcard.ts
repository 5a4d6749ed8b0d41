import type { ElementObject } from '@/protocol/xml'

/** A user's profile as read from their profile vCard. */
export interface Profile {
  emailUserId: string
  emailValue: string
  displayName: string
  photoBase64: string
  rawXml: string
}

function sameTag(element: ElementObject, tag: string): boolean {
  return element._tagName.toLowerCase() === tag.toLowerCase()
}

function child(element: ElementObject | undefined, tag: string): ElementObject | undefined {
  return element?._children?.find((c) => sameTag(c, tag))
}

function textOf(element: ElementObject | undefined): string {
  return element?._text ?? ''
}

/** The vCard of a "fileRead" answer: its `fileData` element (itself or a child), then `vCard`. */
export function findVCard(data: ElementObject[] | ElementObject): ElementObject | undefined {
  const items = Array.isArray(data) ? data : [data]
  for (const item of items) {
    const fileData = sameTag(item, 'fileData') ? item : child(item, 'fileData')
    const vCard = child(fileData, 'vCard')
    if (vCard) return vCard
  }
  return undefined
}

function escapeText(text: string): string {
  return text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;')
}

const BASE64_LINES = /^[A-Za-z0-9+/=\r\n]*$/

/** The element written back as XML, in the form the server accepts for a vCard file. */
export function elementToXml(element: ElementObject): string {
  let attributes = ''
  for (const [name, value] of Object.entries(element)) {
    if (name === '_tagName' || name === '_text' || name === '_children') continue
    if (typeof value !== 'string') continue
    attributes += ` ${name}="${escapeText(value)}"`
  }
  const tag = element._tagName
  const children = element._children
  if (children && children.length > 0) {
    return `<${tag}${attributes}>${children.map(elementToXml).join('')}</${tag}>`
  }
  const text = element._text
  if (text === undefined || text === '') return `<${tag}${attributes}/>`
  const body = BASE64_LINES.test(text) ? text : escapeText(text)
  return `<${tag}${attributes}>${body}</${tag}>`
}

export function profileFromVCard(vCard: ElementObject): Profile {
  const email = child(vCard, 'EMAIL')
  const fileAs = child(vCard, 'X-FILE-AS')
  const fn = child(vCard, 'FN')
  const displayName =
    textOf(child(fileAs, 'VALUE')) || textOf(child(fn, 'VALUE')) || textOf(fileAs) || textOf(fn)
  return {
    emailUserId: textOf(child(email, 'USERID')),
    emailValue: textOf(child(email, 'VALUE')),
    displayName,
    photoBase64: textOf(child(child(vCard, 'PHOTO'), 'BINVAL')).trim(),
    rawXml: elementToXml(vCard),
  }
}

/**
 * The profile vCard with its photo replaced (or removed when `photoBase64` is null): the first
 * PHOTO element goes, the new one is placed before the closing tag.
 */
export function vCardWithPhoto(rawXml: string | null, photoBase64: string | null): string {
  const source = rawXml ?? '<vCard></vCard>'
  const withoutPhoto = source.replace(/<PHOTO(?:\s[^>]*)?(?:\/>|>[\s\S]*?<\/PHOTO\s*>)/i, '')
  const photo =
    photoBase64 === null ? '' : `<PHOTO><BINVAL>${photoBase64.replace(/\s+/g, '')}</BINVAL></PHOTO>`
  const closing = /<\/vCard\s*>/i.exec(withoutPhoto)
  if (!closing) return `<vCard>${photo}</vCard>`
  return withoutPhoto.slice(0, closing.index) + photo + withoutPhoto.slice(closing.index)
}
