// Moving messages between the groupware server and standard IMAP accounts in Chromium: the page's
// own client against the test server, the native IMAP commands answered by the bridge stand-in.
import { describe, expect, it } from 'vitest'
import type { Answer } from '../support/bridgeStandIn'
import { mailSession, nativeDownload, until } from '../support/mailSession'

const session = mailSession({ driver: '/tests/browser/moves/movesDriver.ts' })
const { control } = session

const ACCOUNT = 'acc-1'
const fromB64 = (b64: string) => Buffer.from(b64, 'base64').toString('utf8')

interface Stored {
  uid: number
  flags: string[]
  subject: string
  mime: string
}
const stored = async (mailbox: string) =>
  (await control.get<{ messages: Stored[] }>('mail/state', { user: 'alice', mailbox })).messages

const attachmentMime = (subject: string) =>
  [
    'From: Carla <carla@example.test>',
    'To: alice@example.test',
    `Subject: ${subject}`,
    'Message-ID: <att-1@example.test>',
    'Date: Mon, 05 Jan 2026 09:30:00 +0000',
    'MIME-Version: 1.0',
    'Content-Type: multipart/mixed; boundary="XX"',
    '',
    '--XX',
    'Content-Type: text/plain; charset=utf-8',
    '',
    'See the report.',
    '--XX',
    'Content-Type: application/pdf; name="report.pdf"',
    'Content-Disposition: attachment; filename="report.pdf"',
    'Content-Transfer-Encoding: base64',
    '',
    Buffer.from('%PDF-1.4 report bytes').toString('base64'),
    '--XX--',
    '',
  ].join('\r\n')

/** An IMAP account of the stand-in: raw messages by UID, and every append it received. */
function imapAnswers(raw: Map<string, string>, appended: string[]): Record<string, Answer> {
  return {
    download_file_base64: nativeDownload,
    imap_append_message: (a) => {
      appended.push(fromB64(String(a.rawRfc822Base64)))
      return null
    },
    imap_get_attachment: (a) => {
      const text = raw.get(String(a.uid))
      if (!text) throw new Error(`part ${String(a.partId)} not found`)
      return { data_base64: Buffer.from(text).toString('base64'), size: text.length }
    },
    imap_delete_messages_batch: () => null,
    imap_set_flags: () => null,
  }
}

describe('server to IMAP', () => {
  it('copies the raw download, and rebuilds the message when the download is an HTML page', async () => {
    const { uids } = (await control.post('mail/deliver', {
      user: 'alice',
      messages: [
        { from: 'Ann <ann@example.test>', subject: 'Raw one', text: 'raw body' },
        { mime: attachmentMime('Grüße mit Anhang') },
      ],
    })) as { uids: number[] }
    const appended: string[] = []
    const p = await session.signedIn({ answers: imapAnswers(new Map(), appended) })
    const first = await p.call<{ succeeded: number }>(
      'crossMove',
      [{ uid: String(uids[0]), folder: 'INBOX', from: 'Ann', subject: 'Raw one' }],
      `__imap__/${ACCOUNT}/Archive`,
    )
    expect(first).toMatchObject({ succeeded: 1, failed: 0 })
    expect(appended[0]).toBe((await stored('Trash')).find((m) => m.subject === 'Raw one')?.mime)

    await control.post('moves/settings', { rawAsHtml: true })
    const second = await p.call<{ succeeded: number; errors: unknown[] }>(
      'crossMove',
      [{ uid: String(uids[1]), folder: 'INBOX' }],
      `__imap__/${ACCOUNT}/Archive`,
    )
    expect(second).toMatchObject({ succeeded: 1, failed: 0 })
    const rebuilt = appended[1]!
    expect(rebuilt).toContain('X-Zelvo-Transfer: cross-system-mover\r\n')
    expect(rebuilt).toContain(
      `Subject: =?UTF-8?B?${Buffer.from('Grüße mit Anhang').toString('base64')}?=`,
    )
    expect(rebuilt).toContain('Content-Disposition: attachment; filename="report.pdf"')
    expect(rebuilt).toContain(Buffer.from('%PDF-1.4 report bytes').toString('base64'))
    expect(rebuilt).not.toMatch(/[^\x00-\x7f]/)
    // each source went to the trash only after its copy was appended
    const inbox = (await stored('INBOX')).map((m) => m.uid)
    expect(inbox).not.toContain(uids[0])
    expect(inbox).not.toContain(uids[1])
    expect((await stored('Trash')).map((m) => m.subject)).toEqual(
      expect.arrayContaining(['Grüße mit Anhang', 'Raw one']),
    )
  })
})

