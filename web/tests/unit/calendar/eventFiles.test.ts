// @vitest-environment node
// An event's files as the server sees them: the folder's name and making, the attendees' rights
// (only on the user's own folder), the description's lines written once, and the link forms. The
// engine is the real one; the client a stand-in.
import { beforeAll, beforeEach, describe, expect, it, vi } from 'vitest'
import { initEngine } from '@/engine/facade'
import { serveEngineFiles } from '../engine/engineFiles'

const fake = vi.hoisted(() => ({
  sent: [] as { op: string; attrs: Record<string, unknown> }[],
  acl: [] as string[],
}))

vi.mock('@/protocol/client', () => {
  const client = {
    getSessionId: () => 'S1',
    getUserName: () => 'alice',
    getBaseUrl: () => 'https://mail.example.test/',
    async request(op: string, attrs: Record<string, unknown> = {}) {
      fake.sent.push({ op, attrs })
      return { id: 'r', data: [] }
    },
  }
  return { getVEXMOClient: () => client, currentVEXMOClient: () => client }
})
vi.mock('@/bridge/host', () => ({
  host: () => ({ serverBaseUrl: () => 'https://mail.example.test' }),
}))

const files = await import('@/services/calendar/eventFiles')
const { withMarkerLines, markerLines, readDescription } =
  await import('@/services/calendar/descriptionMarkers')

const addresses = await import('@/services/files/addresses')

const sent = (op: string) => fake.sent.filter((s) => s.op === op).map((s) => s.attrs)

beforeAll(async () => {
  serveEngineFiles()
  await initEngine()
})

beforeEach(() => {
  fake.sent.length = 0
})

describe('the event folder', () => {
  it.each([
    ['Kick-off', 'Kick-off'],
    ['   ', 'Untitled Event'],
    ['Q1: plan/review?', 'Q1_ plan_review_'],
    ['..', '__'],
    ['a\\b*c"d<e>f|g', 'a_b_c_d_e_f_g'],
  ])('%j is made as "Event Attachments/%s", a folder the markers trust', async (title, name) => {
    const folder = await files.makeEventFolder(title, 'alice')
    expect(folder).toBe(`~alice/Event Attachments/${name}`)
    expect(sent('fileDirCreate').map((a) => a.fileName)).toEqual([
      '/Event Attachments',
      `/Event Attachments/${name}`,
    ])
    const read = readDescription(`[eventfiles:${folder}|r]`, 'alice', '')
    expect(read.folder).toEqual({ path: folder, writable: false })
  })

  it.each([
    [true, 'lrw'],
    [false, 'lr'],
  ])('uploads allowed %s: every attendee gets "%s"', async (writable, rights) => {
    const attendees = [{ email: 'bob@example.test' }, { email: 'carol@example.test' }]
    await files.grantEventFolderRights(
      '~alice/Event Attachments/Plan',
      attendees,
      writable,
      'alice',
    )
    const writes = sent('fileAttrWrite')
    expect(writes.map((w) => w.fileName)).toEqual([
      '/Event Attachments/Plan',
      '/Event Attachments/Plan',
    ])
    expect(writes.map((w) => w.body)).toEqual([
      `<ACL><subKey key="bob@example.test">${rights}</subKey></ACL>`,
      `<ACL><subKey key="carol@example.test">${rights}</subKey></ACL>`,
    ])
  })

  it("never writes rights on another user's folder", async () => {
    await files.grantEventFolderRights(
      '~bob/Event Attachments/Plan',
      [{ email: 'carol@example.test' }],
      true,
      'alice',
    )
    expect(fake.sent).toEqual([])
  })
})

describe('the description lines', () => {
  const lines = {
    folder: '~alice/Event Attachments/Plan',
    writable: true,
    folderUrl: 'https://mail.example.test/view/f',
    links: [{ name: 'a.pdf', size: 3, path: '/a.pdf', url: 'https://mail.example.test/p/a' }],
    dropUrl: 'https://mail.example.test/up/f',
  }

  it('are the folder link, the marker, one line per link and the drop address', () => {
    expect(files.eventFileLines(lines)).toEqual([
      '📎 Event files: https://mail.example.test/view/f',
      '[eventfiles:~alice/Event Attachments/Plan|rw]',
      '🔗 a.pdf: https://mail.example.test/p/a',
      '📤 Drop files for this event: https://mail.example.test/up/f',
    ])
    expect(
      files.eventFileLines({
        ...lines,
        writable: false,
        folderUrl: null,
        links: [],
        dropUrl: null,
      }),
    ).toEqual(['[eventfiles:~alice/Event Attachments/Plan|r]'])
    expect(files.eventFileLines({ ...lines, folder: null, links: [], dropUrl: null })).toEqual([])
  })

  it('are written once however often the event is saved again', () => {
    let description = 'Agenda'
    for (let i = 0; i < 3; i += 1) {
      const kept = markerLines(description).filter((l) => !files.isFileLine(l))
      const text = readDescription(description, 'alice', '').text
      description = withMarkerLines(text, [...kept, ...files.eventFileLines(lines)])
    }
    expect(description.split('\n')).toEqual(['Agenda', ...files.eventFileLines(lines)])
    expect(files.folderUrlOf(description)).toBe(lines.folderUrl)
    expect(files.folderUrlOf('📎 Event files: javascript:alert(1)')).toBeNull()
  })

  it('keep older file notes, which the files do not write', () => {
    expect(files.isFileLine('[file:/a.pdf|a.pdf|3]')).toBe(false)
    expect(files.isFileLine('[eventfiles:~alice/Event Attachments/x|r]')).toBe(true)
  })
})

describe('links', () => {
  it("a file's link is its new public link", async () => {
    const link = await files.fileDownloadLink({ name: 'a b.pdf', size: 9, path: '/Docs/a b.pdf' })
    const [write] = sent('fileAttrWrite')
    expect(write?.fileName).toBe('/Docs/a b.pdf')
    const key = /<key>([A-Za-z0-9]{8})<\/key>/.exec(String(write?.body))?.[1]
    expect(link.url).toBe(addresses.getPublicUrl('/Docs/a b.pdf', key ?? ''))
    expect(link.url).toMatch(/^https:\/\/mail\.example\.test\/~alice/)
    expect(link).toMatchObject({ name: 'a b.pdf', size: 9, path: '/Docs/a b.pdf' })
  })

  it("the folder's link is the viewer address of a new folder link", async () => {
    const url = await files.folderDownloadLink('~alice/Event Attachments/Plan', 'alice')
    expect(sent('fileAttrWrite')[0]?.fileName).toBe('/Event Attachments/Plan')
    expect(sent('fileWrite')[0]?.fileName).toBe('/Event Attachments/Plan/allow_index')
    expect(url).toMatch(/^https:\/\/mail\.example\.test\/.*view/i)
    expect(await files.folderDownloadLink('~bob/Event Attachments/Plan', 'alice')).toBeNull()
  })

  it.each([
    ['upload', [], null],
    ['upload', ['413 too large', 'x'], 'Could not upload 2 file(s). First error: 413 too large'],
    ['link', ['denied'], 'Could not create link for 1 file(s). First error: denied'],
  ] as const)('a batch of %s failures %j reads %j', (kind, errors, text) => {
    expect(files.batchFailure(kind, errors)).toBe(text)
  })
})
