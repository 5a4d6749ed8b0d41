import { afterEach, describe, expect, it } from 'vitest'
import { createPinia } from 'pinia'
import { mount, type VueWrapper } from '@vue/test-utils'
import { defineComponent, h, nextTick } from 'vue'
import { createMemoryHistory, createRouter } from 'vue-router'
import App from '@/app/App.vue'
import { sessionStateRef } from '@/protocol/supervisor'

const Blank = defineComponent({ render: () => h('div') })
let wrapper: VueWrapper | null = null

afterEach(() => {
  wrapper?.unmount()
  wrapper = null
  sessionStateRef.value = 'disconnected'
})

describe('the session banner', () => {
  it('shows in the main views only, never before the first view is known', async () => {
    let loaded: (c: typeof Blank) => void = () => {}
    let asked: () => void = () => {}
    const loading = new Promise<void>((resolve) => (asked = resolve))
    const history = createMemoryHistory()
    history.replace('/notify-center')
    const router = createRouter({
      history,
      routes: [
        { path: '/', component: Blank },
        {
          path: '/notify-center',
          // a window whose view is still loading, as the notification window's is at first
          component: () => {
            asked()
            return new Promise<typeof Blank>((resolve) => (loaded = resolve))
          },
          meta: { requiresAuth: false, standalone: true },
        },
      ],
    })
    sessionStateRef.value = 'disconnected'
    wrapper = mount(App, { global: { plugins: [createPinia(), router] } })
    await loading
    await nextTick()
    expect(wrapper.find('.session-banner').exists()).toBe(false)
    loaded(Blank)
    await router.isReady()
    await nextTick()
    expect(wrapper.find('.session-banner').exists()).toBe(false)

    await router.push('/')
    expect(wrapper.get('.session-banner').text()).toBe('Connection lost — retrying every 30 s…')
    sessionStateRef.value = 'active'
    await nextTick()
    expect(wrapper.find('.session-banner').exists()).toBe(false)
  })
})
