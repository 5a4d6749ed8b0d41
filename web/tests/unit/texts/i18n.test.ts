import { afterEach, describe, expect, it, vi } from 'vitest'
import { defineComponent, nextTick } from 'vue'
import { mount } from '@vue/test-utils'
import {
  applyLanguage,
  currentLocale,
  initTexts,
  installTexts,
  persistLocale,
  registerLocale,
  setLanguage,
  setLocale,
  startLanguage,
  t,
  translate,
} from '@/texts/i18n'
import { en } from '@/texts/en'

afterEach(() => {
  setLocale('en')
  localStorage.clear()
  vi.restoreAllMocks()
})

describe('lookup', () => {
  it('shows the key itself when no table has it', () => {
    expect(translate('settings.navDevices')).toBe('settings.navDevices')
    expect(translate('no.such.key')).toBe('no.such.key')
  })

  it('reads only texts, never inherited object members', () => {
    expect(translate('constructor')).toBe('constructor')
    expect(translate('nav.toString')).toBe('nav.toString')
  })

  it('takes only keys of the English table', () => {
    // @ts-expect-error a mistyped key fails the type check
    expect(t('viewer.replyAl')).toBe('viewer.replyAl')
    expect(t('viewer.replyAll')).toBe('Reply all')
  })

  it('uses the current language and follows a switch', () => {
    expect(t('nav.mail')).toBe('Mail')
    setLocale('de')
    expect(t('nav.mail')).toBe('E-Mail')
  })
})

describe('placeholders', () => {
  it.each([
    ['^0 wants to add you as a buddy.', ['Ann'], 'Ann wants to add you as a buddy.'],
    ['^0 and ^1, not ^3', ['a', 'b'], 'a and b, not ^3'],
    ['{0} of {1}', [3, 7], '3 of 7'],
    ['{0} of {2}', [3, 7], '3 of {2}'],
    ['^0^0 ^10', ['x'], 'xx ^10'],
    ['On {date}, {from} wrote:', [{ date: 'Mon', from: 'Bo' }], 'On Mon, Bo wrote:'],
    ['{date} {missing} {toString}', [{ date: 'Mon' }], 'Mon {missing} {toString}'],
    ['{name} and {0}', ['Ann'], '{name} and Ann'],
    ['{name}', [{ name: 'A' }, { name: 'B' }], '{name}'],
    ['^0 then {1}', ['{1}', 'B'], '{1} then B'],
  ])('fills %j with %j', (text, values, expected) => {
    registerLocale('xx', { g: { k: text } })
    setLocale('xx')
    expect(translate('g.k', values)).toBe(expected)
  })

  it('fills a text from the built-in table', () => {
    expect(t('dialog.wantsToAdd', ['Ann'])).toBe('Ann wants to add you as a buddy.')
    setLocale('de')
    expect(t('dialog.wantsToAdd', ['Ann'])).toBe('Ann möchte Sie als Buddy hinzufügen.')
  })

  it('leaves the text as stored without values', () => {
    expect(t('dialog.wantsToAdd')).toBe('^0 wants to add you as a buddy.')
    expect(t('dialog.wantsToAdd', [])).toBe('^0 wants to add you as a buddy.')
  })

  it('treats one object argument as one named value', () => {
    registerLocale('xx', { g: { k: 'Dear {name}' } })
    setLocale('xx')
    expect(translate('g.k', { name: 'Ann' })).toBe('Dear Ann')
  })

  it('fills placeholders of a key shown as itself', () => {
    expect(translate('missing.^0', ['x'])).toBe('missing.x')
  })
})

