// The profile photo shrink in a real browser: image decoding, canvas and JPEG encoding.
import { afterAll, beforeAll, describe, expect, it } from 'vitest'
import { openBrowser, type Browser } from './support/chromium'
import { startSourceServer, type SourceServer } from './support/sourceServer'

let browser: Browser
let source: SourceServer

beforeAll(async () => {
  source = await startSourceServer()
  browser = await openBrowser()
})

afterAll(async () => {
  await browser?.close()
  await source?.close()
})

type Shrunk =
  | { ok: true; jpeg: boolean; width: number; height: number }
  | { ok: false; error: string }

// Draws a `width` x `height` PNG (or, with width 0, a file that is no image), shrinks it with the
// page's own module and decodes the result again.
async function shrink(width: number, height: number): Promise<Shrunk> {
  const page = await browser.context.newPage()
  await page.goto(source.url())
  const result = (await page.evaluate(`(async () => {
    const { resizeImage } = await import('/src/services/avatars/resizeImage.ts');
    let file;
    if (${width} === 0) {
      file = new Blob(['not an image'], { type: 'image/png' });
    } else {
      const canvas = document.createElement('canvas');
      canvas.width = ${width};
      canvas.height = ${height};
      const g = canvas.getContext('2d');
      g.fillStyle = '#3b82f6';
      g.fillRect(0, 0, ${width}, ${height});
      file = await new Promise((resolve) => canvas.toBlob(resolve, 'image/png'));
    }
    let base64;
    try {
      base64 = await resizeImage(file);
    } catch (e) {
      return { ok: false, error: e.message };
    }
    const image = new Image();
    image.src = 'data:image/jpeg;base64,' + base64;
    await image.decode();
    return { ok: true, jpeg: atob(base64).startsWith('\\xff\\xd8\\xff'),
             width: image.naturalWidth, height: image.naturalHeight };
  })()`)) as Shrunk
  await page.close()
  return result
}

describe('resizeImage', () => {
  it.each([
    { from: [1024, 512], to: [256, 128] },
    { from: [300, 900], to: [85, 256] },
    { from: [100, 50], to: [100, 50] },
  ])('shrinks $from to $to as base64 JPEG', async ({ from, to }) => {
    expect(await shrink(from[0]!, from[1]!)).toEqual({
      ok: true,
      jpeg: true,
      width: to[0],
      height: to[1],
    })
  })

  it('refuses a file that is no image', async () => {
    expect(await shrink(0, 0)).toEqual({ ok: false, error: 'image load failed' })
  })
})
