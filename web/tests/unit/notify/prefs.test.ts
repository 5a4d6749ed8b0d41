import { afterEach, describe, expect, it } from 'vitest'
import {
  defaultNotifyPrefs,
  folderNotifies,
  loadNotifyPrefs,
  saveNotifyPrefs,
  setFolderNotify,
} from '@/services/notify/prefs'

afterEach(() => localStorage.clear())

describe('notification preferences', () => {
  it('has the eighteen fields with their defaults', () => {
    const d = defaultNotifyPrefs()
    expect(Object.keys(d)).toHaveLength(18)
    expect(d).toMatchObject({
      enabled: true,
      quietFrom: '',
      channels: { mail: true, chat: true, calendar: true },
      suppressOwnSent: true,
      startInTray: false,
      zqkEnabled: true,
      mutedUntil: 0,
      muteAllowImportant: true,
      muteAllowChat: false,
      muteAllowCalendar: true,
    })
  })

  it.each(['{not json', '"text"', '[1,2]', 'null'])('stored %s reads as the defaults', (raw) => {
    localStorage.setItem('zelvo-notify-prefs', raw)
    expect(loadNotifyPrefs()).toEqual(defaultNotifyPrefs())
  })

  it('merges the three maps one level deep over their defaults', () => {
    localStorage.setItem(
      'zelvo-notify-prefs',
      JSON.stringify({
        enabled: false,
        channels: { chat: false },
        accountMail: { acc1: false },
        accountFolderNotify: { zqk: { Sent: true } },
      }),
    )
    const p = loadNotifyPrefs()
    expect(p.enabled).toBe(false)
    expect(p.channels).toEqual({ mail: true, chat: false, calendar: true })
    expect(p.accountMail).toEqual({ acc1: false })
    expect(p.accountFolderNotify).toEqual({ zqk: { Sent: true } })
    expect(p.muteAllowCalendar).toBe(true)
  })

  it('a Sent folder notifies once turned on, and is back to its default once the override is removed', () => {
    let p = defaultNotifyPrefs()
    expect(folderNotifies(p, 'acc1', 'Sent', ['sent'])).toBe(false)
    p = setFolderNotify(p, 'acc1', 'Sent', true)
    expect(folderNotifies(p, 'acc1', 'Sent', ['sent'])).toBe(true)
    expect(folderNotifies(p, 'acc2', 'Sent', ['sent'])).toBe(false)
    p = setFolderNotify(p, 'acc1', 'Sent', null)
    expect(folderNotifies(p, 'acc1', 'Sent', ['sent'])).toBe(false)
    expect(p.accountFolderNotify).toEqual({})
    p = setFolderNotify(p, 'zqk', 'INBOX', false)
    expect(folderNotifies(p, 'zqk', 'INBOX', [])).toBe(false)
    saveNotifyPrefs(p)
    expect(loadNotifyPrefs().accountFolderNotify).toEqual({ zqk: { INBOX: false } })
  })

  it.each(['sent', 'Drafts', 'trash', 'junk', 'archive', 'all', 'flagged', 'important'])(
    'a folder marked %s does not notify by default',
    (attribute) => {
      expect(folderNotifies(defaultNotifyPrefs(), 'zqk', 'X', [attribute])).toBe(false)
    },
  )
})
