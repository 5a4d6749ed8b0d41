// The page-wide attachment clipboard: copied items are fetched and staged at once, pasted later.
import { defineStore } from 'pinia'
import { ownStoreState } from './storeOwners'
import { computed, shallowRef } from 'vue'
import { attachmentBase64 } from '@/services/compose/attachments'
import { clearStaged, deleteStaged, readStaged, stageBlob } from '@/services/compose/staging'

export interface ClipboardItem {
  filename: string
  type: string
  size: number
  serverPath?: string
  mailbox?: string
  uid?: string
  partId?: string
}

interface Held extends ClipboardItem {
  stagedKey?: string
  failed?: boolean
  staging?: Promise<void>
}

let counter = 0
export const stagingKey = (now = Date.now()): string => `clip_${now}_${counter++}`

const sameItem = (a: ClipboardItem, b: ClipboardItem): boolean =>
  a.serverPath
    ? a.serverPath === b.serverPath
    : !b.serverPath &&
      a.mailbox === b.mailbox &&
      a.uid === b.uid &&
      (a.partId ?? '') === (b.partId ?? '')

export const useAttachmentClipboardStore = defineStore('attachmentClipboard', () => {
  const items = shallowRef<Held[]>([])
  const count = computed(() => items.value.length)
  const hasItems = computed(() => items.value.length > 0)

  function stage(item: Held): void {
    item.staging = (async () => {
      try {
        const base64 = await attachmentBase64(
          { ...item, name: item.filename, isCompleteMessage: !item.partId },
          readStaged,
        )
        if (!base64) throw new Error('no bytes')
        const key = stagingKey()
        await stageBlob(key, base64)
        item.stagedKey = key
      } catch (err) {
        item.failed = true
        console.warn(`[attachmentClipboard] staging ${item.filename} failed:`, err)
      }
    })()
  }

  function setItems(list: ClipboardItem[]): void {
    for (const old of items.value) if (old.stagedKey) void deleteStaged(old.stagedKey)
    const next = list.map((i) => ({ ...i }))
    items.value = next
    next.forEach(stage)
  }

  function addItems(list: ClipboardItem[]): void {
    const added: Held[] = []
    for (const i of list) {
      if ([...items.value, ...added].some((h) => sameItem(h, i))) continue
      added.push({ ...i })
    }
    items.value = [...items.value, ...added]
    added.forEach(stage)
  }

  /** Waits for every staging, empties the list and hands over the staged items. */
  async function takeAll(): Promise<(ClipboardItem & { stagedKey: string })[]> {
    const held = items.value
    await Promise.all(held.map((h) => h.staging))
    items.value = []
    const out: (ClipboardItem & { stagedKey: string })[] = []
    for (const h of held) {
      if (h.stagedKey && !h.failed) out.push({ ...h, stagedKey: h.stagedKey })
      else console.warn('[attachmentClipboard] dropping unmaterialised item:', h.filename)
    }
    return out
  }

  async function $reset(): Promise<void> {
    items.value = []
    await clearStaged()
  }

  return { items, count, hasItems, setItems, addItems, takeAll, $reset }
})

ownStoreState('attachmentClipboard', useAttachmentClipboardStore)
