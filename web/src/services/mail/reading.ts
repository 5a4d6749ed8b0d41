// Listing a folder by position and reading one message.
import { parseFullEmail, type EngineElement, type FullEmail } from '@/engine/facade'
import { openFolder } from './folderHandles'
import { bodyOfRaw } from './rawBody'
import { toSummaries } from './summaries'
import { flagState, type MailMessage } from './types'
import { client, request } from './wire'

/** The summaries at positions from..till of a folder. */
export async function getEmails(
  path: string,
  { from = 0, till = 49 }: { from?: number; till?: number } = {},
): Promise<MailMessage[]> {
  const folder = await openFolder(path)
  const answer = await request('folderBrowse', {
    folder,
    requestBody: client().formRequestBody({ xml: { node: 'index', atts: { from, till } } }),
  })
  return toSummaries(
    answer.filter((e) => e._tagName === 'folderReport' && e.index !== undefined),
    path,
  )
}

function toMessage(full: FullEmail, path: string): MailMessage {
  const flags = full.flags.filter((f) => !f.startsWith('-'))
  const message: MailMessage = {
    ...full,
    folder: path,
    flags,
    ...flagState(flags),
    messageId: full.messageId.replace(/^<|>$/g, ''),
  }
  if (full.signed || full.encrypted) {
    message.smime = {
      signed: Boolean(full.signed),
      encrypted: Boolean(full.encrypted),
      signerEmail: full.signerEmail ?? '',
      signerName: full.signerName ?? '',
      x509Base64: full.x509Base64 ?? '',
      digestAlgorithm: full.digestAlgorithm ?? '',
    }
  }
  return message
}

async function rawFallback(
  folder: string,
  uid: string,
): Promise<{ html?: string; text?: string } | null> {
  const c = client()
  const path = `/Session/${c.getSessionId()}/MIME/${encodeURIComponent(folder)}/${uid}-*-B/raw.eml`
  const response = await c.transport.send({ method: 'GET', path })
  if (response.status < 200 || response.status > 299) return null
  return bodyOfRaw(response.text)
}

/** One message with its bodies, attachments and headers. */
export async function getEmail(path: string, uid: string): Promise<MailMessage> {
  const folder = await openFolder(path)
  const answer = await request('folderRead', { folder, UID: uid, totalSizeLimit: '10000000' })
  const message = toMessage(parseFullEmail(answer as EngineElement[], path, uid), path)
  if (!message.htmlBody && !message.textBody) {
    try {
      const raw = await rawFallback(folder, uid)
      if (raw?.html) message.htmlBody = raw.html
      else if (raw?.text) message.textBody = raw.text
    } catch {
      // the raw message is a second try only
    }
  }
  if (message.smime?.signed && !message.smime.x509Base64) {
    try {
      const again = await request('folderRead', {
        folder,
        UID: uid,
        totalSizeLimit: '100000',
        x509: 'base64',
      })
      const full = parseFullEmail(again as EngineElement[], path, uid)
      message.smime.x509Base64 = full.x509Base64 ?? ''
      message.smime.signerEmail = full.signerEmail || message.smime.signerEmail
      message.smime.signerName = full.signerName || message.smime.signerName
    } catch (err) {
      console.warn('[Mail] certificate read failed:', err)
    }
  }
  return message
}
