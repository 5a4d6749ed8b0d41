import { createPinia, setActivePinia } from 'pinia'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { Failure } from '@/bridge/failure'
import type { SessionRecord } from '@/protocol/loginAnswer'
import { installSessionPhases, type SessionPhases } from '@/protocol/sessionPhases'

// Each sign-in attempt takes the next answer: a session record or a failure.
const answers = vi.hoisted(() => [] as unknown[])
vi.mock('@/protocol/signInCalls', () => ({
  endConnectedSession: async () => undefined,
  endSession: async () => undefined,
  signIn: async () => {
    const next = answers.shift()
    if (next instanceof Error) throw next
    return next
  },
}))

const { useAuthStore, RESUME_RETRY_FIRST_MS } = await import('@/stores/auth')

const record = (x2authRequired = false): SessionRecord => ({
  urlID: 'u1',
  userName: 'ann',
  realName: 'Ann',
  x2authRequired,
  changePasswordRequired: false,
})

const phases: string[] = []
function recordPhases(): void {
  const auth = useAuthStore()
  const phase: SessionPhases = {
    resuming: (user) => void phases.push(`resuming ${user}`),
    resumeEnded: async () => void phases.push('resumeEnded'),
    beforeSignIn: () => undefined,
    accepted: async () => {
      phases.push('accepted')
      auth.takeSession(record())
    },
    started: () => undefined,
    openFolders: () => [],
    recovered: async () => undefined,
    signOut: async () => undefined,
  }
  installSessionPhases(phase)
}

beforeEach(() => {
  setActivePinia(createPinia())
  answers.length = 0
  phases.length = 0
  recordPhases()
  vi.spyOn(console, 'warn').mockImplementation(() => undefined)
})
afterEach(() => {
  vi.useRealTimers()
  vi.restoreAllMocks()
})

describe('a remembered sign-in at start', () => {
  it('shows the kept mail beside the sign-in and ends signed in', async () => {
    answers.push(record())
    const auth = useAuthStore()
    expect(await auth.whenSignedIn()).toBe(false)
    const done = auth.resume('http://zqk', 'ann', 'pw')
    const signedIn = auth.whenSignedIn()
    expect(auth.resuming).toBe('signingIn')
    expect(phases).toEqual(['resuming ann'])
    expect(await done).toBe(true)
    expect(await signedIn).toBe(true)
    expect(auth.resuming).toBeNull()
    expect(phases).toEqual(['resuming ann', 'accepted'])
  })

  it.each([
    ['a refused password', new Failure('other', 'Incorrect password'), 'Incorrect password'],
    ['a second factor', record(true), null],
  ])('%s takes the kept mail away and leaves the form', async (_case, answer, shownError) => {
    answers.push(answer)
    const auth = useAuthStore()
    const done = auth.resume('http://zqk', 'ann', 'pw')
    const signedIn = auth.whenSignedIn()
    expect(await done).toBe(false)
    expect(await signedIn).toBe(false)
    expect(phases).toEqual(['resuming ann', 'resumeEnded'])
    expect(auth.resuming).toBeNull()
    expect(auth.error).toBe(shownError)
  })

  it('keeps the kept mail while the server is not reached, and asks again later', async () => {
    vi.useFakeTimers()
    answers.push(
      new Failure('timedOut', 'Connection timed out — check server address'),
      new Failure('connection', 'error sending request'),
      record(),
    )
    const auth = useAuthStore()
    const done = auth.resume('http://zqk', 'ann', 'pw')
    await vi.advanceTimersByTimeAsync(0)
    expect(auth.resuming).toBe('unreachable')
    expect(answers).toHaveLength(2)
    await vi.advanceTimersByTimeAsync(RESUME_RETRY_FIRST_MS)
    expect(answers).toHaveLength(1)
    // the wait doubles
    await vi.advanceTimersByTimeAsync(RESUME_RETRY_FIRST_MS)
    expect(answers).toHaveLength(1)
    await vi.advanceTimersByTimeAsync(RESUME_RETRY_FIRST_MS)
    expect(await done).toBe(true)
    expect(auth.isLoggedIn).toBe(true)
    expect(phases).toEqual(['resuming ann', 'accepted'])
  })
})
