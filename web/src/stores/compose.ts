// The open composers: new messages, replies, forwards and drafts, each a window over the layout.
import { formatDate } from '@/texts/dateFormats'
import { defineStore } from 'pinia'
import { ownStoreState } from './storeOwners'
import { ref } from 'vue'
import { t } from '@/texts/i18n'
import { imapDefaultSender } from './imap'
import type { ComposerAttachment } from '@/services/compose/attachments'
import { serverPartUrl } from '@/services/compose/attachments'
import type { MarkSource, ReplySource } from '@/services/compose/outgoing'
import { recipientChips, replyAllCc, replyToChip } from '@/services/compose/recipients'
import { replyHeaderLine } from '@/services/compose/replyHeader'
import { forwardSubject, replySubject } from '@/services/compose/subjects'
import { isImapPath } from '@/services/mail/folderPaths'
import type { MailMessage } from '@/services/mail/types'
import { prefText } from '@/services/prefs/serverPrefs'
import { escapeHtml } from '@/services/sanitize/plainText'

export type DraftStatus = 'idle' | 'modified' | 'saving' | 'saved' | 'error'

export interface ComposerDraft {
  to: string[]
  cc: string[]
  bcc: string[]
  subject: string
  body: string
  quoted: string
  draftUID?: string
  draftMailbox?: string
  replyTo?: ReplySource
  markSource?: MarkSource
  sourceFlags?: string[]
}

export interface Composer {
  id: string
  draft: ComposerDraft
  isMinimized: boolean
  isFullScreen: boolean
  title: string
  attachments: ComposerAttachment[]
  fromEmail: string
}

export interface ComposerFields {
  to?: string[] | string
  cc?: string[] | string
  bcc?: string[] | string
  subject?: string
  body?: string
  quoted?: string
  draftUID?: string
  draftMailbox?: string
  attachments?: ComposerAttachment[]
  replyTo?: ReplySource
  markSource?: MarkSource
  sourceFlags?: string[]
  title?: string
  fromEmail?: string
}

let serial = 0

const list = (v: string[] | string | undefined): string[] => (Array.isArray(v) ? v : v ? [v] : [])

export const ownAddress = (): string => prefText('AccountName')

/** The message body to quote: its HTML with its inline parts pointed at the server, else its text. */
export function quotableBody(m: MailMessage): string {
  if (m.htmlBody) {
    if (isImapPath(m.folder)) return m.htmlBody
    let html = m.htmlBody
    for (const a of m.attachments ?? []) {
      if (!a.contentID) continue
      const id = a.contentID.replace(/^<|>$/g, '')
      const url = serverPartUrl(m.folder, m.uid, a.partId, a.filename)
      html = html.split(`cid:${id}`).join(url)
    }
    return html
  }
  return escapeHtml(m.textBody ?? '').replace(/\n/g, '<br>')
}

export function quotedBlock(m: MailMessage): string {
  const header = replyHeaderLine({
    date: formatDate(m.date, 'dateTime') || m.date,
    sender: m.from,
    fakeReplyHeader: prefText('FakeReplyHeader').toUpperCase() === 'YES',
    template: prefText('ReplyHeader'),
  })
  return (
    `<div style="border-left: 2px solid #ccc; padding-left: 8px; margin-left: 4px">` +
    `<p>${escapeHtml(header)}</p>${quotableBody(m)}</div>`
  )
}

/** A Message-ID as headers carry it, in angle brackets. */
const bracketed = (id: string | undefined): string | undefined => {
  const t = id?.trim()
  return t ? (t.startsWith('<') ? t : `<${t}>`) : undefined
}

/** A header of the message by name, in any letter case. */
const headerOf = (m: MailMessage, name: string): string | undefined =>
  Object.entries(m.headers ?? {}).find(([k]) => k.toLowerCase() === name.toLowerCase())?.[1]

export const replySource = (m: MailMessage): ReplySource => ({
  from: m.from,
  subject: m.subject,
  date: m.date,
  body: quotableBody(m),
  messageId: bracketed(m.messageId || headerOf(m, 'Message-ID')),
  references: (m.references || headerOf(m, 'References'))?.trim() || undefined,
})

