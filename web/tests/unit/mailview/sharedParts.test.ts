import { mount } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import { beforeEach, describe, expect, it, vi } from 'vitest'
import type { Attachment } from '@/engine/facade'
import type { MailMessage } from '@/services/mail/types'
import { useAttachmentClipboardStore } from '@/stores/attachmentClipboard'
import { useComposeStore } from '@/stores/compose'
import AttachmentList from '@/views/mail/AttachmentList.vue'
import MessageActions from '@/views/mail/MessageActions.vue'

// The clipboard stages what it holds; staging is not what these tests look at.
vi.mock('@/services/compose/attachments', () => ({ attachmentBase64: async () => 'AA==' }))
vi.mock('@/services/compose/staging', () => ({
  stageBlob: async () => undefined,
  readStaged: async () => null,
  deleteStaged: async () => undefined,
  clearStaged: async () => undefined,
}))

const file = (partId: string, extra: Partial<Attachment> = {}): Attachment => ({
  partId,
  filename: `${partId}.pdf`,
  type: 'application/pdf',
  size: 2048,
  disposition: 'attachment',
  ...extra,
})

beforeEach(() => setActivePinia(createPinia()))

describe('the attachment list', () => {
  const attachments = [
    file('2'),
    file('3'),
    file('4', { disposition: 'inline', contentID: '<logo>', filename: 'logo.png' }),
  ]

  it('lists all but the images of the body, and copy adds once the clipboard holds something', async () => {
    const w = mount(AttachmentList, { props: { attachments, folder: 'INBOX', uid: '7' } })
    expect(w.findAll('.mail-attachment-name').map((n) => n.text())).toEqual(['2.pdf', '3.pdf'])
    const copyOf = (n: number) => w.findAll('[data-action="copy-attachment"]')[n]!
    expect(copyOf(0).attributes('title')).toBe('Copy as attachment')
    await copyOf(0).trigger('click')
    expect(copyOf(1).attributes('title')).toBe('Add to clipboard')
    await copyOf(1).trigger('click')
    expect(useAttachmentClipboardStore().items.map((i) => [i.mailbox, i.uid, i.partId])).toEqual([
      ['INBOX', '7', '2'],
      ['INBOX', '7', '3'],
    ])
  })

  it('opens an attachment through its view', async () => {
    const w = mount(AttachmentList, { props: { attachments, folder: 'INBOX', uid: '7' } })
    await w.find('[data-part="3"]').trigger('click')
    expect(w.emitted('open')).toEqual([[attachments[1]]])
  })
})

describe('the message actions', () => {
  const message: MailMessage = {
    uid: '',
    folder: '',
    from: 'Ann <ann@example.com>',
    to: 'bo@example.com',
    toList: ['bo@example.com'],
    subject: 'Plan',
    date: '2026-12-18T10:00:00Z',
    size: 10,
    flags: [],
    hasAttachment: true,
    read: true,
    flagged: false,
    attachments: [file('2.1')],
  }

  it.each([
    ['reply', 'Reply'],
    ['reply-all', 'Reply all'],
    ['forward', 'Forward'],
  ])('%s opens a composer titled %s', async (action, title) => {
    const w = mount(MessageActions, { props: { message } })
    await w.find(`[data-action="${action}"]`).trigger('click')
    expect(useComposeStore().composers.map((c) => c.title)).toEqual([title])
    expect(w.emitted('composed')).toHaveLength(1)
  })

  it("forwards an attached message's parts from the message holding it", async () => {
    const w = mount(MessageActions, { props: { message, partsOf: { folder: 'INBOX', uid: '7' } } })
    await w.find('[data-action="forward"]').trigger('click')
    const [composer] = useComposeStore().composers
    expect(composer!.attachments.map((a) => [a.mailbox, a.uid, a.partId])).toEqual([
      ['INBOX', '7', '2.1'],
    ])
  })
})
