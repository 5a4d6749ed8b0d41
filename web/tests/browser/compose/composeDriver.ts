// Loaded into the page by the composer tests: mounts the composer windows as the layout shows
// them and opens composers, copies attachments and reads the page's state.
import { createApp, defineComponent, h } from 'vue'
import { getActivePinia } from 'pinia'
import '@/index.css'
import { installTexts } from '@/texts/i18n'
import type { MailMessage } from '@/services/mail/types'
import { updateCachedPref } from '@/services/prefs/serverPrefs'
import { useAttachmentClipboardStore, type ClipboardItem } from '@/stores/attachmentClipboard'
import { useComposeStore } from '@/stores/compose'
import ComposerWindows from '@/views/compose/ComposerWindows.vue'

export { signIn } from '../mail/pageDriver'

export function mountComposers(prefs: Record<string, string> = {}) {
  for (const [k, v] of Object.entries(prefs)) updateCachedPref(k, v)
  const host = document.createElement('div')
  host.style.cssText = 'position:fixed;inset:0;background:var(--z-bg)'
  document.body.appendChild(host)
  const app = createApp(defineComponent(() => () => h(ComposerWindows)))
  app.use(getActivePinia()!)
  installTexts(app)
  app.mount(host)
  return true
}

export function setDark(on: boolean) {
  document.documentElement.classList.toggle('dark', on)
  return on
}

export function openComposer(fields: Record<string, unknown> = {}) {
  return useComposeStore().openComposer(fields)
}

export function replyTo(message: MailMessage) {
  return useComposeStore().replyTo(message)
}

export function composerCount() {
  return useComposeStore().composers.length
}

export function copyAsAttachments(items: ClipboardItem[]) {
  useAttachmentClipboardStore().setItems(items)
  return items.length
}
