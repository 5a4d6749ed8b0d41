// A task's files folder: the marker only names task folders of the user or the organiser, and
// the description's lines are replaced, not added twice.
import { describe, expect, it } from 'vitest'
import { trustedMarker, withoutTaskFileLines, withTaskFileLines } from '@/services/tasks/taskFiles'

describe('trustedMarker', () => {
  it.each([
    ['Task Attachments/Plan|rw', { folder: 'Task Attachments/Plan', writable: true }],
    ['~alice/Task Attachments/Plan|r', { folder: '~alice/Task Attachments/Plan', writable: false }],
    ['~bob/Task Attachments/Plan|rw', { folder: '~bob/Task Attachments/Plan', writable: true }],
    ['~carol/Task Attachments/Plan|rw', null],
    ['~bob/Private/Plan|rw', null],
    ['Private|rw', null],
    ['Task Attachments/..|rw', null],
    ['Task Attachments/.|rw', null],
    ['Task Attachments/../Private|rw', null],
    ['~bob/Task Attachments/a/b|rw', null],
    ['Task Attachments/|rw', null],
    ['~bob|rw', null],
  ])('[taskfiles:%s] gives %j', (inner, expected) => {
    const description = `Notes\n📎 Task files: https://x/\n[taskfiles:${inner}]`
    expect(trustedMarker(description, 'alice', 'bob@example.test')).toEqual(expected)
  })

  it('finds none in a description without a marker', () => {
    expect(trustedMarker('Just text [taskfiles:]', 'alice', 'bob')).toBeNull()
  })
})

describe('the description lines', () => {
  it('replaces the old link and marker with ones on the server origin', () => {
    const old =
      'Bring the slides\n\n📎 Task files: https://localhost/x\n[taskfiles:Task Attachments/Old|r]'
    const marker = { folder: '~alice/Task Attachments/Q1 review', writable: true }
    const text = withTaskFileLines(old, marker, 'https://mail.example.test')
    expect(text).toBe(
      'Bring the slides\n\n' +
        '📎 Task files: https://mail.example.test/filebrowser.wzqk?subDir=' +
        '~alice%2FTask%20Attachments%2FQ1%20review\n' +
        '[taskfiles:~alice/Task Attachments/Q1 review|rw]',
    )
    expect(withTaskFileLines(text, marker, 'https://mail.example.test')).toBe(text)
    expect(withoutTaskFileLines(text)).toBe('Bring the slides')
  })
})
