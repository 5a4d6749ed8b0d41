// Folder trees, favourites, message labels and the server's dictionary notation.
import { fromJson, toJson } from './json'
import { engine } from './loader'
import type { EditableLabel, EngineElement, JsonRecord } from './types'

export const buildMailboxTree = (mailboxes: JsonRecord[], sortOrder: string[]): JsonRecord[] =>
  fromJson(engine().buildMailboxTree(toJson(mailboxes), toJson(sortOrder)))
export const parseFavoritesXml = (element: EngineElement): string[] =>
  fromJson(engine().parseFavoritesXml(toJson(element)))
export const buildFavoritesXml = (paths: string[]): string =>
  engine().buildFavoritesXml(toJson(paths))
export const parseMessageTagsXml = (
  element: EngineElement,
): Record<string, { color: string; title: string }> =>
  fromJson(engine().parseMessageTagsXml(toJson(element)))
export const buildMessageTagsXml = (labels: EditableLabel[]): string =>
  engine().buildMessageTagsXml(toJson(labels))
export const parseZQKDictionary = (text: string): Record<string, number[]> =>
  fromJson(engine().parseZQKDictionary(text))
