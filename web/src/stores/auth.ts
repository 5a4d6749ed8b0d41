import { defineStore } from 'pinia'
import { computed, ref } from 'vue'
import { navigate } from '@/app/navigation'
import { runResets } from '@/app/resetRegistry'

/** The server session of a signed-in user. */
export interface Session {
  urlID: string
  userName: string
  realName: string
  x2authRequired: boolean
  changePasswordRequired: boolean
}

export const useAuthStore = defineStore('auth', () => {
  const session = ref<Session | null>(null)
  const isLoggedIn = computed(() => session.value !== null)

  /** Signs out: forgets the session, resets every module, then shows the sign-in route. */
  async function logout(): Promise<void> {
    session.value = null
    await runResets()
    await navigate('/login')
  }

  return { session, isLoggedIn, logout }
})
