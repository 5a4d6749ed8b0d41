// The error a composer shows after a send failed: its text and its cause, so that removing the
// attachment that caused it takes the error away with it.
import { computed, shallowRef, toRaw } from 'vue'
import { AttachmentFailure, type ComposerAttachment } from '@/services/compose/attachments'

/** Whether the failure CAUSE was the failure of attachment A. */
export const causedBy = (cause: unknown, a: ComposerAttachment): boolean =>
  cause instanceof AttachmentFailure && toRaw(cause.attachment) === toRaw(a)

export function useSendError() {
  const shown = shallowRef<{ text: string; cause: unknown } | null>(null)

  function show(text: string, cause?: unknown): void {
    shown.value = { text, cause }
  }
  function clear(): void {
    shown.value = null
  }
  /** An attachment left the composer: the error it caused goes with it. */
  function attachmentRemoved(a: ComposerAttachment): void {
    if (shown.value && causedBy(shown.value.cause, a)) clear()
  }
  return { text: computed(() => shown.value?.text ?? ''), show, clear, attachmentRemoved }
}
