// The chat: contacts and their presence, conversations, chat notices and subscription requests.
import { defineStore } from 'pinia'
import { computed, ref } from 'vue'
import { NETWORK_RECOVERED_EVENT } from '@/protocol/events'
import { readProfileOf } from '@/services/avatars/profile'
import { getAccountPresence } from '@/services/chat/accountPresence'
import { loadOlderHistory } from '@/services/chat/history'
import { isDuplicate, type IncomingIM } from '@/services/chat/incoming'
import { PeerTimers } from '@/services/chat/peerTimers'
import { presenceSet } from '@/services/chat/presenceSet'
import { bareAddress, compareBuddies } from '@/services/chat/presence'
import {
  listPastChats,
  rosterList,
  rosterSet,
  sendChatState,
  sendIM,
} from '@/services/chat/requests'
import {
  bindChatSignals,
  ownAddress,
  subscribeChatSignals,
  unbindChatSignals,
  type PresenceSignal,
  type RosterItemSignal,
} from '@/services/chat/signals'
import {
  localPart,
  type Buddy,
  type Chat,
  type ChatMessage,
  type ChatNotification,
  type PastChat,
  type PresenceEntry,
  type SubscriptionRequest,
} from '@/services/chat/types'
import { registerChatNotices } from '@/services/notify/feeds'
import { usePresenceStore } from './presence'
import { ownStoreState } from './storeOwners'

export const COMPOSING_CLEAR_MS = 10000
export const PRESENCE_REFRESH_DELAY_MS = 3000

let recoveryListenerInstalled = false
let messageCounter = 0

