import { describe, expect, it } from 'vitest'
import type { MailMessage } from '@/services/mail/types'
import { applyBatch, type PendingSwap } from '@/services/mail/live/liveBatch'

const m = (uid: string, extra: Partial<MailMessage> = {}): MailMessage => ({
  uid,
  folder: 'Archive',
  from: 'a@x',
  to: '',
  toList: [],
  subject: `s${uid}`,
  date: '2026-01-01T00:00:00',
  size: 1,
  flags: [],
  hasAttachment: false,
  read: false,
  flagged: false,
  ...extra,
})
const uids = (list: MailMessage[]) => list.map((x) => x.uid)

describe('live update batches', () => {
  it('a moved message replaces the row of its old UID in place and takes its body', () => {
    const swaps = new Map<string, PendingSwap>([
      [
        '90',
        { oldUid: '2', fromFolder: 'INBOX', body: { htmlBody: '<p>kept</p>', attachments: [] } },
      ],
    ])
    const r = applyBatch(
      [m('1'), m('2'), m('3')],
      [
        { mode: 'removed', uid: '90' },
        { mode: 'removed', uid: '2' },
        { mode: 'added', uid: '90', email: m('90') },
      ],
      swaps,
    )
    expect(uids(r.list)).toEqual(['1', '90', '3'])
    expect(r.list[1]?.htmlBody).toBe('<p>kept</p>')
    expect(r.contentWrites).toEqual([
      { uid: '90', content: { htmlBody: '<p>kept</p>', attachments: [] } },
    ])
    expect(swaps.size).toBe(0)
  })

  it('new messages go to the front in their order, each UID once; known UIDs are not added', () => {
    const r = applyBatch(
      [m('1')],
      [
        { mode: 'added', uid: '5', email: m('5') },
        { mode: 'added', uid: '6', email: m('6') },
        { mode: 'added', uid: '5', email: m('5') },
        { mode: 'added', uid: '1', email: m('1') },
      ],
      new Map(),
    )
    expect(uids(r.list)).toEqual(['5', '6', '1'])
    expect(r.added).toBe(2)
  })

  it('applies removals, then additions, then flag changes that differ as a set', () => {
    const r = applyBatch(
      [m('1', { flags: ['Seen', 'Flagged'] }), m('2'), m('3')],
      [
        { mode: 'updated', uid: '1', flags: ['Flagged', 'Seen'] },
        { mode: 'updated', uid: '3', flags: ['Seen'] },
        { mode: 'added', uid: '2', email: m('2') },
        { mode: 'removed', uid: '2' },
      ],
      new Map(),
    )
    expect(uids(r.list)).toEqual(['2', '1', '3'])
    expect(r.changed).toBe(1)
    expect(r.list[2]).toMatchObject({ read: true, flags: ['Seen'] })
  })

  it('a reset replaces the list; later updates apply on top', () => {
    const r = applyBatch(
      [m('1')],
      [
        { mode: 'reset', rows: [m('7'), m('8')] },
        { mode: 'removed', uid: '7' },
      ],
      new Map(),
    )
    expect(uids(r.list)).toEqual(['8'])
  })
})
