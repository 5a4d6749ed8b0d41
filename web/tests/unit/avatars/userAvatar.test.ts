import { beforeEach, describe, expect, it, vi } from 'vitest'
import { mount } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'

vi.mock('@/protocol/client', () => ({
  getVEXMOClient: () => ({ request: vi.fn(() => new Promise(() => undefined)) }),
}))

const { default: UserAvatar } = await import('@/components/UserAvatar.vue')
const { default: PresenceIcon } = await import('@/components/PresenceIcon.vue')
const { useAvatarsStore } = await import('@/stores/avatars')
const { AVATAR_COLOURS, avatarColor, avatarInitials, photoType } =
  await import('@/services/avatars/initials')

beforeEach(() => {
  localStorage.clear()
  setActivePinia(createPinia())
})

describe('UserAvatar', () => {
  it('draws the store photo of the id with its own image type', () => {
    useAvatarsStore().set('ann@example.com', 'QUJD')
    const img = mount(UserAvatar, { props: { id: 'ann@example.com', size: 'lg' } }).find('img')
    expect(img.attributes('src')).toBe('data:image/jpeg;base64,QUJD')
    expect(photoType('iVBORw0KGgo')).toBe('image/png')
    expect(photoType('R0lGODlh')).toBe('image/gif')
  })

  it('gives way to the initials when the photo is a placeholder pixel or does not load', async () => {
    for (const event of ['load', 'error']) {
      useAvatarsStore().set('ann@example.com', 'iVBORw0KGgo')
      const avatar = mount(UserAvatar, { props: { id: 'ann@example.com', name: 'Ann Lee' } })
      // happy-dom decodes no image: the loaded photo is 0 x 0 pixels
      await avatar.find('img').trigger(event)
      expect(avatar.find('img').exists()).toBe(false)
      expect(avatar.find('.user-avatar-initial').text()).toBe('AL')
    }
  })

  it('draws the initials on the colour of the name', () => {
    const letters = mount(UserAvatar, {
      props: { id: 'x@example.com', name: ' ann lee ', size: 'xl' },
    }).find('.user-avatar-initial')
    expect(letters.text()).toBe('AL')
    expect(letters.attributes('style')).toContain('font-size: 40px')
  })

  it.each([
    ['Alice Adams', '', 'AA', '#ef4444'],
    ['Ann', '', 'AN', '#84cc16'],
    ['Mary Ann Lee', '', 'ML', avatarColor('Mary Ann Lee', '')],
    ['', 'bob@example.test', 'BO', avatarColor('bob@example.test', '')],
    ['', '', '?', '#3b82f6'],
  ])('%j (%j) reads %s', (name, id, initials, colour) => {
    expect(avatarInitials(name, id)).toBe(initials)
    expect(avatarColor(name, id)).toBe(colour)
    expect(AVATAR_COLOURS).toContain(avatarColor(name || 'x', id))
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
