import { beforeEach, describe, expect, it, vi } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'

const request = vi.fn()
vi.mock('@/protocol/client', () => ({ getVEXMOClient: () => ({ request }) }))

const { avatarVisibility, useAvatarsStore } = await import('@/stores/avatars')
const { setAvatarPreferenceSource } = await import('@/services/avatars/visibility')

let settings: Record<string, unknown> | null
let shared: Record<string, unknown> | null

beforeEach(() => {
  localStorage.clear()
  setActivePinia(createPinia())
  settings = null
  shared = null
  setAvatarPreferenceSource('settings', () => settings)
  setAvatarPreferenceSource('shared', () => shared)
})

describe('avatar visibility', () => {
  it.each([
    ['nothing set', {}, 'on'],
    [
      'umbrella off, area inherit',
      { ZelvoMailListAvatars: 'off', ZelvoAvatarsChat: 'inherit' },
      'off',
    ],
    [
      'area on overrides umbrella off',
      { ZelvoMailListAvatars: 'off', ZelvoAvatarsChat: 'on' },
      'on',
    ],
    ['area personalized', { ZelvoAvatarsChat: 'personalized' }, 'personalized'],
    ['invalid umbrella', { ZelvoMailListAvatars: 'maybe' }, 'on'],
  ])('%s → %s', (_case, prefs, mode) => {
    shared = prefs
    expect(avatarVisibility('chat').getMode()).toBe(mode)
  })

  it('prefers the settings being edited, and skips their empty values', () => {
    shared = { ZelvoAvatarsHeader: 'off', ZelvoMailListAvatars: 'off' }
    settings = { ZelvoAvatarsHeader: '' }
    expect(avatarVisibility().getMode('header')).toBe('off')
    settings = { ZelvoAvatarsHeader: 'on' }
    expect(avatarVisibility().getMode('header')).toBe('on')
  })

  it('shows only real photos when personalized', () => {
    shared = { ZelvoAvatarsMail: 'personalized' }
    const store = useAvatarsStore()
    store.set('ann@example.com', 'PHOTO')
    store.set('bob@example.com', '')
    const visibility = avatarVisibility('mail')
    expect(visibility.shouldShow('ann@example.com')).toBe(true)
    expect(visibility.shouldShow('bob@example.com')).toBe(false)
    expect(visibility.shouldShow('')).toBe(false)
    shared = { ZelvoAvatarsMail: 'off' }
    expect(visibility.shouldShow('ann@example.com')).toBe(false)
  })

  it('fetches an unknown address when personalized and shows it once its photo lands', async () => {
    shared = { ZelvoAvatarsHeader: 'personalized' }
    request.mockResolvedValue({
      id: 'req_1',
      data: [
        {
          _tagName: 'fileData',
          _children: [
            {
              _tagName: 'vCard',
              _children: [{ _tagName: 'PHOTO', _children: [{ _tagName: 'BINVAL', _text: 'P' }] }],
            },
          ],
        },
      ],
    })
    const visibility = avatarVisibility('header')
    expect(visibility.shouldShow('cy@example.com')).toBe(false)
    await vi.waitFor(() => expect(visibility.shouldShow('cy@example.com')).toBe(true))
    expect(request).toHaveBeenCalledTimes(1)
  })
})
