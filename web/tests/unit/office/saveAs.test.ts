// The name Save As writes: the original's extension is added once, whatever its case.
import { describe, expect, it } from 'vitest'
import { saveAsName } from '@/services/office/officeDocuments'

describe('Save As names', () => {
  it.each([
    ['report', 'plan.docx', 'report.docx'],
    ['report.docx', 'plan.docx', 'report.docx'],
    ['Report.DOCX', 'plan.docx', 'Report.DOCX'],
    ['sheet.xlsx', 'plan.docx', 'sheet.xlsx.docx'],
    ['budget v2', 'Budget.XLSX', 'budget v2.xlsx'],
    ['notes', 'README', 'notes'],
  ])('%j saving %j gives %j', (chosen, original, name) => {
    expect(saveAsName(chosen, original)).toBe(name)
  })
})
