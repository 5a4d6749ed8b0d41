import { flushPromises, mount } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import { beforeEach, describe, expect, it, vi } from 'vitest'
import { ProgressRecord } from '@/services/moves/progress'
import type { MailFolder } from '@/services/mail/types'
import { useMailStore } from '@/stores/mail'
import { setLocale } from '@/texts/i18n'

const moves: { mails: unknown[]; path: string; operation: string }[] = []
vi.mock('@/views/mail/moves/moveState', () => ({
  moveMessages: async (mails: unknown[], path: string, operation = 'move') => {
    moves.push({ mails, path, operation })
  },
}))

const MoveDialog = (await import('@/views/mail/moves/MoveDialog.vue')).default
const MoveProgressDialog = (await import('@/views/mail/moves/MoveProgressDialog.vue')).default

const global = { mocks: { $t: (k: string) => k } }
const folder = (path: string, children: MailFolder[] = []): MailFolder => ({
  name: path.split('/').pop()!,
  path,
  messages: 0,
  unseen: 0,
  mailboxClass: '',
  type: 'folder',
  encrypted: false,
  children,
})

beforeEach(() => {
  setActivePinia(createPinia())
  moves.length = 0
  useMailStore().mailboxes = [folder('INBOX'), folder('Archive', [folder('Archive/2025')])]
})

describe('the move dialog', () => {
  const mails = [
    { uid: '1', folder: 'INBOX' },
    { uid: '2', folder: 'INBOX' },
  ]

  it('marks the source, filters, and Enter picks the first folder shown that is not a source', async () => {
    const w = mount(MoveDialog, { props: { mails }, global, attachTo: document.body })
    expect(w.find('.dialog-header').text()).toBe('Move 2 emails to…')
    const inbox = w.find('[data-path="INBOX"]')
    expect(inbox.attributes('disabled')).toBeDefined()
    expect(inbox.text()).toContain('(source)')
    await w.find('[data-test="move-filter"]').setValue('2025')
    expect(w.findAll('.move-choice').map((c) => c.attributes('data-path'))).toEqual([
      'Archive/2025',
    ])
    document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter' }))
    await flushPromises()
    expect(moves).toEqual([{ mails, path: 'Archive/2025', operation: 'move' }])
    expect(w.emitted('close')).toHaveLength(1)
    w.unmount()
  })

  it('one message reads "email"; a double-click picks; the source cannot be picked; Escape closes', async () => {
    const w = mount(MoveDialog, { props: { mails: [mails[0]!] }, global, attachTo: document.body })
    expect(w.find('.dialog-header').text()).toBe('Move 1 email to…')
    await w.find('[data-path="INBOX"]').trigger('dblclick')
    expect(moves).toEqual([])
    await w.find('[data-path="Archive"]').trigger('dblclick')
    expect(moves.map((m) => m.path)).toEqual(['Archive'])
    document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }))
    expect(w.emitted('close')!.length).toBeGreaterThanOrEqual(2)
    w.unmount()
  })
})

describe('the progress dialog', () => {
  function handleOf(record: ProgressRecord, result: Promise<unknown>) {
    return {
      cancel: vi.fn(),
      subscribe: (l: Parameters<ProgressRecord['subscribe']>[0]) => record.subscribe(l),
      result: result as never,
    }
  }

  it('shows the count, the percentage and the current mail; Cancel stops the move', async () => {
    const record = new ProgressRecord(8)
    record.state.processed = 3
    record.state.currentMail = { from: 'Ann', subject: '' }
    const handle = handleOf(record, new Promise(() => undefined))
    const w = mount(MoveProgressDialog, { props: { handle, target: 'Archive' }, global })
    expect(w.find('.dialog-header').text()).toBe('Moving to Archive…')
    expect(w.find('[data-test="move-count"]').text()).toBe('3 / 8')
    expect(w.find('.move-progress-count').text()).toContain('38%')
    expect(w.find('.move-progress-subject').text()).toBe('(no subject)')
    await w.find('[data-test="move-cancel"]').trigger('click')
    expect(handle.cancel).toHaveBeenCalled()
  })

  it.each([
    [0, 'Done — moved 5', []],
    [1, 'Finished with 1 error', ['INBOX / 1IMAP APPEND: failed']],
    [23, 'Finished with 23 errors', ['…and 3 more']],
  ])('%i errors: %s', async (failed, summary, lines) => {
    const record = new ProgressRecord(5 + failed)
    record.state.processed = 5 + failed
    record.state.succeeded = 5
    record.state.failed = failed
    record.state.errors = Array.from({ length: failed }, (_, i) => ({
      uid: String(i + 1),
      folder: 'INBOX',
      message: 'IMAP APPEND: failed',
    }))
    const handle = handleOf(record, Promise.resolve(record.copy()))
    const w = mount(MoveProgressDialog, { props: { handle, target: 'Archive' }, global })
    await flushPromises()
    expect(w.find('[data-test="move-summary"]').text()).toBe(summary)
    const items = w.findAll('.move-progress-errors li').map((li) => li.text().replace(/\s+/g, ''))
    expect(items.length).toBe(Math.min(failed, 20) + (failed > 20 ? 1 : 0))
    for (const line of lines) expect(items).toContain(line.replace(/\s+/g, ''))
  })

  it.each([
    ['en', 0, 'Cancelled — moved 14; 36 stayed where they were'],
    ['en', 2, 'Cancelled — moved 14; 36 stayed where they were'],
    ['de', 0, 'Abgebrochen — 14 verschoben; 36 blieben, wo sie waren'],
  ])(
    'a cancelled move of 50 (%s, %i failed) says so and what stayed',
    async (lang, failed, text) => {
      setLocale(lang)
      const record = new ProgressRecord(50)
      record.state.cancelled = true
      record.state.processed = 14 + failed
      record.state.succeeded = 14
      record.state.failed = failed
      const handle = handleOf(record, Promise.resolve(record.copy()))
      const w = mount(MoveProgressDialog, { props: { handle, target: 'Archive' }, global })
      await flushPromises()
      expect(w.find('[data-test="move-summary"]').text()).toBe(text)
      setLocale('en')
    },
  )
})
