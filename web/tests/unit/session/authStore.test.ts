import { describe, expect, it, vi } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { createMemoryHistory, createRouter } from 'vue-router'
import { installSessionLifecycle } from '@/session/lifecycle'
import { setNavigator } from '@/session/navigation'
import { ownUserState } from '@/protocol/userState'
import { useAuthStore } from '@/stores/auth'

describe('auth store', () => {
  it('starts signed out; logout resets every module, then shows the sign-in route', async () => {
    setActivePinia(createPinia())
    const router = createRouter({
      history: createMemoryHistory(),
      routes: [
        { path: '/', component: { template: '<div/>' } },
        { path: '/login', component: { template: '<div/>' } },
      ],
    })
    await router.push('/')
    setNavigator(router)
    installSessionLifecycle()
    const auth = useAuthStore()
    expect(auth.isLoggedIn).toBe(false)
    auth.session = {
      urlID: 'u1',
      userName: 'ann',
      realName: 'Ann',
      x2authRequired: false,
      changePasswordRequired: false,
    }
    expect(auth.isLoggedIn).toBe(true)
    const pathAtReset = vi.fn(() => router.currentRoute.value.path)
    ownUserState('mail', { drop: pathAtReset, isEmpty: () => true })
    await auth.logout()
    expect(pathAtReset).toHaveReturnedWith('/')
    expect(router.currentRoute.value.path).toBe('/login')
    expect(auth.isLoggedIn).toBe(false)
  })
})
