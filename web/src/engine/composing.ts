// Building outgoing messages.
import { fromJson, toJson } from './json'
import { engine } from './loader'
import type { ComposeMessage, InlineImages } from './types'

export const buildMimeMessage = (message: ComposeMessage, boundary: string): string =>
  engine().buildMimeMessage(toJson(message), boundary)
export const encodeQuotedPrintable = (text: string): string => engine().encodeQuotedPrintable(text)
export const wrapLongLines = (html: string, maxLength = 900): string =>
  engine().wrapLongLines(html, maxLength)
export const extractInlineImages = (html: string): InlineImages =>
  fromJson(engine().extractInlineImages(html))
export const sanitizeFilename = (name: string): string => engine().sanitizeFilename(name)
