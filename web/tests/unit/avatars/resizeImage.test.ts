import { afterEach, describe, expect, it, vi } from 'vitest'
import { resizeImage, scaledSize } from '@/services/avatars/resizeImage'

/** An image element that "loads" at the given natural size, or fails when width is 0. */
function stubImage(width: number, height: number): void {
  class FakeImage {
    naturalWidth = width
    naturalHeight = height
    onload: (() => void) | null = null
    onerror: (() => void) | null = null
    set src(_url: string) {
      queueMicrotask(() => (width > 0 ? this.onload?.() : this.onerror?.()))
    }
  }
  vi.stubGlobal('Image', FakeImage)
}

function stubCanvas(context: object | null) {
  const canvas = {
    width: 0,
    height: 0,
    getContext: vi.fn(() => context),
    toDataURL: vi.fn(() => 'data:image/jpeg;base64,/9j/AAA='),
  }
  const create = document.createElement.bind(document)
  vi.spyOn(document, 'createElement').mockImplementation((tag: string) =>
    tag === 'canvas' ? (canvas as unknown as HTMLCanvasElement) : create(tag),
  )
  return canvas
}

afterEach(() => {
  vi.unstubAllGlobals()
  vi.restoreAllMocks()
})

describe('resizeImage', () => {
  it.each([
    [1024, 512, 256, { width: 256, height: 128 }],
    [300, 1000, 256, { width: 77, height: 256 }],
    [100, 50, 256, { width: 100, height: 50 }],
  ])('%i×%i within %i → %o', (w, h, max, size) => {
    expect(scaledSize(w, h, max)).toEqual(size)
  })

  it('draws on a canvas of the scaled size and returns the base64 of the JPEG', async () => {
    stubImage(1024, 512)
    const context = { drawImage: vi.fn() }
    const canvas = stubCanvas(context)
    const result = await resizeImage(new Blob(['x'], { type: 'image/png' }))
    expect(result).toBe('/9j/AAA=')
    expect([canvas.width, canvas.height]).toEqual([256, 128])
    expect(context.drawImage).toHaveBeenCalledWith(expect.anything(), 0, 0, 256, 128)
    expect(canvas.toDataURL).toHaveBeenCalledWith('image/jpeg', 0.85)
  })

  it.each([
    ['an image that does not load', 0, { drawImage: vi.fn() }, 'image load failed'],
    ['a canvas without 2d context', 10, null, 'canvas 2d unavailable'],
  ])('fails for %s', async (_case, width, context, message) => {
    stubImage(width, 10)
    stubCanvas(context)
    await expect(resizeImage(new Blob(['x']))).rejects.toThrow(message)
  })
})
