// An upload as the page posts it: a multipart form whose field "fileData" holds the file. The body
// begins with its boundary line, so the form is read without its request headers.

/** The file of an uploaded form: {bytes, filename}; a body that is not a form is the file itself. */
export function uploadedFile(body) {
  const bytes = Buffer.from(body)
  const firstLineEnd = bytes.indexOf('\r\n')
  const boundary =
    firstLineEnd > 2 && bytes.subarray(0, 2).toString() === '--'
      ? bytes.subarray(0, firstLineEnd)
      : null
  if (!boundary) return { bytes, filename: '' }
  let at = 0
  while (at >= 0 && at < bytes.length) {
    const start = bytes.indexOf(boundary, at)
    if (start < 0) break
    const headStart = start + boundary.length + 2
    const headEnd = bytes.indexOf('\r\n\r\n', headStart)
    if (headEnd < 0) break
    const head = bytes.subarray(headStart, headEnd).toString('utf8')
    const next = bytes.indexOf(Buffer.concat([Buffer.from('\r\n'), boundary]), headEnd)
    const content = bytes.subarray(headEnd + 4, next < 0 ? bytes.length : next)
    if (/name="fileData"/i.test(head)) {
      const filename = /filename="([^"]*)"/i.exec(head)?.[1] ?? ''
      return { bytes: Buffer.from(content), filename }
    }
    at = next < 0 ? -1 : next + 2
  }
  return { bytes, filename: '' }
}
