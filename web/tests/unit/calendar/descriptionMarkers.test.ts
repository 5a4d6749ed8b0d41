import { describe, expect, it } from 'vitest'
import {
  locationLink,
  readDescription,
  trustedFolder,
} from '@/services/calendar/descriptionMarkers'

describe('event folder markers', () => {
  it.each([
    ['own folder', '~alice/Event Attachments/Kick-off', '~alice/Event Attachments/Kick-off'],
    ['own folder without owner', 'Event Attachments/Kick-off', '~alice/Event Attachments/Kick-off'],
    ["the organiser's folder", '~bob/Event Attachments/Plan', '~bob/Event Attachments/Plan'],
    [
      'by full address',
      '~bob@example.test/Event Attachments/Plan',
      '~bob@example.test/Event Attachments/Plan',
    ],
    ['a third user', '~mallory/Event Attachments/Plan', null],
    ['another folder', '~bob/Documents', null],
    ['a deeper folder', '~bob/Event Attachments/a/b', null],
    ['a parent segment', '~bob/Event Attachments/..', null],
    ['a dot segment', 'Event Attachments/.', null],
    ['the root itself', 'Event Attachments', null],
  ])('%s', (_name, raw, expected) => {
    expect(trustedFolder(raw, 'alice', 'bob@example.test')).toBe(expected)
  })

  it('reads markers and links and shows only the text', () => {
    const read = readDescription(
      'Agenda first\n📎 Event files: https://x.test/f\n🔗 plan.pdf: https://x.test/p\n' +
        '📎 notes.txt: https://x.test/n\n📤 Drop files for this event: https://x.test/d\n' +
        '[file:/Docs/a.pdf|a.pdf|120]\n[eventfiles:~bob/Event Attachments/Plan|r]',
      'alice',
      'bob',
    )
    expect(read).toEqual({
      text: 'Agenda first',
      folder: { path: '~bob/Event Attachments/Plan', writable: false },
      links: [
        { name: 'plan.pdf', url: 'https://x.test/p' },
        { name: 'notes.txt', url: 'https://x.test/n' },
      ],
      files: [{ path: '/Docs/a.pdf', name: 'a.pdf', size: 120 }],
    })
  })

  it('drops a hostile marker but still hides it', () => {
    const read = readDescription('Hi\n[eventfiles:~mallory/Private|rw]', 'alice', 'bob')
    expect(read.folder).toBeNull()
    expect(read.text).toBe('Hi')
  })
})

describe('location links', () => {
  it.each([
    ['https://meet.example.test/r/1', 'https://meet.example.test/r/1'],
    ['Zoom: https://zoom.us/j/1 (pw 2)', 'https://zoom.us/j/1'],
    ['javascript://alert(1)', null],
    ['file:///etc/passwd', null],
    ['Room 4', null],
  ])('%s', (location, expected) => {
    expect(locationLink(location)).toBe(expected)
  })
})
