// Reading messages: summaries, cache entries, full messages, search results, flags, signatures.
import { fromJson, isReaderError, toJson } from './json'
import { engine } from './loader'
import type { Attachment, Email, EmailIndex, EngineElement, FullEmail, JsonRecord } from './types'
import type { SignatureDetails } from './types'

export const createEmailIndex = (
  item: EngineElement,
  folder: string,
  user: string,
): EmailIndex | null => fromJson(engine().createEmailIndex(toJson(item), folder, user))
export const createEmailIndexBatch = (
  items: EngineElement[],
  folder: string,
  user: string,
): EmailIndex[] => fromJson(engine().createEmailIndexBatch(toJson(items), folder, user))

let summaryErrorLogged = false

/** The summary of one folderReport element; null without UID or when the engine cannot read it
 * (the first such failure is logged). */
export function parseEmailSummary(item: EngineElement, folder: string): Email | null {
  const result = fromJson<Email | JsonRecord | null>(
    engine().parseEmailSummary(toJson(item), folder),
  )
  if (isReaderError(result)) {
    if (!summaryErrorLogged) {
      summaryErrorLogged = true
      console.error('[Engine] parseEmailSummary WASM error:', result._error)
    }
    return null
  }
  return result as Email | null
}

export const parseEmailSummaries = (items: EngineElement[], folder: string): Email[] =>
  fromJson(engine().parseEmailSummaries(toJson(items), folder))
export const parseFullEmail = (answer: EngineElement[], folder: string, uid: string): FullEmail =>
  fromJson(engine().parseFullEmail(toJson(answer), folder, uid))
export const processResultMessage = (message: EngineElement): JsonRecord =>
  fromJson(engine().processResultMessage(toJson(message)))
export const parseSearchAttachments = (message: EngineElement): Attachment[] =>
  fromJson(engine().parseSearchAttachments(toJson(message)))
export const extractICalendarRequest = (element: EngineElement): JsonRecord | null =>
  fromJson(engine().extractICalendarRequest(toJson(element)))
export const resolveFlags = (flags: string[]): string[] =>
  fromJson(engine().resolveFlags(toJson(flags)))
export const parseEmailSignature = (
  body: string,
  senderName: string,
  senderAddress: string,
): SignatureDetails => fromJson(engine().parseEmailSignature(body, senderName, senderAddress))
export const htmlToText = (html: string): string => engine().htmlToText(html)
