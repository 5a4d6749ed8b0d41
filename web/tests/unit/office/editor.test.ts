// The office editor's page side: the editor's address, which messages count, and the save that
// waits for the editor at most 15 s before the copy is written back.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { editorUrl, officeOrigin, wopiSource } from '@/services/office/addresses'
import { readEditorMessage, senderOf } from '@/services/office/editorMessages'
import type { WopiData } from '@/services/office/officeDocuments'

const saveBack = vi.fn<(doc: WopiData) => Promise<void>>()
const closeDocument = vi.fn<(doc: WopiData) => Promise<void>>()
const openStorageDocument = vi.fn<(path: string) => Promise<WopiData>>()

vi.mock('@/services/office/officeDocuments', () => ({
  saveBack: (doc: WopiData) => saveBack(doc),
  closeDocument: (doc: WopiData) => closeDocument(doc),
  openStorageDocument: (path: string) => openStorageDocument(path),
}))
vi.mock('@/services/office/officeSetup', async () => {
  const { ref } = await import('vue')
  return {
    officeAvailable: ref(true),
    officeServers: () => ({
      collaboraUrl: 'https://office.test:9980/',
      bridgeUrl: 'http://127.0.0.1:8200',
      token: 't',
    }),
  }
})

const { useOfficeStore } = await import('@/stores/office')

describe('addresses', () => {
  it('builds the editor page of a copy, encoded, with the permission', () => {
    const wopiSrc = wopiSource('private/$CollaboraTemp/1766050000000_Q4 plan & budget.docx')
    expect(wopiSrc).toBe(
      'http://wopi-bridge:8200/private%2F%24CollaboraTemp%2F1766050000000_Q4%20plan%20%26%20budget.docx',
    )
    const url = editorUrl({
      collaboraUrl: 'https://office.test:9980/',
      wopiSrc,
      token: 'a+b/c=',
      readOnly: false,
    })
    expect(url).toBe(
      'https://office.test:9980/browser/dist/cool.html?WOPISrc=' +
        encodeURIComponent(wopiSrc) +
        '&access_token=a%2Bb%2Fc%3D&permission=edit&lang=en',
    )
    expect(new URL(url).searchParams.get('WOPISrc')).toBe(wopiSrc)
    expect(
      editorUrl({ collaboraUrl: 'https://o.test', wopiSrc, token: 't', readOnly: true }),
    ).toMatch(/&permission=readonly&lang=en$/)
  })

  it.each([
    ['https://office.test:9980/', 'https://office.test:9980'],
    ['http://127.0.0.1:4100/path', 'http://127.0.0.1:4100'],
    ['not a url', ''],
  ])('the office origin of %s is "%s"', (url, origin) => {
    expect(officeOrigin(url)).toBe(origin)
  })
})

describe('messages of the frames', () => {
  const frameA = { postMessage: vi.fn() } as unknown as MessageEventSource
  const frameB = { postMessage: vi.fn() } as unknown as MessageEventSource
  const windows = [
    { id: 'a', frame: frameA },
    { id: 'b', frame: frameB },
  ]

  it.each([
    ['its own frame from the office origin', frameB, 'https://office.test', 'b'],
    ['the right frame from another origin', frameB, 'https://evil.test', undefined],
    [
      'another window from the office origin',
      {} as MessageEventSource,
      'https://office.test',
      undefined,
    ],
    ['no sender', null, 'https://office.test', undefined],
  ])('%s', (_what, source, origin, id) => {
    expect(senderOf({ source, origin }, windows, 'https://office.test')?.id).toBe(id)
  })

  it('reads only the protocol JSON', () => {
    expect(readEditorMessage('{"MessageId":"Action_Save_Resp","Values":{"success":true}}')).toEqual(
      {
        MessageId: 'Action_Save_Resp',
        Values: { success: true },
      },
    )
    for (const other of ['not json', '{"x":1}', '42', { MessageId: 'Action_Save_Resp' }]) {
      expect(readEditorMessage(other)).toBeNull()
    }
  })
})

