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
import type { Outgoing } from '@/services/compose/outgoing'
import { saveDraftViaServer, sendViaServer } from '@/services/compose/serverSend'
import { readStaged } from '@/services/compose/staging'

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

const outgoing = (over: Partial<Outgoing>): Outgoing => ({
  to: [],
  cc: [],
  bcc: [],
  subject: '',
  html: '',
  attachments: [],
  highPriority: false,
  readReceipt: false,
  deliveryReceipt: false,
  sign: false,
  encrypt: false,
  readStaged: readStaged,
  ...over,
})

/** Replies through the server to the message of `subject` in the INBOX. */
export async function replyThroughServer(subject: string, bcc: string[], draftUID?: string) {
  const mail = useMailStore()
  await mail.loadEmails('INBOX', true)
  const m = mail.emails.find((e) => e.subject === subject)!
  await mail.loadEmailContent(m.folder, m.uid)
  const full = mail.emails.find((e) => e.uid === m.uid)!
  const id = useComposeStore().replyTo(full)
  const c = useComposeStore().composers.find((x) => x.id === id)!
  await sendViaServer(
    outgoing({
      to: c.draft.to,
      bcc,
      subject: c.draft.subject,
      html: `<p>Thanks</p>${c.draft.quoted}`,
      replyTo: c.draft.replyTo,
      markSource: c.draft.markSource,
      draftUID,
      draftMailbox: draftUID ? 'Drafts' : undefined,
    }),
  )
  return { to: c.draft.to, subject: c.draft.subject }
}

export async function saveDraftTwice() {
  const first = await saveDraftViaServer(
    outgoing({ to: ['bob@example.test'], subject: 'Plan', html: '<p>one</p>' }),
  )
  const second = await saveDraftViaServer(
    outgoing({
      to: ['bob@example.test'],
      subject: 'Plan',
      html: '<p>two</p>',
      draftUID: first,
      draftMailbox: 'Drafts',
    }),
  )
  return { first, second }
}

export async function sendWithMissingStagedItem() {
  try {
    await sendViaServer(
      outgoing({
        to: ['bob@example.test'],
        subject: 'With a lost file',
        html: '<p>x</p>',
        attachments: [
          { name: 'lost.pdf', size: 10, type: 'application/pdf', stagedKey: 'clip_1_99' },
        ],
      }),
    )
    return 'sent'
  } catch (err) {
    return (err as Error).message
  }
}

export function openBlankComposer() {
  return useComposeStore().openComposer()
}