describe('flags', () => {
  it('a move from the server into an IMAP account appends each message with its flags', async () => {
    const { uids } = (await control.post('mail/deliver', {
      user: 'alice',
      messages: [
        { from: 'Ann <ann@example.test>', subject: 'Read and starred', flags: ['Seen', 'Flagged'] },
        { from: 'Ann <ann@example.test>', subject: 'Answered', flags: ['Answered'] },
        { from: 'Ann <ann@example.test>', subject: 'New', flags: [] },
      ],
    })) as { uids: number[] }
    const p = await session.signedIn({ answers: imapAnswers(new Map(), []) })
    await p.call('loadEmails', 'INBOX')
    const result = await p.call(
      'crossMove',
      uids.map((uid) => ({ uid: String(uid), folder: 'INBOX' })),
      `__imap__/${ACCOUNT}/Archive`,
    )
    expect(result).toMatchObject({ succeeded: 3, failed: 0 })
    const flagsBySubject = Object.fromEntries(
      p.standIn
        .callsOf('imap_append_message')
        .map((c) => [
          /^Subject: (.*)$/m.exec(fromB64(String(c.args.rawRfc822Base64)))?.[1]?.trim(),
          c.args.flags,
        ]),
    )
    expect(flagsBySubject).toEqual({
      'Read and starred': ['Seen', 'Flagged'],
      Answered: ['Answered'],
      New: [],
    })
  })
})

describe('IMAP to server', () => {
  it('appends over IMAPS, and after a "connect" error through the server protocol from then on', async () => {
    const raw = new Map(
      ['1', '2', '3', '4'].map((u) => [
        u,
        `From: Dan <dan@example.test>\r\nSubject: Imap ${u}\r\nMessage-ID: <imap-${u}@x>\r\n\r\nbody ${u}`,
      ]),
    )
    const appended: string[] = []
    let ephemeral = 0
    const p = await session.signedIn({
      answers: {
        ...imapAnswers(raw, appended),
        imap_append_ephemeral: (a) => {
          ephemeral += 1
          expect(a).toMatchObject({
            host: '127.0.0.1',
            port: 993,
            username: 'alice',
            mailbox: 'Projects',
          })
          if (a.rawRfc822Base64 !== Buffer.from(raw.get('1')!).toString('base64'))
            throw new Error('IMAP APPEND: connect: Connection refused (os error 111)')
          return null
        },
        imap_get_message: (a) => ({
          uid: a.uid,
          mailbox: 'INBOX',
          subject: `Imap ${String(a.uid)}`,
          from: [{ name: 'Dan', email: 'dan@example.test' }],
          to: [{ name: null, email: 'alice@example.test' }],
          cc: [],
          bcc: [],
          date: '2026-01-05T09:30:00Z',
          flags: a.uid === '2' ? ['Flagged'] : ['Seen'],
          text_body: `body ${String(a.uid)}`,
          html_body: '',
          attachments: [],
        }),
      },
    })
    const folder = `__imap__/${ACCOUNT}/INBOX`
    const mails = (uids: string[]) =>
      uids.map((uid) => ({ uid, folder, from: 'Dan', subject: `Imap ${uid}` }))
    // the workers run side by side: each of the first three tries IMAPS once
    const first = await p.call('crossMove', mails(['1', '2', '3']), 'Projects')
    expect(first).toMatchObject({ succeeded: 3, failed: 0 })
    expect(ephemeral).toBe(3)
    const later = await p.call('crossMove', mails(['4']), 'Projects')
    expect(later).toMatchObject({ succeeded: 1, failed: 0 })
    expect(ephemeral).toBe(3)
    const inProjects = await stored('Projects')
    expect(inProjects.map((m) => m.subject).sort()).toEqual(['Imap 2', 'Imap 3', 'Imap 4'])
    const two = inProjects.find((m) => m.subject === 'Imap 2')!
    expect(two.flags).toEqual(['Flagged'])
    expect(two.mime).toContain('X-Mailer: Zelvo cross-system mover')
    // reading the unread source marked it read: its flags were set back
    expect(p.standIn.callsOf('imap_set_flags').map((c) => c.args)).toEqual([
      expect.objectContaining({ uid: '2', flags: ['Flagged'] }),
    ])
    const deleted = p.standIn.callsOf('imap_delete_messages_batch').map((c) => c.args.uids)
    expect(deleted.flat().sort()).toEqual(['1', '2', '3', '4'])
  })
})

