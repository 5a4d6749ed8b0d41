import { afterEach, describe, expect, it, vi } from 'vitest'
import {
  getFileOpenProgram,
  loadDesktopSettings,
  saveDesktopSettings,
  type DesktopSettings,
} from '@/bridge/fileOpenSettings'

afterEach(() => localStorage.clear())

function settings(over: Partial<DesktopSettings>): void {
  saveDesktopSettings({ ...loadDesktopSettings(), ...over })
}

describe('getFileOpenProgram', () => {
  it.each([
    { what: 'defaults', stored: {}, file: 'report.pdf', program: 'system' },
    {
      what: 'an override matched case-insensitively',
      stored: { fileTypeOverrides: [{ extension: 'pdf', program: 'edge', customPath: '' }] },
      file: 'report.PDF',
      program: 'msedge',
    },
    {
      what: 'a custom override without a path',
      stored: { fileTypeOverrides: [{ extension: 'PDF', program: 'custom', customPath: '' }] },
      file: 'report.pdf',
      program: 'system',
    },
    {
      what: 'a custom override with a path',
      stored: {
        fileTypeOverrides: [{ extension: 'odt', program: 'custom', customPath: '/usr/bin/lo' }],
      },
      file: 'a.b.ODT',
      program: '/usr/bin/lo',
    },
    {
      what: 'the default handler',
      stored: { defaultFileHandler: 'firefox' },
      file: 'page.html',
      program: 'firefox',
    },
    {
      what: 'a custom default with a path',
      stored: { defaultFileHandler: 'custom', customDefaultPath: '/opt/viewer' },
      file: 'x.png',
      program: '/opt/viewer',
    },
    {
      what: 'a custom default without a path',
      stored: { defaultFileHandler: 'custom', customDefaultPath: '' },
      file: 'x.png',
      program: 'system',
    },
    {
      what: 'a name without extension skips the overrides',
      stored: {
        defaultFileHandler: 'chrome',
        fileTypeOverrides: [{ extension: '', program: 'firefox', customPath: '' }],
      },
      file: 'README',
      program: 'chrome',
    },
  ] as { what: string; stored: Partial<DesktopSettings>; file: string; program: string }[])(
    '$what',
    ({ stored, file, program }) => {
      settings(stored)
      expect(getFileOpenProgram(file)).toBe(program)
    },
  )
})

describe('desktop settings', () => {
  it('spread a stored object over the defaults', () => {
    localStorage.setItem('zelvo-desktop-settings', '{"defaultFileHandler":"chrome"}')
    expect(loadDesktopSettings()).toEqual({
      defaultFileHandler: 'chrome',
      customDefaultPath: '',
      fileTypeOverrides: [],
    })
  })

  it('give the defaults for unreadable JSON and log it', () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined)
    localStorage.setItem('zelvo-desktop-settings', '{nope')
    expect(loadDesktopSettings().defaultFileHandler).toBe('system')
    expect(warn.mock.calls[0]?.[0]).toBe('[Desktop Settings] Failed to load settings:')
    warn.mockRestore()
  })
})
