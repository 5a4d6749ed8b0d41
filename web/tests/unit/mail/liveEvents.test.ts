import { afterEach, describe, expect, it } from 'vitest'
import { LiveEvents } from '@/services/mail/live/liveEvents'
import type { LiveUpdate } from '@/services/mail/live/liveBatch'

function events() {
  const pushed: [string, LiveUpdate][] = []
  const moved: string[] = []
  const reported: string[] = []
  const live = new LiveEvents({
    shownFolder: () => 'INBOX',
    isListed: () => false,
    push: (folder, update) => void pushed.push([folder, update]),
    feed: () => undefined,
    flagsChanged: () => undefined,
    movedAway: (folder, uid) => void moved.push(`${folder}/${uid}`),
    reported: (folder) => void reported.push(folder),
  })
  return { live, pushed, moved, reported }
}

const send = (name: string, detail: unknown) =>
  window.dispatchEvent(new CustomEvent(name, { detail }))

let current: LiveEvents | null = null
afterEach(() => current?.reset())

describe('the mail window events', () => {
  it('turn into live updates while registered, and into nothing after a reset', () => {
    const { live, pushed, moved, reported } = events()
    current = live
    live.register()
    const reports = live.collectReports()
    send('zelvo:cache-delta', {
      folder: 'Projects',
      removed: ['4'],
      flagUpdates: [{ uid: '5', flags: ['Seen'] }],
    })
    send('zelvo:folder-report', { folder: 'Archive', messageCount: 9, unseenCount: 1 })
    send('zelvo:cross-system-mail-moved', { folder: 'INBOX', uid: '7' })
    send('zelvo:cross-system-mail-moved', { folder: '__imap__/a1/INBOX', uid: '8' })
    expect(reported).toEqual(['Projects'])
    expect(pushed).toEqual([
      ['Projects', { mode: 'removed', uid: '4' }],
      ['Projects', { mode: 'updated', uid: '5', flags: ['Seen'] }],
      ['Archive', { mode: 'counter', messageCount: 9, unseenCount: 1 }],
    ])
    expect(moved).toEqual(['INBOX/7'])
    expect(reports().get('Archive')).toEqual({ messageCount: 9, unseenCount: 1 })

    const afterReset = live.collectReports()
    live.reset()
    send('zelvo:folder-report', { folder: 'Archive', messageCount: 10, unseenCount: 0 })
    expect(pushed).toHaveLength(3)
    expect(afterReset().size).toBe(0)
  })
})
