// The engine's in-memory mail cache: one user's folders of cache entries, their metadata, search.
import { fromJson, toJson } from './json'
import { engine } from './loader'
import type { CacheState, CacheStats, EmailIndex, EngineElement, FolderMeta } from './types'
import type { SearchOptions, SearchResults } from './types'

export const cacheInit = (user: string): boolean => engine().cacheInit(user)
export const cacheLoadFromJson = (state: CacheState): boolean =>
  engine().cacheLoadFromJson(toJson(state))
export const cacheExportJson = (): CacheState => fromJson(engine().cacheExportJson())
export const cacheClearAll = (): void => engine().cacheClearAll()
export const cacheShutdown = (): void => engine().cacheShutdown()
export const cacheIsDirty = (): boolean => engine().cacheIsDirty()
export const cacheClearDirty = (): void => engine().cacheClearDirty()
export const cacheClearFolder = (folder: string): boolean => engine().cacheClearFolder(folder)
export const cacheEmails = (folder: string, emails: Partial<EmailIndex>[]): boolean =>
  engine().cacheEmails(folder, toJson(emails))
export const cacheIndexAndStore = (items: EngineElement[], folder: string, user: string): number =>
  engine().cacheIndexAndStore(toJson(items), folder, user)
export const cacheGetEmails = (folder: string): EmailIndex[] =>
  fromJson(engine().cacheGetEmails(folder))
export const cacheGetEmailCount = (folder: string): number => engine().cacheGetEmailCount(folder)
export const cacheUpdateFlags = (folder: string, uid: string, flags: string[]): boolean =>
  engine().cacheUpdateFlags(folder, uid, toJson(flags))
export const cacheRemoveEmail = (folder: string, uid: string): boolean =>
  engine().cacheRemoveEmail(folder, uid)
export const cacheGetFolderMeta = (folder: string): FolderMeta | null =>
  fromJson(engine().cacheGetFolderMeta(folder))
export const cacheSetFolderMeta = (folder: string, meta: Partial<FolderMeta>): boolean =>
  engine().cacheSetFolderMeta(folder, toJson(meta))
export const cacheSearch = (options: SearchOptions): SearchResults =>
  fromJson(engine().cacheSearch(toJson(options)))
/** Each label once; folder "" for all folders. */
export const cacheGetAllLabels = (folder = ''): string[] =>
  fromJson(engine().cacheGetAllLabels(folder))
export const cacheGetStats = (): CacheStats => fromJson(engine().cacheGetStats())
export const cacheEnrichSearchContent = (
  folder: string,
  uid: string,
  bodyKeywords: string,
  attachmentKeywords: string,
): boolean => engine().cacheEnrichSearchContent(folder, uid, bodyKeywords, attachmentKeywords)

/** As cacheEnrichSearchContent, also recording the attachments' lower-case extensions; an engine
 * build without it gets the keywords alone. */
export function cacheEnrichAttachments(
  folder: string,
  uid: string,
  bodyKeywords: string,
  attachmentKeywords: string,
  extensions: string[],
): boolean {
  const e = engine()
  if (typeof e.cacheEnrichAttachments !== 'function') {
    return e.cacheEnrichSearchContent(folder, uid, bodyKeywords, attachmentKeywords)
  }
  return e.cacheEnrichAttachments(folder, uid, bodyKeywords, attachmentKeywords, toJson(extensions))
}
