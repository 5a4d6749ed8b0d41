// The share and subscribe dialogs over stand-in services: what they show of the access list,
// the public switch put back after a failure, one request at a time, and the search results'
// marks kept in step with the subscriptions.
import { flushPromises, mount } from '@vue/test-utils'
import { beforeEach, describe, expect, it, vi } from 'vitest'
import type { AccessEntry } from '@/services/sharing/accessList'

const fake = vi.hoisted(() => ({
  acl: [] as AccessEntry[],
  calls: [] as string[],
  failPublic: false,
  subs: [] as string[],
}))

vi.mock('@/services/sharing/accessList', () => ({
  PUBLIC_PATTERN: 'anyone',
  GUEST_PATTERN: 'anonymous',
  readAccessList: async () => fake.acl.map((e) => ({ ...e })),
}))
vi.mock('@/services/sharing/presets', () => ({
  SHARE_PRESETS: ['readOnly', 'readWrite', 'editor', 'full'],
  PUBLIC_PRESETS: ['readOnly', 'readWrite'],
  DEFAULT_PRESET: 'readOnly',
  PRESET_LABELS: {
    readOnly: 'share.readOnly',
    readWrite: 'share.readWrite',
    editor: 'share.editor',
    full: 'share.fullAccess',
    none: 'share.noAccess',
  },
  rightsOf: (p: string) => ({ readOnly: 'lrs', readWrite: 'lrswid', none: '' })[p] ?? 'x',
  presetOf: (r: string) => ({ lrs: 'readOnly', lrswid: 'readWrite', '': 'none' })[r] ?? 'custom',
}))
vi.mock('@/services/sharing/share', () => ({
  setOwnRights: async (_mailbox: string, pattern: string, rights: string) => {
    fake.calls.push(`set ${pattern}=${rights}`)
    if (pattern === 'anyone' && fake.failPublic) throw new Error('access denied')
  },
  shareWithNotification: async () => undefined,
  shareSubMailboxes: async () => undefined,
}))
vi.mock('@/services/sharing/subscriptions', async (original) => ({
  ...(await original<typeof import('@/services/sharing/subscriptions')>()),
  listSubscriptions: async () =>
    fake.subs.map((m) => ({ mailbox: m, owner: 'bob', folderName: m.slice(5) })),
  sharedMailboxesOf: async (user: string, mailboxClass?: string) =>
    [
      { path: `~${user}/Calendar`, name: 'Calendar', mailboxClass: 'IPF.Appointment' },
      { path: `~${user}/Holidays`, name: 'Holidays', mailboxClass: 'IPF.Appointment' },
    ]
      .filter((m) => m.mailboxClass === mailboxClass)
      .map((m) => ({ ...m, owner: user, messages: 0, isSubscribed: fake.subs.includes(m.path) })),
  subscribeMailbox: async (m: string) => void fake.subs.push(m),
  unsubscribeMailbox: async (m: string) => {
    fake.subs = fake.subs.filter((s) => s !== m)
  },
}))

const ShareDialog = (await import('@/components/sharing/ShareDialog.vue')).default
const SubscribeDialog = (await import('@/components/sharing/SubscribeDialog.vue')).default
const global = { mocks: { $t: (k: string, a?: string[]) => (a ? `${k}:${a.join(',')}` : k) } }

beforeEach(() => {
  fake.acl = []
  fake.calls = []
  fake.failPublic = false
  fake.subs = []
})

describe('the share dialog', () => {
  const open = async () => {
    const w = mount(ShareDialog, {
      props: { show: true, mailbox: 'Calendar', itemName: 'Calendar' },
      global,
    })
    await flushPromises()
    return w
  }
  const rows = (w: Awaited<ReturnType<typeof open>>) =>
    w.findAll('[data-pattern]').map((r) => r.attributes('data-pattern'))

  it.each([
    ['empty rights of anyone', '', false],
    ['rights of anyone', 'lrswid', true],
  ])('shows public access by %s', async (_case, rights, on) => {
    fake.acl = [
      { pattern: 'anyone', rights },
      { pattern: 'anonymous', rights: 'lr' },
      { pattern: 'bob', rights: 'lrs' },
    ]
    const w = await open()
    expect(rows(w)).toEqual(['bob'])
    expect((w.find('[data-field="share-public"]').element as HTMLInputElement).checked).toBe(on)
    if (on) {
      const preset = w.find('[data-field="share-public-preset"]').element as HTMLSelectElement
      expect(preset.value).toBe('readWrite')
    }
  })

  it('puts the public switch back and shows the text when the change fails', async () => {
    fake.failPublic = true
    const w = await open()
    const box = w.find('[data-field="share-public"]')
    ;(box.element as HTMLInputElement).checked = true
    await box.trigger('change')
    await flushPromises()
    expect(fake.calls).toEqual(['set anyone=lrs'])
    expect((box.element as HTMLInputElement).checked).toBe(false)
    expect(w.find('[data-part="share-error"]').text()).toBe('Failed to update public access')
  })

  it('removes an entry with "none" and reads the list again', async () => {
    fake.acl = [{ pattern: 'bob', rights: 'lrs' }]
    const w = await open()
    fake.acl = []
    await w.find('[data-pattern="bob"] select').setValue('none')
    await flushPromises()
    expect(fake.calls).toEqual(['set bob='])
    expect(rows(w)).toEqual([])
    expect(w.emitted('updated')).toHaveLength(1)
  })
})

describe('the subscribe dialog', () => {
  it('marks a search result unsubscribed without a new search, and hides other classes', async () => {
    fake.subs = ['~bob/Calendar', '~bob/Contacts']
    const w = mount(SubscribeDialog, {
      props: { show: true, mailboxClass: 'IPF.Appointment', itemType: 'Calendar' },
      global,
    })
    await flushPromises()
    expect(w.findAll('[data-subscription]').map((r) => r.attributes('data-subscription'))).toEqual([
      '~bob/Calendar',
    ])
    await w.find('[data-field="subscribe-user"]').setValue('bob')
    await w.find('form').trigger('submit')
    await flushPromises()
    const action = () => w.find('[data-found="~bob/Calendar"] button').attributes('data-action')
    expect(action()).toBe('unsubscribe')

    await w.find('[data-found="~bob/Calendar"] button').trigger('click')
    await flushPromises()
    expect(action()).toBe('subscribe')
    expect(w.findAll('[data-subscription]')).toHaveLength(0)
    expect(w.emitted('unsubscribed')).toEqual([['~bob/Calendar']])
  })
})
