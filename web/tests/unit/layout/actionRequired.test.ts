// The side bar's "Action Required" panel: shown only with waiting task invitations; choosing one
// opens its list and task in the tasks view, and a click elsewhere closes the panel.
import { afterEach, describe, expect, it, vi } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'
import { defineComponent, h } from 'vue'
import { createMemoryHistory, createRouter } from 'vue-router'
import type { Task } from '@/services/tasks/types'
import { useTasksStore } from '@/stores/tasks'
import { installTexts } from '@/texts/i18n'
import ActionRequiredPanel from '@/views/layout/ActionRequiredPanel.vue'

const Blank = defineComponent({ render: () => h('div') })

const invitation = (summary: string, extra: Partial<Task> = {}): Task => ({
  itemUID: `${summary.length}`,
  uid: `${summary}@example.test`,
  mailbox: 'Tasks/Team',
  summary,
  description: '',
  categories: [],
  sequence: 0,
  priority: 5,
  percentComplete: 0,
  status: 'NEEDS-ACTION',
  dtStart: '',
  due: '',
  organizer: { email: 'bob@example.test', name: 'Bob' },
  attendees: [],
  userIsOrganizer: false,
  hasAttendees: true,
  detailsLoaded: false,
  ...extra,
})

let wrapper: VueWrapper | null = null
afterEach(() => {
  wrapper?.unmount()
  wrapper = null
})

async function panel(invitations: Task[], collapsed = false) {
  const pinia = createPinia()
  setActivePinia(pinia)
  const store = useTasksStore()
  store.pendingTaskInvitations = invitations
  const router = createRouter({
    history: createMemoryHistory(),
    routes: [
      { path: '/', component: Blank },
      { path: '/tasks', component: Blank },
    ],
  })
  await router.push('/')
  wrapper = mount(ActionRequiredPanel, {
    props: { collapsed },
    attachTo: document.body,
    global: { plugins: [pinia, router, installTexts] },
  })
  return { store, router, wrapper }
}

describe('the Action Required panel', () => {
  it('is absent without waiting invitations', async () => {
    const { wrapper } = await panel([])
    expect(wrapper.find('[data-part="action-required"]').exists()).toBe(false)
  })

  it('lists the invitations and opens the chosen one in the tasks view', async () => {
    const chosen = invitation('Pack for the trip', { due: '20270105T120000' })
    const { store, router, wrapper } = await panel([chosen, invitation('')])
    const selectFolder = vi.fn(async () => undefined)
    const selectTask = vi.fn(async () => undefined)
    store.selectFolder = selectFolder
    store.selectTask = selectTask

    expect(wrapper.get('.action-required-count').text()).toBe('2')
    await wrapper.get('.action-required-toggle').trigger('click')
    const items = wrapper.findAll('.action-required-item')
    expect(items.map((i) => i.get('.action-required-summary').text())).toEqual([
      'Pack for the trip',
      '(no title)',
    ])
    expect(items[0]!.get('.action-required-meta').text()).toMatch(/ · Bob$/)

    await items[0]!.trigger('click')
    await flushPromises()
    expect(selectFolder).toHaveBeenCalledWith('Tasks/Team')
    expect(selectTask).toHaveBeenCalledWith(chosen)
    expect(router.currentRoute.value.path).toBe('/tasks')
    expect(wrapper.find('.action-required-list').exists()).toBe(false)
  })

  it('titles the collapsed button with the count and closes on a click elsewhere', async () => {
    const { wrapper } = await panel([invitation('One')], true)
    const toggle = wrapper.get('.action-required-toggle')
    expect(toggle.attributes('title')).toBe('Action Required (1)')
    await toggle.trigger('click')
    expect(wrapper.find('.action-required-list.is-floating').exists()).toBe(true)
    document.body.dispatchEvent(new Event('pointerdown', { bubbles: true }))
    await flushPromises()
    expect(wrapper.find('.action-required-list').exists()).toBe(false)
  })
})