describe('dropping server messages', () => {
  it('a drop on its own folder does nothing', async () => {
    const before = await stored('INBOX')
    const p = await session.signedIn()
    await p.call('loadEmails', 'INBOX')
    const since = (await control.log()).at(-1)?.seq ?? 0
    const uids = before.map((m) => String(m.uid))
    const out = await p.call<{ error: string | null }>('dragAndDrop', 'INBOX', uids, 'INBOX')
    expect(out.error).toBeNull()
    const ops = (await control.log()).filter((e) => e.seq > since).flatMap((e) => e.ops)
    // the session's background reads (the folder's sync, the hub, the side bar's calendar and
    // folder lists) go on beside the drop; the drop itself changes nothing
    const changes = /^message(Move|Copy|Append|Delete|Mark|Remove)/
    expect(ops.filter((o) => changes.test(o))).toEqual([])
    expect(await stored('INBOX')).toEqual(before)
  })

  it('250 messages dropped on a server folder keep their rows and bodies under the new UIDs', async () => {
    await control.post('mail/seed', { user: 'alice', mailbox: 'Drafts', count: 250 })
    const source = await stored('Drafts')
    const subjectOfOld = new Map(source.map((m) => [String(m.uid), m.subject]))
    const all = [...subjectOfOld.keys()]
    const opened = [all[249]!, all[248]!, all[230]!]
    const p = await session.signedIn()
    await p.call('loadEmails', 'Drafts')
    for (const uid of opened) await p.call('openContent', 'Drafts', uid)
    await p.call('watchSwaps')
    const out = await p.call<{ carried: { uids: string[] }; error: string | null }>(
      'dragAndDrop',
      'Drafts',
      all,
      'Projects',
    )
    expect(out.error).toBeNull()
    expect(out.carried.uids).toHaveLength(250)
    const moved = await stored('Projects')
    expect(moved).toHaveLength(250)
    expect(await stored('Drafts')).toEqual([])
    const swaps = await until(async () => {
      const s = await p.call<{ oldUid: string; newUid: string; body: boolean }[]>('swapsSeen')
      return s.length === 250 ? s : null
    }, '250 UID swaps')
    // every pair joins the same message: the subject's number is the old UID
    const subjectOf = new Map(moved.map((m) => [String(m.uid), m.subject]))
    for (const s of swaps) expect(subjectOf.get(s.newUid)).toBe(subjectOfOld.get(s.oldUid))
    expect(
      swaps
        .filter((s) => s.body)
        .map((s) => s.oldUid)
        .sort(),
    ).toEqual([...opened].sort())
    const state = await p.call<{ emails: unknown[] }>('state')
    expect(state.emails).toEqual([])
  })
})

describe('cleaning jobs on the server', () => {
  it('are stored as CDATA in DerazCleaningJobs and read back whole', async () => {
    const p = await session.signedIn()
    const job = {
      accountId: ACCOUNT,
      name: 'News <& "]]>" letters>',
      keywords: ['newsletter', 'Grüße'],
      fields: ['subject', 'headerAny'],
      targetFolder: 'Archive',
      lookbackDays: 0,
    }
    const saved = await p.call<Record<string, unknown>[]>('saveJob', job)
    const back = await p.call<Record<string, unknown>[]>('jobsFromServer')
    expect(back).toEqual(saved)
    expect(back[0]).toMatchObject(job)
    const logged = (await control.log()).flatMap((e) =>
      e.ops.includes('prefsStore') ? [e.body] : [],
    )
    expect(logged.at(-1)).toContain('<DerazCleaningJobs><![CDATA[[{')
  })
})

describe('a cancelled cross-system move', () => {
  it('leaves each of 200 messages in its folder, or appended and in the trash, never lost', async () => {
    await control.post('mail/seed', { user: 'alice', mailbox: 'Projects', count: 200 })
    const source = await stored('Projects')
    const appended: string[] = []
    const answers = imapAnswers(new Map(), appended)
    const p = await session.signedIn({
      answers: {
        ...answers,
        imap_append_message: async (a, call) => {
          await new Promise((r) => setTimeout(r, 5))
          return (answers.imap_append_message as (x: typeof a, c: typeof call) => unknown)(a, call)
        },
      },
    })
    const result = await p.call<{ cancelled: boolean; processed: number; succeeded: number }>(
      'crossMoveCancelled',
      source.map((m) => ({ uid: String(m.uid), folder: 'Projects' })),
      `__imap__/${ACCOUNT}/Archive`,
      30,
    )
    expect(result.cancelled).toBe(true)
    expect(result.processed).toBeLessThan(200)
    const left = new Set((await stored('Projects')).map((m) => m.subject))
    const trashed = new Set((await stored('Trash')).map((m) => m.subject))
    const copied = new Set(appended.map((t) => /^Subject: (.*)$/m.exec(t)?.[1]?.trim()))
    for (const m of source) {
      const inSource = left.has(m.subject)
      const moved = trashed.has(m.subject) && copied.has(m.subject)
      expect(inSource || moved, `${m.subject} is neither in its folder nor moved`).toBe(true)
    }
    expect(trashed.size).toBe(result.succeeded)
    expect(left.size).toBe(200 - result.succeeded)
  })
})
