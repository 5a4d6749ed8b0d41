// Hides the remote images of sanitized message HTML until the user allows them.

export interface BlockedImages {
  html: string
  blocked: number
}

/** Every img with an http or https source loses it; the address stays in data-blocked-src.
 * `own` tells the message's own parts (its inline images at the server's part addresses), which
 * are no remote content and stay. */
export function blockRemoteImages(
  html: string,
  own: (src: string) => boolean = () => false,
): BlockedImages {
  const template = document.createElement('template')
  template.innerHTML = html
  let blocked = 0
  for (const img of template.content.querySelectorAll('img[src]')) {
    const src = img.getAttribute('src') ?? ''
    if (!/^\s*https?:/i.test(src) || own(src.trim())) continue
    img.setAttribute('data-blocked-src', src)
    img.setAttribute('src', '')
    blocked++
  }
  return { html: blocked ? template.innerHTML : html, blocked }
}
