// The HTML body of a composed message, from the editor's HTML to what travels in the mail.

const SERVER_PART = /^https?:\/\/[^\s]*\/Session\/[^\s]*\/MIME\//i

export const isServerPartUrl = (url: string): boolean => SERVER_PART.test(url)

/** Editor HTML, the signature and the quoted part as one body. */
export function joinBody(editorHtml: string, signature: string, quoted: string): string {
  let html = editorHtml
  if (signature) html += `<br><div class="signature">${signature}</div>`
  if (quoted) html += `<br><div data-zelvo-quoted-body="true">${quoted}</div>`
  return html
}

function parse(html: string): HTMLTemplateElement {
  const t = document.createElement('template')
  t.innerHTML = html
  return t
}

/**
 * Server part images become data URLs. An image that cannot be fetched is left out, and no link
 * keeps a session address: those addresses name the sender's session and must not leave.
 */
export async function inlineServerImages(
  html: string,
  fetchDataUrl: (url: string) => Promise<string>,
): Promise<string> {
  if (!html.includes('/Session/')) return html
  const t = parse(html)
  for (const img of t.content.querySelectorAll('img[src]')) {
    const src = img.getAttribute('src') ?? ''
    if (!src.includes('/Session/')) continue
    try {
      if (!isServerPartUrl(src)) throw new Error('not a message part')
      img.setAttribute('src', await fetchDataUrl(src))
    } catch (err) {
      console.warn('[compose] image left out:', src.replace(/\/Session\/[^/]+/, '/Session/…'), err)
      img.remove()
    }
  }
  for (const el of t.content.querySelectorAll('[href*="/Session/"], [background*="/Session/"]')) {
    el.removeAttribute('href')
    el.removeAttribute('background')
  }
  return t.innerHTML
}

/** Task lists as check marks, empty paragraphs kept open, margins set for mail readers. */
export function emailHtml(html: string): string {
  const t = parse(html)
  for (const li of t.content.querySelectorAll('li[data-type="taskItem"], li[data-checked]')) {
    const checked = li.getAttribute('data-checked') === 'true'
    const mark = document.createElement('span')
    mark.setAttribute('style', "font-family: 'Segoe UI Symbol', 'DejaVu Sans', sans-serif")
    mark.textContent = checked ? '☑ ' : '☐ '
    li.querySelectorAll('input[type="checkbox"]').forEach((c) => c.remove())
    li.querySelectorAll('label').forEach((l) => {
      if (!l.textContent?.trim()) l.remove()
    })
    li.prepend(mark)
    li.setAttribute('style', 'list-style: none')
  }
  t.content.querySelectorAll('input[type="checkbox"]').forEach((c) => c.remove())
  for (const p of t.content.querySelectorAll('p')) {
    p.setAttribute('style', `margin: 0; padding: 0;${p.getAttribute('style') ?? ''}`)
    if (!p.textContent?.trim() && !p.querySelector('img,br')) p.innerHTML = '&nbsp;'
  }
  return `<div style="margin: 0; padding: 0">${t.innerHTML}</div>`
}

export interface DataImage {
  contentID: string
  subtype: string
  base64: string
}

/** Data-URL images become cid references; answers the images to upload. */
export function extractDataImages(
  html: string,
  now = Date.now(),
): { html: string; images: DataImage[] } {
  const t = parse(html)
  const images: DataImage[] = []
  for (const img of t.content.querySelectorAll('img[src^="data:image/"]')) {
    const m = /^data:image\/([a-z0-9.+-]+);base64,(.*)$/is.exec(img.getAttribute('src') ?? '')
    if (!m) continue
    const contentID = `inline-image-${now}-${images.length}@zelvo`
    images.push({ contentID, subtype: m[1]!.toLowerCase(), base64: m[2]! })
    img.setAttribute('src', `cid:${contentID}`)
  }
  return { html: images.length ? t.innerHTML : html, images }
}
