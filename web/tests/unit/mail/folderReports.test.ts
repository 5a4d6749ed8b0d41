import { afterEach, describe, expect, it, vi } from 'vitest'
import { toElementObject } from '@/protocol/xml'
import {
  followFolderChanges,
  syncFolder,
  type FolderReport,
} from '@/services/mail/sync/folderReports'
import { fakeServer, row } from './fakeServer'

vi.mock('@/engine/loader', () => import('./realEngine').then((m) => m.loaderWithRealEngine()))

const element = (xml: string) =>
  toElementObject(new DOMParser().parseFromString(xml, 'text/xml').documentElement)

// What a store sees of a report: everything but the summary, and the summary's subject.
const seen = (r: FolderReport) => ({
  folder: r.folder,
  uid: r.uid,
  change: r.change,
  hasHeaders: r.hasHeaders,
  flags: r.flags,
  subject: r.summary('INBOX')?.subject ?? null,
})

afterEach(() => vi.restoreAllMocks())

describe('a folder sync', () => {
  it('gives each report row in the page terms and leaves other elements out', async () => {
    const srv = fakeServer({
      folderSync: (_, id) =>
        `<folderReport id="${id}" mode="added" UID="5">${row(5, 'Hello')}</folderReport>` +
        `<folderReport id="${id}" mode="updated" UID="4"><FLAGS>(Seen, -Recent)</FLAGS></folderReport>` +
        `<folderReport id="${id}" mode="attrsUpdated" UID="3" FLAGS="Flagged"/>` +
        `<folderReport id="${id}" mode="attrUpdated" UID="2"><flags>Seen,Answered</flags></folderReport>` +
        `<folderReport id="${id}" mode="removed" UID="1"/>` +
        `<response id="${id}"/>`,
    })
    const reports = await syncFolder('#h1', 300)
    expect(srv.log[0]?.attrs).toMatchObject({ folder: '#h1', limit: '300' })
    expect(reports.map(seen)).toEqual([
      { folder: '', uid: '5', change: 'added', hasHeaders: true, flags: [], subject: 'Hello' },
      { folder: '', uid: '4', change: 'flags', hasHeaders: false, flags: ['Seen'], subject: null },
      {
        folder: '',
        uid: '3',
        change: 'flags',
        hasHeaders: false,
        flags: ['Flagged'],
        subject: null,
      },
      {
        folder: '',
        uid: '2',
        change: 'flags',
        hasHeaders: false,
        flags: ['Seen', 'Answered'],
        subject: null,
      },
      { folder: '', uid: '1', change: 'removed', hasHeaders: false, flags: [], subject: null },
    ])
  })
})

describe('pushed changes', () => {
  it('reach the handlers as counters and reports until stopped', () => {
    const { client } = fakeServer({})
    const counters: unknown[] = []
    const reports: unknown[] = []
    const stops = followFolderChanges(
      (c) => counters.push(c),
      (r) => reports.push(seen(r)),
    )
    client.dispatchAsync(element('<mailboxModified mailbox="INBOX" Unseen="3" messages="x"/>'))
    client.dispatchAsync(
      element('<mailboxModified mailbox="Sent"><Messages>9</Messages></mailboxModified>'),
    )
    client.dispatchAsync(element('<folderReport folder="#h1" mode="notify"/>'))
    for (const stop of stops) stop()
    client.dispatchAsync(element('<folderReport folder="#h1" mode="removed" UID="7"/>'))
    expect(counters).toEqual([
      { mailbox: 'INBOX', unseen: 3, messages: 0 },
      { mailbox: 'Sent', unseen: undefined, messages: 9 },
    ])
    expect(reports).toEqual([
      { folder: '#h1', uid: '', change: 'notify', hasHeaders: false, flags: [], subject: null },
    ])
  })
})
