import { beforeEach, describe, expect, it, vi } from 'vitest'
import { mount } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'

vi.mock('@/protocol/client', () => ({
  getVEXMOClient: () => ({ request: vi.fn(() => new Promise(() => undefined)) }),
}))

const { default: UserAvatar } = await import('@/components/UserAvatar.vue')
const { default: PresenceIcon } = await import('@/components/PresenceIcon.vue')
const { useAvatarsStore } = await import('@/stores/avatars')
const { avatarColor } = await import('@/services/avatars/initials')

beforeEach(() => {
  localStorage.clear()
  setActivePinia(createPinia())
})

describe('UserAvatar', () => {
  it('draws the store photo of the id', () => {
    useAvatarsStore().set('ann@example.com', 'QUJD')
    const img = mount(UserAvatar, { props: { id: 'ann@example.com', size: 'lg' } }).find('img')
    expect(img.attributes('src')).toBe('data:image/jpeg;base64,QUJD')
  })

  it('draws a coloured initial without a photo', () => {
    const letter = mount(UserAvatar, {
      props: { id: 'x@example.com', name: ' ann', size: 'xl' },
    }).find('.user-avatar-initial')
    expect(letter.text()).toBe('A')
    expect(letter.attributes('style')).toContain('font-size: 40px')
    // h = ((65 · 31) + 110) · 31 + 110 = 65985 → 65985 mod 360 = 105
    expect(avatarColor('Ann', '')).toBe('hsl(105, 55%, 50%)')
    expect(avatarColor('', '')).toBe(avatarColor('?', ''))
  })

  it('sizes the presence icon from the avatar', () => {
    const icon = mount(UserAvatar, {
      props: { name: 'B', size: 'xl', presence: 'busy' },
    }).findComponent(PresenceIcon)
    // dot = max(10, round(0.27 · 96)) = 26; icon = round(0.85 · 26) = 22
    expect(icon.props()).toMatchObject({ status: 'busy', size: 22 })
  })

  it.each([
    ['online', 'online'],
    ['be-back', 'away'],
    ['in-meeting', 'busy'],
    ['on-phone', 'phone'],
    ['invisible', 'offline'],
  ])('presence %s is drawn as %s', (status, shape) => {
    expect(mount(PresenceIcon, { props: { status } }).attributes('data-shape')).toBe(shape)
  })
})
