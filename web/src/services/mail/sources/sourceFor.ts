// The source of a folder path, by its prefix.
import { isImapPath, isLocalPath } from '../folderPaths'
import { imapSource } from './imapSource'
import { localSource } from './localSource'
import type { MailSource } from './mailSource'
import { serverSource } from './serverSource'

export function sourceFor(folder: string): MailSource {
  if (isImapPath(folder)) return imapSource
  if (isLocalPath(folder)) return localSource
  return serverSource
}
