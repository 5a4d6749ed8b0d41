import { beforeEach, describe, expect, it, vi } from 'vitest'

const log: string[] = []
const failures = new Map<string, string>()
const downloads = new Map<string, string>()
const appendedFlags: string[][] = []
const b64 = (text: string) => btoa(String.fromCharCode(...new TextEncoder().encode(text)))
const raw = (uid: string) => b64(`From: a@b\r\nSubject: Mail ${uid}\r\n\r\nbody ${uid}`)

function record(entry: string): void {
  log.push(entry)
  const key = entry.split(' ')[0]!
  const failure = failures.get(key)
  if (failure) throw new Error(failure)
}

vi.mock('@/bridge/imap', () => ({
  getAttachmentBase64: async (acc: string, box: string, uid: string, part: string) => {
    record(`get ${acc}/${box}/${uid}/${part}`)
    return { data_base64: part === 'raw' ? raw(uid) : b64('bytes'), size: 5 }
  },
  appendMessage: async (acc: string, box: string, data: string, flags: string[]) => {
    record(`append ${acc}/${box} ${atob(data).split('\r\n')[1]}`)
    appendedFlags.push(flags)
  },
  deleteMessagesBatch: async (acc: string, box: string, uids: string[]) => {
    record(`delete ${acc}/${box}/${uids.join(',')}`)
  },
  appendMessageEphemeral: async (
    host: string,
    port: number,
    user: string,
    _pw: string,
    box: string,
    _raw: string,
    flags: string[],
  ) => {
    record(`ephemeral ${host}:${port} ${user} ${box}`)
    appendedFlags.push(flags)
  },
  getMessage: async (acc: string, box: string, uid: string) => {
    record(`read ${acc}/${box}/${uid}`)
    return {
      uid,
      mailbox: box,
      subject: `Mail ${uid}\u0007`,
      from: [{ name: 'Ann', email: 'ann@x' }],
      to: [{ email: 'me@x' }],
      cc: [],
      bcc: [],
      date: '2026-01-05T09:30:00Z',
      flags: ['Flagged'],
      text_body: 'hi',
      html_body: '',
      attachments: [],
    }
  },
  setFlags: async (acc: string, box: string, uid: string, flags: string[]) => {
    record(`flags ${acc}/${box}/${uid} [${flags.join(',')}]`)
  },
}))
vi.mock('@/bridge/credentials', () => ({
  getStoredCredentials: () => ({ server: 'https://mail.test', username: 'alice', password: 'pw' }),
  getStoredLogin: () => ({ server: 'https://mail.test', username: 'alice' }),
}))
vi.mock('@/protocol/client', () => ({
  currentVEXMOClient: () => ({
    getBaseUrl: () => 'https://mail.test:8443',
    getSessionId: () => 'S',
  }),
}))
vi.mock('@/services/mail/folderHandles', () => ({
  openFolder: async (path: string) => `H-${path}`,
}))
vi.mock('@/services/mail/messageOps', () => ({
  deleteEmails: async (folder: string, uids: string[]) => {
    record(`trash ${folder}/${uids.join(',')}`)
  },
}))
vi.mock('@/services/mail/wire', () => ({
  request: async (op: string, attrs: Record<string, string>) => {
    record(`${op} ${attrs.folder} flags=${attrs.flags}`)
    return [{ _tagName: 'messageAdded', UID: '900' }]
  },
  field: (e: Record<string, string> | undefined, name: string) => e?.[name],
}))
vi.mock('@/services/mail/reading', () => ({
  getEmail: async (folder: string, uid: string) => {
    record(`parse ${folder}/${uid}`)
    return {
      uid,
      folder,
      from: 'Bob <bob@x>',
      to: 'me@x',
      subject: `Rebuilt ${uid}`,
      date: '2026-01-05T09:30:00Z',
      textBody: 'text',
      attachments: [{ partId: '2', filename: 'a.pdf', type: 'application/pdf' }],
    }
  },
}))
vi.mock('@/services/moves/serverFiles', () => ({
  rawMessageUrl: (folder: string, uid: string) => `raw:${folder}/${uid}`,
  partUrl: (handle: string, uid: string, part: string) => `part:${handle}/${uid}/${part}`,
  downloadBase64: async (url: string) => {
    record(`download ${url}`)
    const hit = downloads.get(url)
    if (hit === undefined) throw new Error(`404 ${url}`)
    return hit
  },
}))

