// A message as a PDF: the file name kept to safe letters, and the bridge's answers that fail.
import { beforeEach, describe, expect, it, vi } from 'vitest'
import type { HttpCallOptions, HttpCallResult } from '@/services/files/httpCall'

const httpCall = vi.fn<(url: string, options: HttpCallOptions) => Promise<HttpCallResult>>()
vi.mock('@/services/files/httpCall', () => ({
  httpCall: (url: string, options: HttpCallOptions) => httpCall(url, options),
}))

const { convertToPdf, pdfFileName } = await import('@/services/mail/pdfExport')

beforeEach(() => httpCall.mockReset())

describe('the file name', () => {
  it.each([
    ['Budget 2025', 'Budget 2025.pdf'],
    ['Re: Q3/Q4 plan?', 'Re_ Q3_Q4 plan_.pdf'],
    ['Grüße_aus-Köln', 'Grüße_aus-Köln.pdf'],
    ['../../etc', '______etc.pdf'],
    ['', 'message.pdf'],
    ['  ', 'message.pdf'],
  ])('%j gives %j', (subject, name) => {
    expect(pdfFileName(subject)).toBe(name)
  })
})

describe('the conversion', () => {
  it('posts the page as JSON to the bridge with a 15 s limit and answers the PDF', async () => {
    httpCall.mockResolvedValue({ responseCode: 200, body: '{"pdf":"JVBERi0="}' })
    expect(await convertToPdf('http://bridge.test:8200/', '<p>a & b</p>')).toBe('JVBERi0=')
    expect(httpCall).toHaveBeenCalledWith('http://bridge.test:8200/convert-to-pdf', {
      method: 'POST',
      contentType: 'application',
      contentSubtype: 'json',
      body: '{"html":"<p>a & b</p>"}',
      timeout: 15,
    })
  })

  it.each([
    [{ responseCode: 502, body: 'office down' }, 'PDF conversion failed: 502 office down'],
    [
      { responseCode: 200, body: '{"error":"no renderer"}' },
      'No PDF data in response: no renderer',
    ],
    [{ responseCode: 200, body: 'not json' }, 'No PDF data in response: not json'],
  ])('%j fails with %j', async (answer, text) => {
    httpCall.mockResolvedValue(answer)
    await expect(convertToPdf('http://bridge.test', '<p>x</p>')).rejects.toThrow(text)
  })
})
