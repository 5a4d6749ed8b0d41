// The attachments of an attachment search, one tile each: which parts of a found message count,
// what kind of file a tile shows, and loading the found messages' parts a page at a time.
import { computed, reactive, ref, shallowRef, watch, type Ref } from 'vue'
import type { Attachment } from '@/engine/facade'
import { resultKey, type SearchResult } from '@/services/search/searchResult'

/** Found messages whose parts one page of tiles reads. */
export const TILE_PAGE = 24
/** Messages read at the same time. */
export const TILE_LOADS = 3

export type TileKind =
  | 'pdf'
  | 'document'
  | 'spreadsheet'
  | 'presentation'
  | 'image'
  | 'archive'
  | 'video'
  | 'audio'
  | 'text'
  | 'message'
  | 'other'

export interface Tile {
  key: string
  result: SearchResult
  attachment: Attachment
}

const KIND_BY_EXTENSION: Record<string, TileKind> = {}
const kinds: [TileKind, string[]][] = [
  ['pdf', ['pdf']],
  ['document', ['doc', 'docx', 'odt', 'rtf']],
  ['spreadsheet', ['xls', 'xlsx', 'ods', 'csv']],
  ['presentation', ['ppt', 'pptx', 'odp']],
  ['image', ['jpg', 'jpeg', 'png', 'gif', 'bmp', 'webp', 'svg', 'tif', 'tiff', 'heic']],
  ['archive', ['zip', 'rar', '7z', 'tar', 'gz', 'tgz', 'bz2', 'xz']],
  ['video', ['mp4', 'avi', 'mkv', 'mov', 'webm']],
  ['audio', ['mp3', 'wav', 'ogg', 'flac', 'm4a']],
  ['text', ['txt', 'log', 'md']],
  ['message', ['eml']],
]
for (const [kind, exts] of kinds) for (const ext of exts) KIND_BY_EXTENSION[ext] = kind

/** The file name's extension in lower case, '' when it has none. */
export function extensionOf(filename: string): string {
  const dot = filename.lastIndexOf('.')
  return dot > 0 && dot < filename.length - 1 ? filename.slice(dot + 1).toLowerCase() : ''
}

/** What a tile shows of its file: by the extension, else by the type. */
export function tileKind(a: Pick<Attachment, 'filename' | 'type'>): TileKind {
  const byName = KIND_BY_EXTENSION[extensionOf(a.filename)]
  if (byName) return byName
  const type = a.type.toLowerCase()
  if (type === 'message/rfc822') return 'message'
  if (type === 'application/pdf') return 'pdf'
  const major = type.split('/')[0]
  if (major === 'image' || major === 'video' || major === 'audio') return major
  if (major === 'text') return 'text'
  return 'other'
}

/** The parts of a found message that the search was after: files (not images placed in the
 * body), of the chosen extensions, and, for a content search, the files whose text matched. */
export function matchingAttachments(
  attachments: readonly Attachment[],
  key: string,
  extensions: readonly string[],
  contentMatches: Readonly<Record<string, readonly string[]>>,
): Attachment[] {
  const exts = new Set(extensions.map((e) => e.toLowerCase()))
  const names = contentMatches[key]
  const wanted = names ? new Set(names.map((n) => n.toLowerCase())) : null
  return attachments.filter(
    (a) =>
      !(a.disposition === 'inline' && a.contentID) &&
      (exts.size === 0 || exts.has(extensionOf(a.filename))) &&
      (!wanted || wanted.has(a.filename.toLowerCase())),
  )
}

/** Reads a found message's parts; null when it could not be read. */
export type PartsReader = (mailbox: string, uid: string) => Promise<Attachment[] | null>

/**
 * The tiles of the found messages: the first page of messages is read at once (a few at a time),
 * further pages when asked. Messages that leave the results take their tiles along; a new search
 * starts over.
 */
export function useAttachmentTiles(
  results: Ref<readonly SearchResult[]>,
  filter: Ref<{ extensions: readonly string[]; contentMatches: Record<string, string[]> }>,
  read: PartsReader,
) {
  const parts = reactive(new Map<string, Attachment[] | null>())
  const wanted = ref(TILE_PAGE)
  const running = ref(0)
  const queue = shallowRef<SearchResult[]>([])
  let generation = 0

  const tiles = computed<Tile[]>(() => {
    const out: Tile[] = []
    for (const r of results.value) {
      const key = resultKey(r)
      const list = parts.get(key)
      if (!list) continue
      for (const a of matchingAttachments(
        list,
        key,
        filter.value.extensions,
        filter.value.contentMatches,
      )) {
        out.push({ key: `${key}:${a.partId}`, result: r, attachment: a })
      }
    }
    return out
  })
  const readCount = computed(() => results.value.filter((r) => parts.has(resultKey(r))).length)
  const loading = computed(() => running.value > 0 || queue.value.length > 0)
  const more = computed(() => results.value.length > wanted.value)

  function pump(): void {
    while (running.value < TILE_LOADS && queue.value.length > 0) {
      const [next, ...rest] = queue.value
      queue.value = rest
      const r = next as SearchResult
      const key = resultKey(r)
      const mine = generation
      running.value += 1
      read(r.mailbox, r.uid)
        .catch((err: unknown) => {
          console.warn('[MailView] reading the parts of a found message failed:', err)
          return null
        })
        .then((list) => {
          if (mine === generation) parts.set(key, list)
        })
        .finally(() => {
          if (mine !== generation) return
          running.value -= 1
          pump()
        })
    }
  }

  function schedule(): void {
    const pending = new Set(queue.value.map(resultKey))
    const add = results.value
      .slice(0, wanted.value)
      .filter((r) => !parts.has(resultKey(r)) && !pending.has(resultKey(r)))
    if (add.length > 0) queue.value = [...queue.value, ...add]
    pump()
  }

  function restart(): void {
    generation += 1
    parts.clear()
    queue.value = []
    running.value = 0
    wanted.value = TILE_PAGE
  }

  watch(
    results,
    (now, before) => {
      const kept = new Set(now.map(resultKey))
      if (before && before.length > 0 && !before.some((r) => kept.has(resultKey(r)))) restart()
      for (const key of [...parts.keys()]) if (!kept.has(key)) parts.delete(key)
      queue.value = queue.value.filter((r) => kept.has(resultKey(r)))
      schedule()
    },
    { immediate: true },
  )

  function loadMore(): void {
    wanted.value += TILE_PAGE
    schedule()
  }

  return { tiles, readCount, loading, more, loadMore }
}
