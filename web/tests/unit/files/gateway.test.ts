// The gateway helper's health check: asked at the server's origin through the host, present only
// when the answer names the helper, absent on any failure.
import { afterEach, describe, expect, it, vi } from 'vitest'

const fetchText = vi.hoisted(() => vi.fn<(url: string, timeoutMs: number) => Promise<string>>())
vi.mock('@/bridge/host', () => ({ host: () => ({ fetchText }) }))

const { originOf, probeGatewayHelper } = await import('@/services/files/gateway')

afterEach(() => {
  fetchText.mockReset()
  localStorage.clear()
})

describe('the gateway health check', () => {
  it.each([
    ['the helper', async () => 'zelvo-gateway-helper 1.0 ok', true],
    ['another page', async () => '<html>Not here</html>', false],
    [
      'a failure',
      async () => {
        throw new Error('aborted')
      },
      false,
    ],
  ])('%s answering: present %s', async (_, answer, present) => {
    fetchText.mockImplementation(answer)
    expect(await probeGatewayHelper('https://mail.example.test')).toBe(present)
    expect(fetchText).toHaveBeenCalledWith(
      'https://mail.example.test/sys/zelvogw.wzqk/health',
      3000,
    )
  })

  it("asks the stored server's origin by default", async () => {
    localStorage.setItem('vexmo_server', 'https://mail.example.test:8443/some/path')
    fetchText.mockResolvedValue('')
    await probeGatewayHelper()
    expect(fetchText.mock.calls[0]?.[0]).toBe(
      'https://mail.example.test:8443/sys/zelvogw.wzqk/health',
    )
  })

  it.each([
    ['https://mail.example.test/base/', 'https://mail.example.test'],
    ['', window.location.origin],
    ['not a url', window.location.origin],
    [undefined, window.location.origin],
  ])('the origin of %j is %j', (address, origin) => {
    expect(originOf(address)).toBe(origin)
  })
})
