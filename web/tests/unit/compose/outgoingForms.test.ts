import { beforeEach, describe, expect, it } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { buildEmailTree } from '@/services/compose/emailTree'
import { imapMessage } from '@/services/compose/imapSend'
import type { Outgoing } from '@/services/compose/outgoing'
import { ownMailbox } from '@/services/compose/serverSend'
import { xmlText } from '@/services/compose/xmlTree'
import type { MailMessage } from '@/services/mail/types'
import { clearPrefsCache, updateCachedPref } from '@/services/prefs/serverPrefs'
import { replySource } from '@/stores/compose'

const outgoing = (over: Partial<Outgoing>): Outgoing => ({
  to: [],
  cc: [],
  bcc: [],
  subject: 'S',
  html: '<p>hi</p>',
  attachments: [],
  highPriority: false,
  readReceipt: false,
  deliveryReceipt: false,
  sign: false,
  encrypt: false,
  readStaged: async () => '',
  ...over,
})

beforeEach(() => {
  setActivePinia(createPinia())
  clearPrefsCache()
})

describe('the message an IMAP account sends', () => {
  it('names every person as {name, email}, as the native side reads them', async () => {
    const msg = await imapMessage(
      outgoing({
        to: ['"Bob Brown" <bob@example.org>', 'no address here'],
        cc: ['carol@example.org'],
        bcc: ['x@y <dan@example.org>'],
        replyTo: { from: 'b', subject: 's', date: '', body: '', messageId: '<m1@x>' },
      }),
      { name: 'Work', email: 'me@example.org' },
      false,
    )
    expect(msg.from).toEqual({ name: 'Work', email: 'me@example.org' })
    expect(msg.to).toEqual([{ name: 'Bob Brown', email: 'bob@example.org' }])
    expect(msg.cc).toEqual([{ name: '', email: 'carol@example.org' }])
    expect(msg.bcc).toEqual([{ name: '', email: 'dan@example.org' }])
    expect(msg.in_reply_to).toBe('<m1@x>')
    expect(msg.references).toBe('<m1@x>')
    expect(msg).not.toHaveProperty('attachments')
    expect(msg).toMatchObject({ sign_message: false, encrypt_message: false })
  })
  it('saves a draft without the signing switches', async () => {
    const msg = await imapMessage(outgoing({ sign: true }), { name: '', email: 'me@x.org' }, true)
    expect(msg).not.toHaveProperty('sign_message')
  })
})

describe('the own address on a server message', () => {
  const tree = () =>
    xmlText(
      buildEmailTree({
        own: ownMailbox(),
        to: [{ name: '', email: 'bob@example.org' }],
        cc: [],
        bcc: [],
        subject: 's',
        text: 't',
        html: '',
        readReceipt: true,
      }),
    )
  it('is the AccountName preference with the real name', () => {
    updateCachedPref('AccountName', 'alice@example.org')
    updateCachedPref('RealName', 'Alice')
    expect(tree()).toContain('<From realName="Alice">alice@example.org</From>')
    expect(tree()).toContain('<Return-Receipt-To>alice@example.org</Return-Receipt-To>')
  })
  it('is left to the server when AccountName is empty, never the sign-in name', () => {
    updateCachedPref('RealName', 'Alice')
    expect(tree()).not.toContain('<From')
    expect(tree()).not.toContain('Receipt-To')
  })
})

describe('the replied message', () => {
  const base = { uid: '1', folder: 'INBOX', from: 'b@x', subject: 's', date: '' } as MailMessage
  it.each([
    [{ messageId: 'a1@x' }, '<a1@x>'],
    [{ messageId: '<a2@x>' }, '<a2@x>'],
    [{ headers: { 'Message-Id': 'a3@x' } }, '<a3@x>'],
    [{ headers: { 'message-id': ' <a4@x> ' } }, '<a4@x>'],
    [{}, undefined],
  ])('%j gives In-Reply-To %s', (fields, expected) => {
    expect(replySource({ ...base, ...fields } as MailMessage).messageId).toBe(expected)
  })
})
