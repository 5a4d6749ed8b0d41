import { describe, expect, it } from 'vitest'
import type { MessageDetail } from '@/bridge/imap'
import { imapContent } from '@/services/mail/imapRecords'
import { replySource } from '@/stores/compose'
import type { MailMessage } from '@/services/mail/types'

const detail = (headers?: [string, string][]): MessageDetail => ({
  uid: '7',
  mailbox: 'INBOX',
  subject: 'Hello',
  from: [{ name: 'Ann', email: 'ann@example.org' }],
  to: [],
  cc: [],
  bcc: [],
  date: '2026-12-01T10:00:00Z',
  flags: [],
  text_body: 'Hi',
  html_body: '',
  attachments: [],
  ...(headers ? { headers } : {}),
})

describe('an IMAP message opened for reading', () => {
  it('keeps its headers, so a reply to it threads', () => {
    const content = imapContent(
      detail([
        ['Message-Id', '<a1@example.org>'],
        ['References', '<r0@example.org>'],
        ['Received', 'from one'],
        ['Received', 'from two'],
      ]),
    )
    expect(content.headers?.['Received']).toBe('from one')
    const source = replySource({ ...(content as MailMessage), subject: 'Hello', date: '' })
    expect(source.messageId).toBe('<a1@example.org>')
    expect(source.references).toBe('<r0@example.org>')
  })

  it('has no headers when the host sent none', () => {
    expect(imapContent(detail()).headers).toBeUndefined()
  })
})
