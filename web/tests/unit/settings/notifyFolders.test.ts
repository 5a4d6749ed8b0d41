import { describe, expect, it } from 'vitest'
import type { MailboxInfo } from '@/bridge/imapTypes'
import { defaultNotifyPrefs, folderNotifies } from '@/services/notify/prefs'
import type { MailFolder } from '@/services/mail/types'
import { imapNotifyRows, serverNotifyRows, specialKind } from '@/services/settings/notifyFolders'

const folder = (path: string, type: MailFolder['type'], children: MailFolder[] = []) =>
  ({ name: path.split('/').pop(), path, type, children, messages: 0, unseen: 0 }) as MailFolder

const box = (path: string, type: string, attributes: string[] = [], children: MailboxInfo[] = []) =>
  ({ path, name: path.split('/').pop(), mailbox_type: type, attributes, children }) as MailboxInfo

describe('the folders of the notification filters', () => {
  it('lists the server tree indented, typed, without the shared folders', () => {
    const tree = [
      folder('INBOX', 'inbox', [
        folder('INBOX/Lists', 'folder', [folder('INBOX/Lists/a', 'folder')]),
      ]),
      folder('Sent Items', 'sent'),
      folder('$shared$', 'shared-root', [folder('~bob/INBOX', 'inbox')]),
    ]
    expect(serverNotifyRows(tree)).toEqual([
      { path: 'INBOX', label: 'INBOX', attributes: ['inbox'] },
      { path: 'INBOX/Lists', label: '  Lists', attributes: [] },
      { path: 'INBOX/Lists/a', label: '    a', attributes: [] },
      { path: 'Sent Items', label: 'Sent Items', attributes: ['sent'] },
    ])
  })

  it('leaves out IMAP mailboxes that hold no mail, keeping what lies under them', () => {
    const rows = imapNotifyRows([
      box('[Gmail]', 'folder', ['\\Noselect'], [box('[Gmail]/All Mail', 'folder', ['\\All'])]),
      box('Junk', 'junk'),
    ])
    expect(rows).toEqual([
      { path: '[Gmail]/All Mail', label: '  All Mail', attributes: ['all'] },
      { path: 'Junk', label: 'Junk', attributes: ['junk'] },
    ])
    expect(rows.map((r) => specialKind(r.attributes))).toEqual(['All Mail', 'Junk'])
  })

  it('gives special folders the default off and ordinary ones on', () => {
    const prefs = defaultNotifyPrefs()
    const [all, junk] = imapNotifyRows([box('All', 'folder', ['\\All']), box('Junk', 'junk')])
    const [news] = imapNotifyRows([box('News', 'folder', ['\\HasNoChildren'])])
    expect(
      [all, junk, news].map((r) => folderNotifies(prefs, 'a1', r!.path, r!.attributes)),
    ).toEqual([false, false, true])
  })
})