describe('registration', () => {
  it('keeps only texts, flattened to dotted keys', () => {
    registerLocale('xx', {
      g: { text: 'T', list: ['a'], count: 3, empty: {}, none: null },
      other: { deep: { leaf: 'D' } },
    })
    setLocale('xx')
    expect(translate('g.text')).toBe('T')
    expect(translate('other.deep.leaf')).toBe('D')
    for (const key of ['g.list', 'g.count', 'g.empty', 'g.none', 'g.list.0']) {
      expect(translate(key)).toBe(key)
    }
  })

  it('replaces an earlier table under the same code', () => {
    registerLocale('xx', { g: { a: 'first', b: 'only first' } })
    registerLocale('xx', { g: { a: 'second' } })
    setLocale('xx')
    expect(translate('g.a')).toBe('second')
    expect(translate('g.b')).toBe('g.b')
  })

  it('falls back to English for a key another table lacks', () => {
    registerLocale('xx', { g: {} })
    setLocale('xx')
    expect(t('nav.mail')).toBe('Mail')
  })

  it('re-renders texts after the current table is replaced', async () => {
    registerLocale('xx', { g: { a: 'old' } })
    setLocale('xx')
    const wrapper = mountText('g.a')
    registerLocale('xx', { g: { a: 'new' } })
    await nextTick()
    expect(wrapper.text()).toBe('new')
  })
})

function mountText(key: string) {
  const Shows = defineComponent({
    props: { k: { type: String, required: true } },
    template: '<p>{{ $t(k) }}</p>',
  })
  return mount(Shows, { props: { k: key }, global: { plugins: [{ install: installTexts }] } })
}

describe('language switching', () => {
  it('keeps the language and warns for a code without a table', () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {})
    setLocale('de')
    setLocale('fr')
    expect(currentLocale.value).toBe('de')
    expect(warn).toHaveBeenCalledWith('[i18n] Locale "fr" not loaded, keeping "de"')
  })

  it('switches through the writable current-language value', () => {
    currentLocale.value = 'de'
    expect(t('nav.signOut')).toBe('Abmelden')
  })

  it('re-renders mounted texts on a switch', async () => {
    const wrapper = mountText('nav.calendar')
    expect(wrapper.text()).toBe('Calendar')
    setLocale('de')
    await nextTick()
    expect(wrapper.text()).toBe('Kalender')
  })

  it('applies and remembers only known, non-empty codes', () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {})
    applyLanguage('')
    applyLanguage('fr')
    expect(currentLocale.value).toBe('en')
    expect(localStorage.getItem('zelvo-locale')).toBeNull()
    applyLanguage('de')
    expect(currentLocale.value).toBe('de')
    expect(localStorage.getItem('zelvo-locale')).toBe('de')
    expect(warn).not.toHaveBeenCalled()
  })

  it('setLanguage switches and writes the code', () => {
    setLanguage('de')
    expect(currentLocale.value).toBe('de')
    expect(localStorage.getItem('zelvo-locale')).toBe('de')
  })

  it('ignores storage errors when remembering', () => {
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new DOMException('full', 'QuotaExceededError')
    })
    expect(() => persistLocale('de')).not.toThrow()
    expect(() => setLanguage('de')).not.toThrow()
    expect(currentLocale.value).toBe('de')
  })
})

describe('start-up language', () => {
  it.each([
    ['de', 'en-US', 'de'],
    ['en', 'de-DE', 'en'],
    ['fr', 'de-AT', 'de'],
    ['fr', 'fr-FR', 'en'],
    [null, 'de', 'de'],
    [null, 'de-CH', 'de'],
    [null, 'deu', 'en'],
    ['', '', 'en'],
    [null, undefined, 'en'],
  ])('stored %j, browser %j -> %s', (stored, tag, expected) => {
    expect(startLanguage(stored, tag)).toBe(expected)
  })

  it('reads the stored code and the browser language', () => {
    vi.spyOn(navigator, 'language', 'get').mockReturnValue('de-AT')
    localStorage.setItem('zelvo-locale', 'xx-unknown')
    initTexts()
    expect(currentLocale.value).toBe('de')
    localStorage.setItem('zelvo-locale', 'en')
    initTexts()
    expect(currentLocale.value).toBe('en')
  })

  it('starts in English when storage cannot be read', () => {
    vi.spyOn(navigator, 'language', 'get').mockReturnValue('fr-FR')
    vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new DOMException('denied', 'SecurityError')
    })
    setLocale('de')
    initTexts()
    expect(currentLocale.value).toBe('en')
  })

  it('registers the built-in tables on load', () => {
    expect(t('app.name')).toBe(en.app.name)
  })
})
