import { beforeEach, describe, expect, it, vi } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { createMemoryHistory } from 'vue-router'
import { createAppRouter } from '@/app/router'
import { useAuthStore } from '@/stores/auth'

const stub = { default: { render: () => null } }
vi.mock('@/views/layout/MainLayout.vue', () => stub)
vi.mock('@/views/mail/MailView.vue', () => stub)
vi.mock('@/views/calendar/CalendarView.vue', () => stub)
vi.mock('@/views/settings/SettingsView.vue', () => stub)
vi.mock('@/views/notify/NotificationCenter.vue', async () => {
  const { h } = await import('vue')
  return { default: { render: () => h('div', { class: 'notification-center' }) } }
})

beforeEach(() => setActivePinia(createPinia()))

function signIn(): void {
  useAuthStore().session = {
    urlID: 'u',
    userName: 'ann',
    realName: 'Ann',
    x2authRequired: false,
    changePasswordRequired: false,
  }
}

describe('route guard', () => {
  it('sends a signed-out visit to the sign-in route with the requested path', async () => {
    const router = createAppRouter(createMemoryHistory())
    await router.push('/calendar?view=week')
    expect(router.currentRoute.value.name).toBe('login')
    expect(router.currentRoute.value.query).toEqual({ redirect: '/calendar?view=week' })
  })

  it('lets the notification route through without a session', async () => {
    const router = createAppRouter(createMemoryHistory())
    await router.push('/notify-center')
    expect(router.currentRoute.value.name).toBe('notify-center')
    expect(router.currentRoute.value.meta).toEqual({ requiresAuth: false, standalone: true })
  })

  it('sends a signed-in visit of the sign-in route to mail, and lets others through', async () => {
    signIn()
    const router = createAppRouter(createMemoryHistory())
    await router.push('/login')
    expect(router.currentRoute.value.name).toBe('mail')
    await router.push('/settings')
    expect(router.currentRoute.value.name).toBe('settings')
  })

  it('holds the ten routes with their names and meta', () => {
    const router = createAppRouter(createMemoryHistory())
    const table = ['/login', '/', '/calendar', '/contacts', '/files', '/chat', '/notes', '/tasks']
      .concat(['/settings', '/notify-center'])
      .map((path) => {
        const r = router.resolve(path)
        return [path, r.name, r.meta.requiresAuth]
      })
    expect(table).toEqual([
      ['/login', 'login', false],
      ['/', 'mail', true],
      ['/calendar', 'calendar', true],
      ['/contacts', 'contacts', true],
      ['/files', 'files', true],
      ['/chat', 'chat', true],
      ['/notes', 'notes', true],
      ['/tasks', 'tasks', true],
      ['/settings', 'settings', true],
      ['/notify-center', 'notify-center', false],
    ])
  })
})
