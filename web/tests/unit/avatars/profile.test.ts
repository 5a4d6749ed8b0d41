import { beforeEach, describe, expect, it, vi } from 'vitest'
import type { ElementObject } from '@/protocol/xml'

const request = vi.fn()
vi.mock('@/protocol/client', () => ({ getVEXMOClient: () => ({ request }) }))

const { findVCard, profileFromVCard, vCardWithPhoto } = await import('@/services/avatars/vcard')
const { readOwnProfile, readProfileOf, writeOwnPhoto } = await import('@/services/avatars/profile')

const el = (tag: string, rest: Partial<ElementObject> = {}): ElementObject => ({
  _tagName: tag,
  ...rest,
})

const vCard = el('vCard', {
  _children: [
    el('FN', { _children: [el('VALUE', { _text: 'Ann Smith' })] }),
    el('X-FILE-AS', { _children: [el('VALUE', { _text: 'Smith, Ann' })] }),
    el('EMAIL', {
      TYPE: 'WORK',
      _children: [el('USERID', { _text: 'ann' }), el('VALUE', { _text: 'ann@example.com' })],
    }),
    el('NOTE', { lang: 'a<b', _text: 'Tom & Jerry <3' }),
    el('PHOTO', { _children: [el('BINVAL', { _text: 'QUJD\nREVG' })] }),
    el('CATEGORIES'),
  ],
})

beforeEach(() => {
  request.mockReset()
})

describe('profile vCard', () => {
  it.each([
    ['the fileData element itself', [el('fileData', { _children: [vCard] })]],
    [
      'a child of an answer element',
      [el('answer', { _children: [el('FILEDATA', { _children: [vCard] })] })],
    ],
    ['one element, not a list', el('fileData', { _children: [vCard] })],
  ])('is found in %s', (_case, data) => {
    expect(findVCard(data)).toBe(vCard)
  })

  it('reads the fields and writes the card back as XML', () => {
    expect(profileFromVCard(vCard)).toEqual({
      emailUserId: 'ann',
      emailValue: 'ann@example.com',
      displayName: 'Smith, Ann',
      photoBase64: 'QUJD\nREVG',
      rawXml:
        '<vCard><FN><VALUE>Ann Smith</VALUE></FN><X-FILE-AS><VALUE>Smith, Ann</VALUE></X-FILE-AS>' +
        '<EMAIL TYPE="WORK"><USERID>ann</USERID><VALUE>ann@example.com</VALUE></EMAIL>' +
        '<NOTE lang="a&lt;b">Tom &amp; Jerry &lt;3</NOTE>' +
        '<PHOTO><BINVAL>QUJD\nREVG</BINVAL></PHOTO><CATEGORIES/></vCard>',
    })
  })

  it('takes the display name from FN text when there is no X-FILE-AS', () => {
    expect(
      profileFromVCard(el('vCard', { _children: [el('FN', { _text: 'Bob' })] })).displayName,
    ).toBe('Bob')
  })

  it.each([
    [
      'replaces the photo',
      '<vCard><FN>A</FN><photo><BINVAL>OLD</BINVAL></photo></VCARD>',
      'NE W\n',
      '<vCard><FN>A</FN><PHOTO><BINVAL>NEW</BINVAL></PHOTO></VCARD>',
    ],
    [
      'removes the photo',
      '<vCard><PHOTO><BINVAL>OLD</BINVAL></PHOTO><FN>A</FN></vCard>',
      null,
      '<vCard><FN>A</FN></vCard>',
    ],
    [
      'wraps a card without closing tag',
      '<vCard/>',
      'P',
      '<vCard><PHOTO><BINVAL>P</BINVAL></PHOTO></vCard>',
    ],
    [
      'starts a card when there is none',
      null,
      'P',
      '<vCard><PHOTO><BINVAL>P</BINVAL></PHOTO></vCard>',
    ],
  ])('%s', (_case, raw, photo, body) => {
    expect(vCardWithPhoto(raw, photo)).toBe(body)
  })
})

describe('profile requests', () => {
  it("reads another user's profile file and nothing for an empty user", async () => {
    request.mockResolvedValue({ id: 'req_1', data: [el('fileData', { _children: [vCard] })] })
    expect((await readProfileOf('ann'))?.displayName).toBe('Smith, Ann')
    expect(request).toHaveBeenCalledWith('fileRead', {
      type: 'vcard',
      fileName: '~ann/profile.vcf',
    })
    expect(await readProfileOf('')).toBeNull()
    expect(request).toHaveBeenCalledTimes(1)
  })

  it.each([
    ['No such file', false],
    ['Access denied', false],
    ['Internal server error', true],
  ])('a read failing with "%s" gives nothing (logged: %s)', async (message, logged) => {
    request.mockRejectedValue(new Error(message))
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined)
    expect(await readOwnProfile()).toBeNull()
    expect(warn).toHaveBeenCalledTimes(logged ? 1 : 0)
    if (logged) expect(warn.mock.calls[0]?.[0]).toBe('[profile] read profile.vcf failed:')
    warn.mockRestore()
  })

  it('writes the new photo into the stored card', async () => {
    request.mockResolvedValueOnce({ id: 'req_1', data: [el('fileData', { _children: [vCard] })] })
    request.mockResolvedValueOnce({ id: 'req_2', data: [] })
    await writeOwnPhoto('NEW')
    expect(request).toHaveBeenLastCalledWith('fileWrite', {
      type: 'vcard',
      fileName: 'profile.vcf',
      body: expect.stringMatching(
        /<EMAIL TYPE="WORK">.*<CATEGORIES\/><PHOTO><BINVAL>NEW<\/BINVAL><\/PHOTO><\/vCard>$/,
      ),
    })
  })

  it('does not overwrite a profile that could not be read', async () => {
    request.mockRejectedValueOnce(new Error('Not connected'))
    await expect(writeOwnPhoto('NEW')).rejects.toThrow('Not connected')
    expect(request).toHaveBeenCalledTimes(1)
  })
})
