// Loaded into the page by the first-use tests: signs in, then mounts the main window's shell (the
// side bar, the mail view and the composer windows) on a router of its own.
import { createApp, defineComponent, h } from 'vue'
import { createMemoryHistory, createRouter, RouterView } from 'vue-router'
import { getActivePinia } from 'pinia'
import '@/index.css'
import { getVEXMOClient } from '@/protocol/client'
import { sessionStateRef } from '@/protocol/supervisor'
import { updateCachedPref } from '@/services/prefs/serverPrefs'
import { useAuthStore } from '@/stores/auth'
import { useMailStore } from '@/stores/mail'
import { installTexts, setLocale } from '@/texts/i18n'
import SideBar from '@/views/layout/SideBar.vue'
import MailView from '@/views/mail/MailView.vue'
import ComposerWindows from '@/views/compose/ComposerWindows.vue'

export { signIn, setDark } from './readerDriver'

export async function mountShell(prefs: Record<string, string> = {}) {
  for (const [k, v] of Object.entries(prefs)) updateCachedPref(k, v)
  const record = getVEXMOClient().session
  useAuthStore().session = record ? { ...record } : null
  const Blank = defineComponent(() => () => h('div'))
  const router = createRouter({
    history: createMemoryHistory(),
    routes: [
      { path: '/', component: MailView },
      { path: '/:other(.*)', component: Blank },
    ],
  })
  const host = document.createElement('div')
  host.style.cssText = 'position:fixed;inset:0;display:flex'
  document.body.appendChild(host)
  const Root = defineComponent(
    () => () =>
      h('div', { class: 'main-layout', style: 'flex:1;display:flex;min-width:0' }, [
        h(SideBar),
        h('main', { class: 'main-content', style: 'flex:1;display:flex;min-width:0' }, [
          h(RouterView),
        ]),
        h(ComposerWindows),
      ]),
  )
  const app = createApp(Root)
  app.use(getActivePinia()!)
  app.use(router)
  installTexts(app)
  await router.push('/')
  await router.isReady()
  app.mount(host)
  return true
}

export function setLanguage(code: string) {
  setLocale(code)
  return code
}

/** The list's rows as shown, top to bottom. */
/** The subjects as the list shows them, top to bottom: the virtual list reuses its row elements
 * and places them by offset, so their order in the document is not the order on screen. */
export function shownSubjects() {
  return [...document.querySelectorAll('.mail-row')]
    .map((row) => ({
      top: row.getBoundingClientRect().top,
      subject: row.querySelector('.mail-row-subject')?.textContent,
    }))
    .sort((a, b) => a.top - b.top)
    .map((row) => row.subject)
}

export function listState() {
  const s = useMailStore()
  return {
    folder: s.currentFolder,
    shown: s.emails.length,
    total: s.totalEmailCount,
    error: s.error,
  }
}

export function setListError(text: string) {
  useMailStore().error = text
  return text
}

/** The widths of the shown panes of the mail view, by their classes. */
export function paneBoxes() {
  const out: Record<string, { left: number; right: number; width: number }> = {}
  for (const name of ['sidebar', 'mail-folders', 'mail-list', 'mail-reader']) {
    const e = document.querySelector(`.${name}`) as HTMLElement | null
    if (!e || e.offsetParent === null) continue
    const r = e.getBoundingClientRect()
    out[name] = { left: r.left, right: r.right, width: r.width }
  }
  return out
}

/** The supervisor's state as a lost and a recovered session set it. */
export function dropSession() {
  sessionStateRef.value = 'disconnected'
  return true
}
export function sessionBack() {
  sessionStateRef.value = 'active'
  return true
}
