import { describe, expect, it } from 'vitest'
import { mount } from '@vue/test-utils'
import ResizeHandle from '@/components/ResizeHandle.vue'

function mouse(type: string, x: number, y: number): MouseEvent {
  return new MouseEvent(type, { clientX: x, clientY: y, bubbles: true, cancelable: true })
}

describe('ResizeHandle', () => {
  it.each([
    ['vertical', 'resize-handle-vertical', 'row-resize', [5, -3]],
    [undefined, 'resize-handle-horizontal', 'col-resize', [10, -4]],
  ])('direction %s drags along its axis', async (direction, cls, cursor, deltas) => {
    const wrapper = mount(ResizeHandle, { props: direction ? { direction } : {} })
    expect(wrapper.classes()).toEqual(['resize-handle', cls])

    const down = mouse('mousedown', 100, 200)
    wrapper.element.dispatchEvent(down)
    await wrapper.vm.$nextTick()
    expect(down.defaultPrevented).toBe(true)
    expect(wrapper.classes()).toContain('is-dragging')
    expect(document.body.style.cursor).toBe(cursor)
    expect(document.body.style.userSelect).toBe('none')

    document.dispatchEvent(mouse('mousemove', 110, 205))
    document.dispatchEvent(mouse('mousemove', 106, 202))
    document.dispatchEvent(mouse('mouseup', 106, 202))
    document.dispatchEvent(mouse('mousemove', 300, 300))
    await wrapper.vm.$nextTick()

    expect(wrapper.emitted('resizeStart')).toHaveLength(1)
    expect(wrapper.emitted('resize')?.map(([delta]) => delta)).toEqual(deltas)
    expect(wrapper.emitted('resizeEnd')).toHaveLength(1)
    expect(wrapper.classes()).not.toContain('is-dragging')
    expect(document.body.style.cursor).toBe('')
    expect(document.body.style.userSelect).toBe('')
  })
})
