// Hides the remote images of sanitized message HTML until the user allows them.

export interface BlockedImages {
  html: string
  blocked: number
}

/** Every img with an http or https source loses it; the address stays in data-blocked-src. */
export function blockRemoteImages(html: string): BlockedImages {
  const template = document.createElement('template')
  template.innerHTML = html
  let blocked = 0
  for (const img of template.content.querySelectorAll('img[src]')) {
    const src = img.getAttribute('src') ?? ''
    if (!/^\s*https?:/i.test(src)) continue
    img.setAttribute('data-blocked-src', src)
    img.setAttribute('src', '')
    blocked++
  }
  return { html: blocked ? template.innerHTML : html, blocked }
}