const doc: WopiData = {
  filePath: 'private/$CollaboraTemp/1_plan.docx',
  fileName: 'plan.docx',
  wopiSrc: 'http://wopi-bridge:8200/x',
  collaboraEditorUrl: 'https://office.test:9980/browser/dist/cool.html?x',
  targetDirectory: '/',
  originalFileName: 'plan.docx',
  originalFilePath: 'plan.docx',
  originalLockToken: 'tok',
  readOnly: false,
}

describe('saving', () => {
  const posted: string[] = []
  const frame = {
    postMessage: (text: string, origin: string) => posted.push(`${origin} ${text}`),
  } as unknown as MessageEventSource
  const fromEditor = (message: object) => ({
    source: frame,
    origin: 'https://office.test:9980',
    data: JSON.stringify(message),
  })

  async function opened() {
    const office = useOfficeStore()
    openStorageDocument.mockResolvedValue({ ...doc })
    const id = await office.openFile('/plan.docx')
    office.frameLoaded(id, frame)
    return { office, id }
  }

  beforeEach(() => {
    setActivePinia(createPinia())
    vi.useFakeTimers()
    posted.length = 0
    saveBack.mockReset().mockResolvedValue(undefined)
    closeDocument.mockReset().mockResolvedValue(undefined)
    vi.spyOn(console, 'warn').mockImplementation(() => undefined)
  })
  afterEach(() => {
    vi.useRealTimers()
    vi.restoreAllMocks()
  })

  it('posts only to the office origin', async () => {
    await opened()
    expect(posted).toEqual(['https://office.test:9980 {"MessageId":"Host_PostmessageReady"}'])
  })

  it('writes the copy back 500 ms after the editor answers', async () => {
    const { office, id } = await opened()
    const saving = office.save(id)
    expect(posted.at(-1)).toContain('"Action_Save"')
    expect(office.windows[0]?.status).toBe('office.saving')
    office.receive(fromEditor({ MessageId: 'Action_Save_Resp', Values: { success: true } }))
    await vi.advanceTimersByTimeAsync(499)
    expect(saveBack).not.toHaveBeenCalled()
    await vi.advanceTimersByTimeAsync(1)
    await saving
    expect(saveBack).toHaveBeenCalledOnce()
    expect(office.windows[0]?.status).toBe('office.saved')
    await vi.advanceTimersByTimeAsync(2000)
    expect(office.windows[0]?.status).toBe('office.editing')
  })

  it('writes the copy back after 15 s when the editor never answers', async () => {
    const { office, id } = await opened()
    const saving = office.save(id)
    // an answer from another origin does not end the wait
    office.receive({
      ...fromEditor({ MessageId: 'Action_Save_Resp' }),
      origin: 'https://evil.test',
    })
    await vi.advanceTimersByTimeAsync(14999)
    expect(saveBack).not.toHaveBeenCalled()
    await vi.advanceTimersByTimeAsync(1)
    await saving
    expect(saveBack).toHaveBeenCalledOnce()
    expect(console.warn).toHaveBeenCalledWith('Save: flush timeout, continuing anyway')
  })

  it('shows a failed copy as "Save failed!" and keeps the window', async () => {
    const { office, id } = await opened()
    saveBack.mockRejectedValue(new Error('storage file is locked'))
    const saving = office.save(id)
    office.receive(fromEditor({ MessageId: 'Doc_ModifiedStatus', Values: { Modified: false } }))
    await vi.advanceTimersByTimeAsync(500)
    await saving
    expect(office.windows[0]?.status).toBe('office.saveFailed')
  })

  it('closing during a save drops the wait and writes nothing back', async () => {
    const { office, id } = await opened()
    const saving = office.save(id)
    await office.close(id)
    await saving
    await vi.advanceTimersByTimeAsync(15000)
    expect(saveBack).not.toHaveBeenCalled()
    expect(closeDocument).toHaveBeenCalledOnce()
    expect(office.windows).toEqual([])
  })

  it('a read-only window never saves', async () => {
    const office = useOfficeStore()
    openStorageDocument.mockResolvedValue({ ...doc, originalLockToken: '', readOnly: true })
    const id = await office.openFile('/plan.docx')
    office.frameLoaded(id, frame)
    await office.save(id)
    expect(posted.some((p) => p.includes('Action_Save'))).toBe(false)
    expect(saveBack).not.toHaveBeenCalled()
  })
})
