import { flushPromises, mount } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import { beforeEach, describe, expect, it, vi } from 'vitest'
import { AttachmentFailure, type ComposerAttachment } from '@/services/compose/attachments'
import type { Outgoing } from '@/services/compose/outgoing'

// The server send as the composer sees it: each call takes the next outcome.
const outcomes: ((o: Outgoing) => Promise<void>)[] = []
const sent: Outgoing[] = []
vi.mock('@/services/compose/serverSend', async (importOriginal) => ({
  ...(await importOriginal<typeof import('@/services/compose/serverSend')>()),
  sendViaServer: (o: Outgoing) => {
    sent.push({ ...o, attachments: [...o.attachments] })
    return outcomes.shift()!(o)
  },
  saveDraftViaServer: () => Promise.reject(new Error('no drafts here')),
}))

const { default: ComposerWindow } = await import('@/views/compose/ComposerWindow.vue')
const { useComposeStore } = await import('@/stores/compose')
const { useDraftStatus } = await import('@/views/compose/useDraftStatus')

const global = { mocks: { $t: (k: string) => k } }
const file = (name: string) => new File([new Uint8Array([1, 2, 3])], name)

/** A composer to Bob with two picked files, mounted as the composer windows mount it. */
function composer() {
  const store = useComposeStore()
  store.openComposer({ to: 'bob@example.org', subject: 'Report' })
  const c = store.composers[0]!
  c.attachments.push(
    { name: 'lost.bin', size: 3, type: '', file: file('lost.bin') },
    { name: 'kept.bin', size: 3, type: '', file: file('kept.bin') },
  )
  const w = mount(ComposerWindow, { props: { composer: c, index: 0 }, global })
  const removeTile = (name: string) =>
    w
      .findAll('.composer-attachment')
      .find((li) => li.find('.composer-attachment-name').text() === name)!
      .find('button')
      .trigger('click')
  const send = async () => {
    await w.find('.composer-foot .btn-primary').trigger('click')
    await flushPromises()
  }
  const error = () => (w.find('.composer-error').exists() ? w.find('.composer-error').text() : '')
  return { store, c, w, removeTile, send, error }
}

const failing = (name: string) => (o: Outgoing) => {
  const a = o.attachments.find((x) => x.name === name)!
  return Promise.reject(new AttachmentFailure(a, new TypeError('Load failed')))
}

beforeEach(() => {
  setActivePinia(createPinia())
  outcomes.length = 0
  sent.length = 0
})

describe("a composer's send error", () => {
  it('goes with the attachment that caused it; the send after that closes the composer', async () => {
    outcomes.push(failing('lost.bin'), () => Promise.resolve())
    const { store, w, removeTile, send, error } = composer()
    await send()
    expect(error()).toBe('Failed to attach lost.bin: Load failed')

    await removeTile('kept.bin')
    expect(error()).toBe('Failed to attach lost.bin: Load failed')
    await removeTile('lost.bin')
    expect(error()).toBe('')

    await send()
    expect(sent[1]!.attachments).toEqual([])
    expect(store.composers).toEqual([])
    expect(error()).toBe('')
    w.unmount()
  })

  it('stays for any other failure, and when another tile of the same name goes', async () => {
    outcomes.push(() => Promise.reject(new Error('Failed to send email')))
    const { removeTile, send, error, w } = composer()
    await send()
    await removeTile('lost.bin')
    expect(error()).toBe('Failed to send email')
    w.unmount()

    outcomes.push(failing('lost.bin'))
    const other = composer()
    await other.send()
    const stranger: ComposerAttachment = { name: 'lost.bin', size: 3, type: '' }
    other.c.attachments.push(stranger)
    await other.w.vm.$nextTick()
    const tiles = other.w.findAll('.composer-attachment')
    await tiles[tiles.length - 1]!.find('button').trigger('click')
    expect(other.error()).toBe('Failed to attach lost.bin: Load failed')
    other.w.unmount()
  })

  it('a draft that failed on an attachment waits to be saved again once that attachment goes', () => {
    const lost: ComposerAttachment = { name: 'lost.bin', size: 3, type: '' }
    const kept: ComposerAttachment = { name: 'kept.bin', size: 3, type: '' }
    let draft!: ReturnType<typeof useDraftStatus>
    const setup = () => {
      draft = useDraftStatus(
        () => 'same',
        0,
        () => undefined,
      )
      return () => null
    }
    mount({ setup })
    draft.failed('Failed to attach lost.bin: Load failed', new AttachmentFailure(lost, 'x'))
    draft.attachmentRemoved(kept)
    expect(draft.status.value).toBe('error')
    draft.attachmentRemoved(lost)
    expect(draft.status.value).toBe('modified')

    draft.failed('Save failed', new Error('Save failed'))
    draft.attachmentRemoved(lost)
    expect(draft.status.value).toBe('error')
  })
})
