import { afterEach, describe, expect, it, vi } from 'vitest'
import {
  currentDragItem,
  endDrag,
  handleDragOver,
  handleDrop,
  setupGlobalListeners,
  startDrag,
  type DropTarget,
} from '@/services/moves/dragDrop'

const dispatched: unknown[] = []
vi.mock('@/services/moves/dispatch', () => ({
  dispatchMove: (_store: unknown, mails: unknown, target: unknown) => {
    dispatched.push({ mails, target })
    return { mode: 'fast', done: Promise.resolve() }
  },
}))

const store = {
  rowOf: () => undefined,
  applyMailboxUpdate: () => undefined,
  registerPendingUidSwap: () => undefined,
  findMailboxCount: () => 0,
}

/** A drag event on an element, with a data transfer Chromium would give. */
function dragEvent(type: string, el: HTMLElement, data = new Map<string, string>()) {
  const dataTransfer = {
    setData: (k: string, v: string) => data.set(k, v),
    getData: (k: string) => data.get(k) ?? '',
    effectAllowed: '',
    dropEffect: '',
  }
  const e = new Event(type, { cancelable: true }) as DragEvent
  Object.defineProperty(e, 'dataTransfer', { value: dataTransfer })
  Object.defineProperty(e, 'currentTarget', { value: el })
  return { e, data, dataTransfer }
}

const folder = (path: string): DropTarget => ({ type: 'message', path, name: path })

afterEach(() => {
  endDrag()
  dispatched.length = 0
})

describe('dragging messages', () => {
  it('keeps the item, writes its JSON without the drag id and marks page and element', () => {
    const row = document.createElement('div')
    const { e, data, dataTransfer } = dragEvent('dragstart', row)
    startDrag(e, { type: 'message', uid: '4', uids: ['4', '5'], sourceFolder: 'INBOX' })
    expect(JSON.parse(data.get('application/json')!)).toEqual({
      type: 'message',
      uid: '4',
      uids: ['4', '5'],
      sourceFolder: 'INBOX',
    })
    expect(dataTransfer.effectAllowed).toBe('move')
    expect(row.classList.contains('dragging')).toBe(true)
    expect(document.body.classList.contains('dragging-message')).toBe(true)
    expect(currentDragItem()).toMatchObject({ uid: '4' })
  })

  it.each([
    ['another folder', 'message', 'Archive', true],
    ['its own folder', 'message', 'INBOX', false],
    ['a target of another kind', 'contact', 'Archive', false],
  ] as const)('over %s: drop allowed %s', (_n, type, path, allowed) => {
    startDrag(dragEvent('dragstart', document.createElement('div')).e, {
      type: 'message',
      uid: '1',
      sourceFolder: 'INBOX',
    })
    const el = document.createElement('button')
    const { e } = dragEvent('dragover', el)
    handleDragOver(e, { type, path, name: path })
    expect(e.defaultPrevented).toBe(allowed)
    expect(el.classList.contains('drag-over')).toBe(allowed)
  })

  it('a drop on the own folder moves nothing; on another folder the dispatcher gets the mails', async () => {
    const start = dragEvent('dragstart', document.createElement('div'))
    startDrag(start.e, { type: 'message', uid: '1', uids: ['1', '2'], sourceFolder: 'INBOX' })
    const onMoved = vi.fn()
    await handleDrop(dragEvent('drop', document.body, start.data).e, folder('INBOX'), {
      store,
      onMoved,
    })
    expect(dispatched).toEqual([])
    await handleDrop(dragEvent('drop', document.body, start.data).e, folder('__imap__/a/X'), {
      store,
      onMoved,
    })
    expect(dispatched).toEqual([
      {
        mails: [
          { uid: '1', folder: 'INBOX' },
          { uid: '2', folder: 'INBOX' },
        ],
        target: { kind: 'imap', accountId: 'a', mailbox: 'X' },
      },
    ])
    expect(onMoved).toHaveBeenCalledTimes(1)
  })

  it('unreadable drag data is logged and ignored; a bad IMAP path goes to onError', async () => {
    const errors = vi.spyOn(console, 'error').mockImplementation(() => undefined)
    const bad = new Map([['application/json', '{nope']])
    await handleDrop(dragEvent('drop', document.body, bad).e, folder('Archive'), { store })
    expect(errors.mock.calls[0]?.[0]).toBe('[DragDrop] Failed to parse drag data')
    errors.mockRestore()
    const good = new Map([
      ['application/json', JSON.stringify({ type: 'message', uid: '1', sourceFolder: 'INBOX' })],
    ])
    const onError = vi.fn()
    await handleDrop(dragEvent('drop', document.body, good).e, folder('__imap__/acc'), {
      store,
      onError,
    })
    expect((onError.mock.calls[0]?.[0] as Error).message).toBe(
      'Invalid IMAP target path: __imap__/acc',
    )
  })

  it('the document-wide dragend clears every drag class until the listener is removed', () => {
    const off = setupGlobalListeners()
    const row = document.createElement('div')
    document.body.appendChild(row)
    startDrag(dragEvent('dragstart', row).e, { type: 'message', uid: '1', sourceFolder: 'INBOX' })
    document.dispatchEvent(new Event('dragend'))
    expect(row.classList.contains('dragging')).toBe(false)
    expect(document.body.className).not.toContain('dragging-')
    expect(currentDragItem()).toBeNull()
    off()
    row.remove()
  })
})