export const useComposeStore = defineStore('compose', () => {
  const composers = ref<Composer[]>([])

  function openComposer(fields: ComposerFields = {}): string {
    serial += 1
    const id = `composer-${serial}-${Date.now()}`
    const own = ownAddress()
    composers.value.push({
      id,
      draft: {
        to: recipientChips(list(fields.to), own),
        cc: recipientChips(list(fields.cc), own),
        bcc: recipientChips(list(fields.bcc), own),
        subject: fields.subject ?? '',
        body: fields.body ?? '',
        quoted: fields.quoted ?? '',
        draftUID: fields.draftUID,
        draftMailbox: fields.draftMailbox,
        replyTo: fields.replyTo,
        markSource: fields.markSource,
        sourceFlags: fields.sourceFlags,
      },
      isMinimized: false,
      isFullScreen: false,
      title: fields.title ?? (fields.draftUID ? t('viewer.editDraft') : t('compose.newMessage')),
      attachments: fields.attachments ?? [],
      fromEmail: fields.fromEmail ?? imapDefaultSender(),
    })
    return id
  }

  function replyTo(m: MailMessage, all = false): string {
    const cc = all
      ? replyAllCc(m.toList ?? [m.to], m.ccList ?? (m.cc ? [m.cc] : []), ownAddress())
      : []
    return openComposer({
      to: [replyToChip(m.from)],
      cc,
      subject: replySubject(m.subject, t('compose.replyPrefix')),
      quoted: quotedBlock(m),
      replyTo: replySource(m),
      markSource: { uid: m.uid, mailbox: m.folder, flag: 'Answered' },
      sourceFlags: m.flags,
      title: all ? t('viewer.replyAll') : t('viewer.reply'),
    })
  }

  function forwardEmail(m: MailMessage): string {
    const attachments: ComposerAttachment[] = (m.attachments ?? [])
      .filter((a) => a.disposition !== 'inline')
      .map((a) => ({
        name: a.filename,
        size: a.size,
        type: a.type,
        partId: a.partId,
        mailbox: m.folder,
        uid: m.uid,
      }))
    return openComposer({
      subject: forwardSubject(m.subject, t('compose.forwardPrefix')),
      quoted: quotedBlock(m),
      attachments,
      markSource: { uid: m.uid, mailbox: m.folder, flag: 'Redirected' },
      sourceFlags: m.flags,
      title: t('viewer.forward'),
    })
  }

  function editDraft(m: MailMessage): string {
    const holder = document.createElement('template')
    holder.innerHTML = m.htmlBody ?? escapeHtml(m.textBody ?? '').replace(/\n/g, '<br>')
    const quotedEl = holder.content.querySelector('[data-zelvo-quoted-body]')
    const quoted = quotedEl?.innerHTML ?? ''
    quotedEl?.remove()
    holder.content.querySelector('div.signature')?.remove()
    return openComposer({
      to: m.toList ?? [m.to],
      cc: m.ccList ?? [],
      bcc: m.bccList ?? [],
      subject: m.subject,
      body: holder.innerHTML,
      quoted,
      draftUID: m.uid,
      draftMailbox: m.folder,
      attachments: (m.attachments ?? []).map((a) => ({
        name: a.filename,
        size: a.size,
        type: a.type,
        partId: a.partId,
        mailbox: m.folder,
        uid: m.uid,
      })),
    })
  }

  const find = (id?: string): Composer | undefined =>
    id ? composers.value.find((c) => c.id === id) : composers.value[0]

  function closeComposer(id?: string): void {
    const c = find(id)
    if (c) composers.value = composers.value.filter((x) => x !== c)
  }
  const minimize = (id: string) => {
    const c = find(id)
    if (c) c.isMinimized = true
  }
  const restore = (id: string) => {
    const c = find(id)
    if (c) c.isMinimized = false
  }
  const toggleComposerFullScreen = (id: string) => {
    const c = find(id)
    if (c) c.isFullScreen = !c.isFullScreen
  }
  function updateDraft(id: string, fields: Partial<ComposerDraft>): void {
    const c = find(id)
    if (c) Object.assign(c.draft, fields)
  }

  /** The line under a minimised composer: two recipients, else the subject. */
  function minimisedSubtitle(c: Composer): string {
    if (c.draft.to.length > 0)
      return c.draft.to.slice(0, 2).join(', ') + (c.draft.to.length > 2 ? '...' : '')
    return c.draft.subject || t('mail.noSubject')
  }

  function $reset(): void {
    composers.value = []
  }

  return {
    composers,
    openComposer,
    replyTo: (m: MailMessage) => replyTo(m, false),
    replyAll: (m: MailMessage) => replyTo(m, true),
    forwardEmail,
    editDraft,
    closeComposer,
    minimize,
    restore,
    toggleComposerFullScreen,
    updateDraft,
    minimisedSubtitle,
    $reset,
  }
})

ownStoreState('composeStore', useComposeStore)
