// Loaded into the page by the chat browser tests: signs in with the session's steps (the chat
// registered as the app registers it), mounts the chat view with the root's chat toasts and
// subscription dialog, and reads the chat store.
import { createApp, defineComponent, h } from 'vue'
import { createMemoryHistory, createRouter, RouterView } from 'vue-router'
import { getActivePinia } from 'pinia'
import { storeCredentials } from '@/bridge/credentials'
import '@/index.css'
import { registerArea } from '@/session/lifecycle'
import { useIMStore } from '@/stores/im'
import { usePresenceStore } from '@/stores/presence'
import { installTexts } from '@/texts/i18n'
import ChatView from '@/views/chat/ChatView.vue'
import ChatNotificationPopup from '@/views/chat/ChatNotificationPopup.vue'
import SubscriptionRequestDialog from '@/views/chat/SubscriptionRequestDialog.vue'
import { signIn as signInOnly } from '../mail/pageDriver'

registerArea('chat', {
  reset: () => useIMStore().reset(),
  initialize: () => useIMStore().initialize(),
})

/** Signs in and starts the session's supervision, as an accepted sign-in does. */
export async function signIn(...args: Parameters<typeof signInOnly>) {
  const out = await signInOnly(...args)
  const [base, user, password] = args
  await storeCredentials(base, user, password)
  await (await import('@/protocol/supervisor')).initializeSession()
  await usePresenceStore().initialize()
  return out
}

/** Mounts the chat on "/chat" (another route shows nothing) and waits for the chat's start. */
export async function mountChat(path = '/chat') {
  const Blank = defineComponent(() => () => h('div', { class: 'elsewhere' }))
  const router = createRouter({
    history: createMemoryHistory(),
    routes: [
      { path: '/chat', component: ChatView },
      { path: '/:other(.*)', component: Blank },
    ],
  })
  const host = document.createElement('div')
  host.style.cssText = 'position:fixed;inset:0;display:flex'
  document.body.appendChild(host)
  const Root = defineComponent(() => () => [
    h('main', { style: 'flex:1;display:flex;min-width:0' }, [h(RouterView)]),
    h(ChatNotificationPopup),
    h(SubscriptionRequestDialog),
  ])
  const app = createApp(Root)
  app.use(getActivePinia()!)
  app.use(router)
  installTexts(app)
  await router.push(path)
  await router.isReady()
  app.mount(host)
  await useIMStore().initialize()
  return true
}

export function goTo(path: string) {
  const app = document.querySelector('[data-v-app]') as unknown as {
    __vue_app__: { config: { globalProperties: { $router: { push(p: string): Promise<void> } } } }
  }
  return app.__vue_app__.config.globalProperties.$router.push(path).then(() => path)
}

export function setDark(dark: boolean) {
  document.documentElement.classList.toggle('dark', dark)
  return dark
}

export function toggleMute(peer: string) {
  useIMStore().getOrCreateChat(peer)
  useIMStore().toggleMute(peer)
  return true
}

export function chatState(peer: string) {
  const chat = useIMStore().chats.find((c) => c.peer === peer)
  return chat
    ? {
        count: chat.messages.length,
        first: chat.messages[0]?.body ?? null,
        last: chat.messages.at(-1)?.body ?? null,
        historyLoaded: chat.historyLoaded,
        unread: chat.unread,
      }
    : null
}

export function loadOlder(peer: string) {
  return useIMStore()
    .loadChatHistory(peer)
    .then(() => chatState(peer))
}
