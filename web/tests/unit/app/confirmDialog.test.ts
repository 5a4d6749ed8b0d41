import { afterEach, describe, expect, it } from 'vitest'
import { mount, type VueWrapper } from '@vue/test-utils'
import ConfirmDialog from '@/components/ConfirmDialog.vue'

let wrapper: VueWrapper | null = null

afterEach(() => {
  wrapper?.unmount()
  wrapper = null
})

function show(): VueWrapper {
  wrapper = mount(ConfirmDialog, {
    props: {
      message: 'Delete 3 messages?\nThey cannot be restored.',
      okLabel: 'Delete',
      cancelLabel: 'Keep',
    },
    attachTo: document.body,
  })
  return wrapper
}

const key = (k: string) => document.dispatchEvent(new KeyboardEvent('keydown', { key: k }))

describe('ConfirmDialog', () => {
  it('shows the message and labels with OK focused', () => {
    const w = show()
    expect(w.get('.dialog-body').text()).toBe('Delete 3 messages?\nThey cannot be restored.')
    const buttons = w.findAll('button')
    expect(buttons.map((b) => b.text())).toEqual(['Keep', 'Delete'])
    expect(document.activeElement).toBe(buttons[1]!.element)
  })

  it.each([
    ['Enter', true],
    ['Escape', false],
  ])('%s settles %s', (k, result) => {
    const w = show()
    key(k)
    expect(w.emitted('settle')).toEqual([[result]])
  })

  it('buttons settle with their answer', async () => {
    const w = show()
    const [cancel, ok] = w.findAll('button')
    await cancel!.trigger('click')
    await ok!.trigger('click')
    expect(w.emitted('settle')).toEqual([[false], [true]])
  })

  it('stops listening to keys once closed', () => {
    const w = show()
    w.unmount()
    wrapper = null
    key('Enter')
    expect(w.emitted('settle')).toBeUndefined()
  })
})
