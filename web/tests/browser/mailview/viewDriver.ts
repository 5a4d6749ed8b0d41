// Loaded into the page by the mail view tests: signs in with the page's own client, then mounts
// the mail view and the composer windows as the layout shows them.
import { createApp, defineComponent, h, markRaw } from 'vue'
import { getActivePinia } from 'pinia'
import '@/index.css'
import { installTexts } from '@/texts/i18n'
import type { MailMessage } from '@/services/mail/types'
import { useMailStore } from '@/stores/mail'
import { useComposeStore } from '@/stores/compose'
import { updateCachedPref } from '@/services/prefs/serverPrefs'
import MailView from '@/views/mail/MailView.vue'
import ComposerWindows from '@/views/compose/ComposerWindows.vue'

export { signIn } from '../mail/pageDriver'

export function mountView(prefs: Record<string, string> = {}) {
  for (const [k, v] of Object.entries(prefs)) updateCachedPref(k, v)
  const host = document.createElement('div')
  host.style.cssText = 'position:fixed;inset:0;display:flex'
  document.body.appendChild(host)
  const Root = defineComponent(
    () => () =>
      h('div', { style: 'flex:1;display:flex;min-width:0' }, [h(MailView), h(ComposerWindows)]),
  )
  const app = createApp(Root)
  app.use(getActivePinia()!)
  installTexts(app)
  app.mount(host)
  return true
}

export function setDark(on: boolean) {
  document.documentElement.classList.toggle('dark', on)
  return on
}

/** Replaces the list by `n` plain rows. */
export function fillRows(n: number) {
  const now = Date.now()
  const list: MailMessage[] = Array.from({ length: n }, (_, i) =>
    markRaw({
      uid: String(i + 1),
      folder: 'INBOX',
      from: `Sender ${i} <s${i}@example.test>`,
      to: 'alice@example.test',
      toList: ['alice@example.test'],
      subject: `Row ${i + 1}`,
      date: new Date(now - i * 60000).toISOString(),
      size: 1000 + i,
      flags: i % 3 ? ['Seen'] : [],
      hasAttachment: i % 7 === 0,
      read: i % 3 !== 0,
      flagged: i % 11 === 0,
    }),
  )
  useMailStore().emails = list
  return n
}

export function composerCount() {
  return useComposeStore().composers.length
}