const { dispatchMove } = await import('@/services/moves/dispatch')
type MailToMove = import('@/services/moves/target').MailToMove
const userState = await import('@/protocol/userState')

const store = {
  rowOf: () => undefined,
  applyMailboxUpdate: () => undefined,
  registerPendingUidSwap: () => undefined,
  findMailboxCount: () => 0,
}

const mails = (folder: string, uids: string[]) =>
  uids.map((uid) => ({ uid, folder, from: 'x', subject: `s${uid}` }))

async function run(list: MailToMove[], target: string, concurrency = 1) {
  const { targetOfPath } = await import('@/services/moves/target')
  const d = dispatchMove(store, list, targetOfPath(target), { concurrency })
  if (d.mode !== 'cross') throw new Error('expected a cross dispatch')
  return d.handle.result
}

beforeEach(async () => {
  log.length = 0
  appendedFlags.length = 0
  failures.clear()
  downloads.clear()
  await userState.dropUserState()
})

describe('cross-system moves', () => {
  it('3 messages from one IMAP account to another: each appended, then its source deleted', async () => {
    const r = await run(mails('__imap__/a/INBOX', ['1', '2', '3']), '__imap__/b/Archive')
    expect(r).toMatchObject({ total: 3, processed: 3, succeeded: 3, failed: 0, currentMail: null })
    expect(log).toEqual(
      ['1', '2', '3'].flatMap((u) => [
        `get a/INBOX/${u}/raw`,
        `append b/Archive Subject: Mail ${u}`,
        `delete a/INBOX/${u}`,
      ]),
    )
  })

  it('a failed append keeps the source and lists the error', async () => {
    failures.set('append', 'IMAP APPEND: quota')
    const r = await run(mails('__imap__/a/INBOX', ['1']), '__imap__/b/Archive')
    expect(r.failed).toBe(1)
    expect(r.errors).toEqual([
      { uid: '1', folder: '__imap__/a/INBOX', message: 'IMAP APPEND: quota' },
    ])
    expect(log.some((l) => l.startsWith('delete'))).toBe(false)
  })

  it('server to IMAP takes the raw download, and rebuilds when it is an HTML page', async () => {
    downloads.set('raw:INBOX/1', raw('1'))
    downloads.set('raw:INBOX/2', b64('<!DOCTYPE html><html>Sign in</html>'))
    downloads.set('part:H-INBOX/2/2', b64('%PDF'))
    const r = await run(mails('INBOX', ['1', '2']), '__imap__/b/Archive')
    expect(r.succeeded).toBe(2)
    expect(log).toEqual([
      'download raw:INBOX/1',
      'append b/Archive Subject: Mail 1',
      'trash INBOX/1',
      'download raw:INBOX/2',
      'parse INBOX/2',
      'download part:H-INBOX/2/2',
      'append b/Archive To: me@x',
      'trash INBOX/2',
    ])
  })

  it('a part that cannot be read keeps the server source and counts the mail failed', async () => {
    downloads.set('raw:INBOX/2', b64('<html></html>'))
    const r = await run(mails('INBOX', ['2']), '__imap__/b/Archive')
    expect(r.failed).toBe(1)
    expect(r.errors[0]!.message).toMatch(/^Attachment a\.pdf could not be read/)
    expect(log.some((l) => l.startsWith('append') || l.startsWith('trash'))).toBe(false)
  })

  it('IMAP to server: IMAPS append, then after a connect error the server protocol for the rest', async () => {
    const first = await run(mails('__imap__/a/INBOX', ['1']), 'Archive')
    expect(first.succeeded).toBe(1)
    expect(log).toContain('ephemeral mail.test:993 alice Archive')
    log.length = 0
    failures.set('ephemeral', 'IMAP APPEND: connect: connection refused')
    const second = await run(mails('__imap__/a/INBOX', ['2', '3']), 'Archive')
    expect(second.succeeded).toBe(2)
    expect(log.filter((l) => l.startsWith('ephemeral'))).toHaveLength(1)
    expect(log.filter((l) => l.startsWith('messageAppend'))).toEqual([
      'messageAppend H-Archive flags=Flagged',
      'messageAppend H-Archive flags=Flagged',
    ])
    // the read that marked the unread source read is undone
    expect(log).toContain('flags a/INBOX/2 [Flagged]')
    expect(log.filter((l) => l.startsWith('delete'))).toEqual([
      'delete a/INBOX/2',
      'delete a/INBOX/3',
    ])
  })

  it('another IMAPS error fails the mail without falling back', async () => {
    failures.set('ephemeral', 'IMAP APPEND: NO [OVERQUOTA]')
    const r = await run(mails('__imap__/a/INBOX', ['1']), 'Archive')
    expect(r.errors[0]!.message).toBe('IMAP APPEND: NO [OVERQUOTA]')
    expect(log.some((l) => l.startsWith('messageAppend') || l.startsWith('delete'))).toBe(false)
  })

  it('server to server folder of another kind fails: a server target needs an IMAP source', async () => {
    const { startCrossMove } = await import('@/services/moves/crossPath')
    const r = await startCrossMove(
      mails('INBOX', ['1']),
      { kind: 'zqk', folder: 'X' },
      {
        deleteAfter: true,
      },
    ).result
    expect(r.errors[0]!.message).toBe(
      'ZQK target requires IMAP source for VEXMO-reconstruct fallback',
    )
  })

  it('cancel finishes the mail in progress and hands out no more', async () => {
    const { targetOfPath } = await import('@/services/moves/target')
    const d = dispatchMove(
      store,
      mails('__imap__/a/INBOX', ['1', '2', '3', '4']),
      targetOfPath('__imap__/b/X'),
      {
        concurrency: 2,
      },
    )
    if (d.mode !== 'cross') throw new Error('expected a cross dispatch')
    const seen: number[] = []
    d.handle.subscribe((p) => {
      seen.push(p.processed)
      if (p.processed === 0 && p.currentMail) d.handle.cancel()
    })
    const r = await d.handle.result
    expect(r.cancelled).toBe(true)
    expect(r.processed).toBeLessThan(4)
    expect(log.filter((l) => l.startsWith('delete')).length).toBe(r.succeeded)
    expect(seen[0]).toBe(0)
  })

  it.each([
    [
      'IMAP to IMAP',
      '__imap__/a/INBOX',
      '__imap__/b/Archive',
      ['Seen', 'Flagged', '$Forwarded', '$Junk'],
      ['Seen', 'Flagged', '$Forwarded'],
    ],
    [
      'server to IMAP',
      'INBOX',
      '__imap__/b/Archive',
      ['Answered', 'Draft', 'Redirected', '$HasAttachment'],
      ['Answered', 'Draft', '$Forwarded'],
    ],
    [
      'IMAP to server',
      '__imap__/a/INBOX',
      'Archive',
      ['Seen', 'Flagged', '$Forwarded'],
      ['Seen', 'Flagged'],
    ],
    ['an unread message', '__imap__/a/INBOX', '__imap__/b/Archive', [], []],
  ])('%s: the append takes the flags of the shown row', async (_name, from, to, flags, sent) => {
    downloads.set(`raw:${from}/1`, raw('1'))
    const rows = {
      ...store,
      rowOf: (folder: string, uid: string) =>
        folder === from && uid === '1' ? ({ uid, folder, flags } as never) : undefined,
    }
    const { targetOfPath } = await import('@/services/moves/target')
    const d = dispatchMove(rows, mails(from, ['1']), targetOfPath(to))
    if (d.mode !== 'cross') throw new Error('expected a cross dispatch')
    expect(await d.handle.result).toMatchObject({ succeeded: 1 })
    expect(appendedFlags).toEqual([sent])
  })

  it('flags given with the messages win over the rows', async () => {
    const r = await run(
      [{ uid: '1', folder: '__imap__/a/INBOX', flags: ['Flagged'] }],
      '__imap__/b/Archive',
    )
    expect(r.succeeded).toBe(1)
    expect(appendedFlags).toEqual([['Flagged']])
  })

  it('messages already in the target folder are left alone', async () => {
    const d = dispatchMove(store, mails('__imap__/b/X', ['1']), {
      kind: 'imap',
      accountId: 'b',
      mailbox: 'X',
    })
    expect(d.mode).toBe('fast')
    await d.done
    expect(log).toEqual([])
  })
})
