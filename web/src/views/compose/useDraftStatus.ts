// The saved-or-modified state of a composer: a snapshot to compare with, and the auto-save timer.
import { formatDate } from '@/texts/dateFormats'
import { onBeforeUnmount, ref } from 'vue'
import type { ComposerAttachment } from '@/services/compose/attachments'
import type { DraftStatus } from '@/stores/compose'
import { causedBy } from './useSendError'

export function useDraftStatus(
  snapshotOf: () => string,
  autoSaveSeconds: number,
  save: () => void,
) {
  const status = ref<DraftStatus>('idle')
  const message = ref('')
  let snapshot = ''
  let failure: unknown = null
  let savedTimer: ReturnType<typeof setTimeout> | null = null
  const first = setTimeout(() => (snapshot = snapshotOf()), 100)
  const auto =
    autoSaveSeconds > 0
      ? setInterval(() => {
          if (status.value === 'modified') save()
        }, autoSaveSeconds * 1000)
      : null

  function changed(): void {
    if (status.value !== 'saving' && snapshotOf() !== snapshot) status.value = 'modified'
  }
  function saving(): void {
    status.value = 'saving'
  }
  function saved(): void {
    snapshot = snapshotOf()
    status.value = 'saved'
    message.value = formatDate(new Date(), 'time')
    if (savedTimer) clearTimeout(savedTimer)
    savedTimer = setTimeout(() => {
      if (status.value === 'saved') status.value = 'idle'
    }, 3000)
  }
  function failed(text: string, cause?: unknown): void {
    status.value = 'error'
    message.value = text || 'Save failed'
    failure = cause
  }
  /** The attachment that made the save fail has gone: the draft is waiting to be saved without it. */
  function attachmentRemoved(a: ComposerAttachment): void {
    if (status.value === 'error' && causedBy(failure, a)) status.value = 'modified'
  }
  onBeforeUnmount(() => {
    clearTimeout(first)
    if (auto) clearInterval(auto)
    if (savedTimer) clearTimeout(savedTimer)
  })
  return { status, message, changed, saving, saved, failed, attachmentRemoved }
}
