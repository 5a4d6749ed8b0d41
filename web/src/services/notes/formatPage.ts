// The server's rendered page of a note: its title and its text.

export interface RenderedNote {
  title: string
  body: string
  htmlBody: string
  preview: string
}

export const PREVIEW_LENGTH = 200

/** Reads the page the server renders for a message: the title after the "Subject" header cell,
 * the text of the letter's element. */
export function parseFormatPage(html: string): RenderedNote {
  const doc = new DOMParser().parseFromString(html, 'text/html')
  let title = ''
  for (const cell of Array.from(doc.getElementsByClassName('rfcfieldname'))) {
    if ((cell.textContent ?? '').trim().replace(/:$/, '') !== 'Subject') continue
    title = (cell.nextElementSibling?.textContent ?? '').trim()
    break
  }
  const letter =
    doc.getElementsByClassName('letterText')[0] ??
    doc.getElementsByClassName('zelvo-RFC822-body')[0]
  const body = letter?.textContent ?? ''
  return {
    title: title || 'Untitled',
    body,
    htmlBody: letter?.innerHTML ?? '',
    preview: body.slice(0, PREVIEW_LENGTH),
  }
}
