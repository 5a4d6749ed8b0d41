// The folder of a task's files: a name that stays one level below "Task Attachments", and rights
// written only to folders of the user's own storage.
import { describe, expect, it } from 'vitest'
import { ownFolderPath } from '@/services/files/attachmentFolders'
import { taskFolderName } from '@/services/tasks/taskFolder'
import { trustedFolder } from '@/services/tasks/taskFiles'

describe('taskFolderName', () => {
  it.each([
    ['Q1 review', 'Q1 review'],
    ['  ', 'Untitled Task'],
    ['a/b\\c:d*e?f"g<h>i|j', 'a_b_c_d_e_f_g_h_i_j'],
    ['..', '__'],
    ['.', '_'],
    ['../Private', '.._Private'],
    ['v1.2', 'v1.2'],
  ])('%j gives %j, a name the marker check takes', (summary, name) => {
    expect(taskFolderName(summary)).toBe(name)
    expect(trustedFolder(`Task Attachments/${taskFolderName(summary)}`, 'alice', '')).toBe(true)
  })
})

describe('ownFolderPath', () => {
  it.each([
    ['~alice/Task Attachments/Plan', '/Task Attachments/Plan'],
    ['~Alice@example.test/Task Attachments/Plan', '/Task Attachments/Plan'],
    ['Task Attachments/Plan', '/Task Attachments/Plan'],
    ['~bob/Task Attachments/Plan', null],
    ['~alice', null],
  ])('%j is %j for alice', (folder, own) => {
    expect(ownFolderPath(folder, 'alice@example.test')).toBe(own)
  })
})
