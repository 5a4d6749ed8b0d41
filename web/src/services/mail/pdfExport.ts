// A message as a PDF: the office bridge converts its printable page; the server makes the request.
import { Failure } from '@/bridge/failure'
import { httpCall } from '@/services/files/httpCall'

/** The conversion may take this long (seconds). */
export const PDF_TIMEOUT_S = 15

/** The PDF's file name: the subject with only letters, digits, blanks, "_" and "-" kept. */
export function pdfFileName(subject: string): string {
  const name = subject.replace(/[^\p{L}\p{N} _-]/gu, '_').trim()
  return `${name || 'message'}.pdf`
}

/** Has the bridge at `bridgeUrl` turn the page's HTML into a PDF; answers its base64. */
export async function convertToPdf(bridgeUrl: string, html: string): Promise<string> {
  const answer = await httpCall(`${bridgeUrl.replace(/\/+$/, '')}/convert-to-pdf`, {
    method: 'POST',
    contentType: 'application',
    contentSubtype: 'json',
    body: JSON.stringify({ html }),
    timeout: PDF_TIMEOUT_S,
  })
  if (answer.responseCode !== 200) {
    throw new Failure(
      'httpStatus',
      `PDF conversion failed: ${answer.responseCode} ${answer.body}`,
      {
        status: answer.responseCode,
      },
    )
  }
  let reply: { pdf?: unknown; error?: unknown } = {}
  try {
    reply = JSON.parse(answer.body) as typeof reply
  } catch {
    // a reply that is no JSON holds no PDF: reported as such below
  }
  if (typeof reply.pdf !== 'string' || reply.pdf === '') {
    throw new Failure('other', `No PDF data in response: ${String(reply.error ?? answer.body)}`)
  }
  return reply.pdf
}