export const useIMStore = defineStore('im', () => {
  const initialized = ref(false)
  const buddies = ref<Buddy[]>([])
  const presenceMap = ref<Record<string, PresenceEntry>>({})
  const chats = ref<Chat[]>([])
  const activeChat = ref<string | null>(null)
  const subscriptionRequests = ref<SubscriptionRequest[]>([])
  const pastChats = ref<PastChat[]>([])
  const chatNotifications = ref<ChatNotification[]>([])

  const composingTimers = new PeerTimers()
  const unsubscribers: (() => void)[] = []
  let presenceRefreshTimer: ReturnType<typeof setTimeout> | null = null
  // the history read in flight per peer: a call meanwhile waits for it rather than reading twice
  const historyLoading = new Map<string, Promise<void>>()

  const sortedBuddies = computed(() => [...buddies.value].sort(compareBuddies))
  const onlineBuddies = computed(() => sortedBuddies.value.filter((b) => b.presence !== 'offline'))
  const offlineBuddies = computed(() => sortedBuddies.value.filter((b) => b.presence === 'offline'))
  const totalUnread = computed(() => chats.value.reduce((n, c) => n + c.unread, 0))
  const sortedChats = computed(() =>
    [...chats.value].sort(
      (a, b) =>
        Number(b.pinned) - Number(a.pinned) || b.lastUpdated.getTime() - a.lastUpdated.getTime(),
    ),
  )
  const pendingOutgoingSubscriptions = computed(() =>
    buddies.value.filter((b) => b.ask === 'subscribe'),
  )

  const self = (): string => ownAddress()
  const findBuddy = (address: string): Buddy | undefined => {
    const key = bareAddress(address)
    return buddies.value.find((b) => bareAddress(b.jid) === key)
  }
  const findChat = (peer: string): Chat | undefined => chats.value.find((c) => c.peer === peer)

  function setPresence(address: string, presence: string, status: string): void {
    const key = bareAddress(address)
    presenceMap.value[key] = { presence, statusText: status }
    const buddy = findBuddy(key)
    if (buddy) {
      buddy.presence = presence
      buddy.statusText = status
    }
  }

  function getPresence(address: string): PresenceEntry {
    return presenceMap.value[bareAddress(address)] ?? { presence: 'offline', statusText: '' }
  }

  function addRequest(jid: string): void {
    if (subscriptionRequests.value.some((r) => bareAddress(r.jid) === bareAddress(jid))) return
    subscriptionRequests.value.push({ jid, name: localPart(jid), timestamp: new Date() })
  }

  async function loadRoster(): Promise<void> {
    try {
      const { roster, pendingSubscriptions } = await rosterList()
      buddies.value = roster
      // the roster's own presence replaces its entries; other addresses' presence stays known
      for (const b of roster) {
        presenceMap.value[bareAddress(b.jid)] = { presence: b.presence, statusText: b.statusText }
      }
      // a buddy whose profile cannot be read keeps the initials avatar
      for (const b of roster) {
        void readProfileOf(b.jid)
          .then((profile) => {
            const current = findBuddy(b.jid)
            if (profile?.photoBase64 && current) current.photoBase64 = profile.photoBase64
          })
          .catch(() => undefined)
      }
      for (const jid of pendingSubscriptions) addRequest(jid)
    } catch (err) {
      console.error('[IM] Failed to load roster:', err)
    }
  }

  async function refreshPresence(): Promise<void> {
    const addresses = buddies.value.map((b) => b.jid).filter((a) => a.includes('@'))
    if (addresses.length === 0) return
    try {
      const found = await getAccountPresence(addresses)
      for (const [address, entry] of found) setPresence(address, entry.presence, entry.statusText)
    } catch (err) {
      console.warn('[IM] getAccountPresence failed:', err)
    }
  }

  function schedulePresenceRefresh(): void {
    if (presenceRefreshTimer !== null) clearTimeout(presenceRefreshTimer)
    presenceRefreshTimer = setTimeout(() => {
      presenceRefreshTimer = null
      void refreshPresence()
    }, PRESENCE_REFRESH_DELAY_MS)
  }

  async function loadPastChats(): Promise<void> {
    try {
      pastChats.value = await listPastChats()
    } catch (err) {
      console.error('[IM] Failed to load past chats:', err)
      pastChats.value = []
    }
  }

  function getOrCreateChat(peer: string, name?: string): Chat {
    const existing = findChat(peer)
    if (existing) return existing
    chats.value.push({
      id: peer,
      peer,
      name: name || findBuddy(peer)?.name || localPart(peer),
      type: 'direct',
      messages: [],
      unread: 0,
      composing: false,
      lastMessage: '',
      lastUpdated: new Date(),
      pinned: false,
      muted: false,
      historyLoaded: false,
      logFileSize: 0,
      logPosition: 0,
      sizeKnown: false,
    })
    return findChat(peer) as Chat
  }

  function setComposing(peer: string, composing: boolean): void {
    const chat = findChat(peer)
    if (chat) chat.composing = composing
  }

  function onReadIM(incoming: IncomingIM): void {
    const { peer } = incoming
    if (incoming.kind === 'composing') {
      getOrCreateChat(peer).composing = true
      composingTimers.start(peer, COMPOSING_CLEAR_MS, () => setComposing(peer, false))
      return
    }
    composingTimers.clear(peer)
    setComposing(peer, false)
    if (incoming.kind === 'paused') return
    const chat = getOrCreateChat(peer)
    const now = Date.now()
    if (isDuplicate(chat.messages, incoming.text, now)) return
    const active = activeChat.value === peer
    messageCounter += 1
    chat.messages.push({
      id: `msg-${now}-${messageCounter}`,
      from: peer,
      to: self(),
      body: incoming.text,
      timestamp: new Date(now),
      incoming: true,
      pending: false,
      delivered: true,
      read: active,
      type: 'text',
    })
    chat.lastMessage = incoming.text
    chat.lastUpdated = new Date(now)
    if (active) return
    chat.unread += 1
    if (!chat.muted) {
      chatNotifications.value.push({
        peer,
        name: chat.name,
        body: incoming.text,
        timestamp: new Date(now),
      })
    }
  }

  function onPresence({ address, type, presence, statusText }: PresenceSignal): void {
    if (type === 'subscribe') {
      addRequest(address)
      return
    }
    if (type === 'subscribed' || type === 'unsubscribed') return
    if (!findBuddy(address)) {
      buddies.value.push({
        jid: bareAddress(address),
        name: localPart(bareAddress(address)),
        groups: [],
        presence: 'offline',
        statusText: '',
        subscription: 'both',
      })
    }
    setPresence(address, presence, statusText)
  }

  function onRosterItem({ jid, subscription, groups, name, ask }: RosterItemSignal): void {
    const key = bareAddress(jid)
    if (subscription === 'remove') {
      buddies.value = buddies.value.filter((b) => bareAddress(b.jid) !== key)
      return
    }
    if (subscription === 'none') {
      subscriptionRequests.value = subscriptionRequests.value.filter(
        (r) => bareAddress(r.jid) !== key,
      )
    }
    const buddy = findBuddy(jid)
    if (buddy) {
      if (name) buddy.name = name
      buddy.subscription = subscription
      if (groups.length > 0) buddy.groups = groups
      buddy.ask = ask
      return
    }
    const presence = getPresence(jid)
    buddies.value.push({
      jid,
      name: name || localPart(jid),
      groups,
      presence: presence.presence,
      statusText: presence.statusText,
      subscription,
      ...(ask ? { ask } : {}),
    })
  }

  /** After the network came back: bind afresh, announce the own presence, refresh the others'. */
  async function rebind(): Promise<void> {
    if (!initialized.value) return
    const steps: [string, () => Promise<unknown>][] = [
      ['signalUnbind', () => unbindChatSignals()],
      ['signalBind', () => bindChatSignals(`im-recovery-${Date.now()}`)],
      [
        'presenceSet',
        async () => {
          const own = usePresenceStore()
          if (own.currentPresence && own.currentPresence !== 'offline') {
            await presenceSet(own.currentPresence, { statusText: own.statusText })
          }
        },
      ],
      ['presence refresh', () => refreshPresence()],
    ]
    for (const [name, run] of steps) {
      try {
        await run()
      } catch (err) {
        console.warn(`[IM] recovery ${name} failed:`, err)
      }
    }
  }

  async function initialize(): Promise<void> {
    if (initialized.value) return
    initialized.value = true
    while (unsubscribers.length > 0) unsubscribers.pop()?.()
    unsubscribers.push(
      ...subscribeChatSignals({
        readIM: onReadIM,
        presence: onPresence,
        rosterItem: onRosterItem,
      }),
    )
    await loadRoster()
    try {
      await bindChatSignals(`im-${Date.now()}`)
      schedulePresenceRefresh()
    } catch (err) {
      console.warn('[IM] signalBind failed:', err)
    }
    await loadPastChats()
    if (!recoveryListenerInstalled) {
      recoveryListenerInstalled = true
      window.addEventListener(NETWORK_RECOVERED_EVENT, () => void useIMStore().rebind())
    }
  }

  async function sendMessage(peer: string, text: string): Promise<void> {
    const chat = getOrCreateChat(peer)
    const now = Date.now()
    messageCounter += 1
    chat.messages.push({
      id: `msg-${now}-${messageCounter}`,
      from: self(),
      to: peer,
      body: text,
      timestamp: new Date(now),
      incoming: false,
      pending: true,
      delivered: false,
      read: true,
      type: 'text',
    })
    const message = chat.messages[chat.messages.length - 1] as ChatMessage
    chat.lastMessage = text
    chat.lastUpdated = new Date(now)
    try {
      await sendIM(peer, text, { type: 'chat' })
      message.delivered = true
    } finally {
      message.pending = false
    }
  }

  // typing signs are a courtesy: a lost one changes nothing the peer keeps
  function sendComposing(peer: string): void {
    void sendChatState(peer, 'composing').catch(() => undefined)
  }

  // as sendComposing: a lost sign is not worth an error
  function sendPaused(peer: string): void {
    void sendChatState(peer, 'paused').catch(() => undefined)
  }

  async function loadChatHistory(peer: string, force = false): Promise<void> {
    const chat = findChat(peer)
    if (!chat || (chat.historyLoaded && !force)) return
    const loading = historyLoading.get(peer)
    if (loading) return loading
    const load = loadOlderHistory(chat, self()).finally(() => {
      if (historyLoading.get(peer) === load) historyLoading.delete(peer)
    })
    historyLoading.set(peer, load)
    return load
  }

  function open(chat: Chat): Promise<void> {
    activeChat.value = chat.peer
    chat.unread = 0
    return loadChatHistory(chat.peer)
  }

  function selectChat(peer: string): Promise<void> {
    return open(getOrCreateChat(peer))
  }

  function startChat(buddy: Pick<Buddy, 'jid' | 'name'>): Promise<void> {
    return open(getOrCreateChat(buddy.jid, buddy.name))
  }

  function closeChat(): void {
    activeChat.value = null
  }

  function deleteChat(peer: string): void {
    chats.value = chats.value.filter((c) => c.peer !== peer)
    historyLoading.delete(peer)
    composingTimers.clear(peer)
    if (activeChat.value === peer) activeChat.value = null
  }

  function togglePin(peer: string): void {
    const chat = findChat(peer)
    if (chat) chat.pinned = !chat.pinned
  }

  function toggleMute(peer: string): void {
    const chat = findChat(peer)
    if (chat) chat.muted = !chat.muted
  }

  function dismissChatNotification(index: number): void {
    chatNotifications.value.splice(index, 1)
  }

  const dropRequest = (jid: string): void => {
    subscriptionRequests.value = subscriptionRequests.value.filter(
      (r) => bareAddress(r.jid) !== bareAddress(jid),
    )
  }

  /** Adds a contact; a display name goes with the roster request as the entry's name. */
  function addBuddy(address: string, name?: string, group?: string): Promise<void> {
    return rosterSet(address.trim(), {
      subscription: 'subBoth',
      groups: group ? [group] : [],
      name: name?.trim(),
    })
  }

  function acceptSubscription(jid: string): Promise<void> {
    dropRequest(jid)
    return rosterSet(jid, { subscription: 'subBoth' })
  }

  function rejectSubscription(jid: string): Promise<void> {
    dropRequest(jid)
    return rosterSet(jid, { subscription: 'unsubscribed' })
  }

  function removeBuddy(jid: string): Promise<void> {
    return rosterSet(jid, { subscription: 'remove' })
  }

  function changeBuddyGroup(jid: string, group?: string): Promise<void> {
    return rosterSet(jid, { subscription: 'update', groups: group ? [group] : [] })
  }

  function reset(): void {
    while (unsubscribers.length > 0) unsubscribers.pop()?.()
    composingTimers.clearAll()
    if (presenceRefreshTimer !== null) clearTimeout(presenceRefreshTimer)
    presenceRefreshTimer = null
    historyLoading.clear()
    initialized.value = false
    buddies.value = []
    presenceMap.value = {}
    chats.value = []
    activeChat.value = null
    subscriptionRequests.value = []
    pastChats.value = []
    chatNotifications.value = []
  }

  return {
    initialized,
    buddies,
    presenceMap,
    chats,
    activeChat,
    subscriptionRequests,
    pastChats,
    chatNotifications,
    totalUnread,
    onlineBuddies,
    offlineBuddies,
    sortedChats,
    pendingOutgoingSubscriptions,
    initialize,
    rebind,
    loadRoster,
    refreshPresence,
    setPresence,
    getPresence,
    loadPastChats,
    sendMessage,
    sendComposing,
    sendPaused,
    selectChat,
    closeChat,
    addBuddy,
    acceptSubscription,
    rejectSubscription,
    removeBuddy,
    changeBuddyGroup,
    startChat,
    loadChatHistory,
    togglePin,
    toggleMute,
    deleteChat,
    dismissChatNotification,
    getOrCreateChat,
    reset,
  }
})

ownStoreState('im', useIMStore, (store) => store.reset())
registerChatNotices(() => useIMStore().chatNotifications)
