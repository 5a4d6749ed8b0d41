// Loaded into the page by the IMAP browser tests: signs in to the groupware test server, then
// mounts the side bar and the mail view under a router as the layout shows them, and starts the
// IMAP store on the bridge stand-in's `imap_*` answers.
import { createApp, defineComponent, h } from 'vue'
import { createMemoryHistory, createRouter, RouterView } from 'vue-router'
import { getActivePinia } from 'pinia'
import '@/index.css'
import { installTexts } from '@/texts/i18n'
import { reloadPrefs } from '@/services/notify/prefs'
import { useImapStore } from '@/stores/imap'
import { useMailStore } from '@/stores/mail'
import SideBar from '@/views/layout/SideBar.vue'
import MailView from '@/views/mail/MailView.vue'

export { signIn } from '../mail/pageDriver'

export async function mountImapView() {
  reloadPrefs()
  const host = document.createElement('div')
  host.style.cssText = 'position:fixed;inset:0;display:flex'
  document.body.appendChild(host)
  const Blank = defineComponent(() => () => h('div'))
  const router = createRouter({
    history: createMemoryHistory(),
    routes: [
      { path: '/', name: 'mail', component: MailView },
      { path: '/:other(.*)', component: Blank },
    ],
  })
  const Root = defineComponent(
    () => () =>
      h('div', { class: 'main-layout', style: 'flex:1;display:flex;min-width:0' }, [
        h(SideBar),
        h('main', { style: 'flex:1;display:flex;min-width:0' }, [h(RouterView)]),
      ]),
  )
  const app = createApp(Root)
  app.use(getActivePinia()!)
  app.use(router)
  installTexts(app)
  await router.push('/')
  app.mount(host)
  await useImapStore().init()
  return true
}

export function setDark(on: boolean) {
  document.documentElement.classList.toggle('dark', on)
  return on
}

/** What the stores show: IMAP mode, the shown mailbox, the list and the mail store's folder. */
export function shown() {
  const imap = useImapStore()
  const mail = useMailStore()
  return {
    isImapMode: imap.isImapMode,
    account: imap.activeAccountId,
    mailbox: imap.activeMailbox,
    title: imap.listTitle,
    rows: mail.emails.map((m) => m.subject),
    folder: mail.currentFolder,
  }
}
