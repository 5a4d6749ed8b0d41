import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import { createMemoryHistory, createRouter, type Router } from 'vue-router'

const request = vi.fn()
vi.mock('@/protocol/client', () => ({
  // the chat starts with the layout: it subscribes to the server's pushes and names the user
  getVEXMOClient: () => ({ request, onAsync: () => () => undefined, getUserName: () => 'me' }),
  currentVEXMOClient: () => null,
}))
// the composer windows install their own opener; here the layout's routing of requests is tested
vi.mock('@/views/compose/ComposerWindows.vue', () => ({ default: { template: '<div />' } }))

const { default: MainLayout } = await import('@/views/layout/MainLayout.vue')
const { default: App } = await import('@/app/App.vue')
const { installComposerOpener } = await import('@/views/layout/composerOpener')
const { installTexts } = await import('@/texts/i18n')
const { useAuthStore } = await import('@/stores/auth')
const { installSessionLifecycle } = await import('@/session/lifecycle')
const ui = await import('@/services/uiPrefs')
const { setAvatarPreferenceSource } = await import('@/services/avatars/visibility')

const Blank = { template: '<div />' }

function makeRouter(): Router {
  return createRouter({
    history: createMemoryHistory(),
    routes: [
      { path: '/login', component: Blank },
      {
        path: '/',
        component: MainLayout,
        children: ['', 'chat', 'calendar', 'contacts', 'files', 'notes', 'tasks', 'settings'].map(
          (path) => ({ path, component: Blank }),
        ),
      },
    ],
  })
}

async function mountAt(path: string) {
  const pinia = createPinia()
  setActivePinia(pinia)
  installSessionLifecycle()
  useAuthStore().session = {
    urlID: 'u1',
    userName: 'ann',
    realName: 'Ann Smith',
    x2authRequired: false,
    changePasswordRequired: false,
  }
  const router = makeRouter()
  await router.push(path)
  await router.isReady()
  const wrapper = mount(App, { global: { plugins: [pinia, router, installTexts] } })
  await flushPromises()
  return { wrapper, router }
}

function prefsStores() {
  return request.mock.calls.filter(([operation]) => operation === 'prefsStore')
}

let open = vi.fn()

beforeEach(() => {
  vi.useFakeTimers()
  localStorage.clear()
  request.mockReset()
  request.mockResolvedValue({ id: 'req_1', data: [] })
  ui.cancelPendingSave()
  Object.assign(ui.prefs, ui.UI_PREFERENCE_DEFAULTS)
  open = vi.fn()
  installComposerOpener(open)
  setAvatarPreferenceSource('shared', () => ({}))
  vi.spyOn(console, 'info').mockImplementation(() => undefined)
})

afterEach(() => {
  vi.restoreAllMocks()
  vi.useRealTimers()
  document.documentElement.className = ''
})

describe('side bar', () => {
  it.each([
    ['/', 'Mail'],
    ['/calendar', 'Calendar'],
    ['/settings', 'Settings'],
  ])('at %s highlights only %s', async (path, label) => {
    const { wrapper } = await mountAt(path)
    const current = wrapper.findAll('[aria-current="page"]')
    expect(current.map((link) => link.text())).toEqual([label])
  })

  it('collapses at each press and writes the preference once after five presses', async () => {
    const { wrapper } = await mountAt('/')
    const toggle = wrapper.get('[data-test="sidebar-toggle"]')
    for (let i = 0; i < 5; i++) await toggle.trigger('click')
    expect(wrapper.get('nav').classes()).toContain('is-collapsed')
    expect(wrapper.text()).not.toContain('Calendar')
    await vi.advanceTimersByTimeAsync(1000)
    expect(prefsStores()).toHaveLength(1)
    expect(prefsStores()[0]?.[1].body).toContain('"sidebarCollapsed":true')
  })

  it('signs out and shows the sign-in route', async () => {
    const { wrapper, router } = await mountAt('/files')
    await wrapper.get('[data-test="sign-out"]').trigger('click')
    await flushPromises()
    expect(useAuthStore().session).toBeNull()
    expect(router.currentRoute.value.path).toBe('/login')
  })
})

describe('compose requests', () => {
  it('opens one composer per navigation with compose=1, also the first one', async () => {
    const { router } = await mountAt('/?compose=1')
    expect(open).toHaveBeenCalledTimes(1)
    expect(router.currentRoute.value.query).toEqual({})
    await router.push('/calendar')
    expect(open).toHaveBeenCalledTimes(1)
    await router.push({ path: '/', query: { compose: '1', folder: 'INBOX' } })
    await flushPromises()
    expect(open).toHaveBeenCalledTimes(2)
    expect(router.currentRoute.value.fullPath).toBe('/?folder=INBOX')
  })
})

describe('theme', () => {
  it('follows a dark desktop on "system" and turns light at once when chosen', async () => {
    const matchMedia = vi.fn(() => ({
      matches: true,
      addEventListener: vi.fn(),
      removeEventListener: vi.fn(),
    }))
    vi.stubGlobal('matchMedia', matchMedia)
    await mountAt('/')
    const root = document.documentElement
    expect(root.classList.contains('dark')).toBe(true)
    expect(root.dataset.theme).toBe('system')
    ui.setPref('theme', 'light', false)
    await flushPromises()
    expect(root.classList.contains('dark')).toBe(false)
    expect(root.dataset.theme).toBe('light')
    vi.unstubAllGlobals()
  })
})
