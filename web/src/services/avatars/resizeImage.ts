export interface ResizeOptions {
  maxDim?: number
  quality?: number
}

function loadImage(file: Blob): Promise<HTMLImageElement> {
  return new Promise((resolve, reject) => {
    const url = URL.createObjectURL(file)
    const image = new Image()
    image.onload = () => {
      URL.revokeObjectURL(url)
      if (image.naturalWidth > 0 && image.naturalHeight > 0) resolve(image)
      else reject(new Error('image load failed'))
    }
    image.onerror = () => {
      URL.revokeObjectURL(url)
      reject(new Error('image load failed'))
    }
    image.src = url
  })
}

/** The size an image is drawn at: its larger side at most `maxDim`, never enlarged. */
export function scaledSize(
  width: number,
  height: number,
  maxDim: number,
): { width: number; height: number } {
  const scale = Math.min(1, maxDim / Math.max(width, height))
  return { width: Math.round(width * scale), height: Math.round(height * scale) }
}

/** Shrinks an image file to a profile photo: base64 JPEG text, larger side at most `maxDim`. */
export async function resizeImage(
  file: Blob,
  { maxDim = 256, quality = 0.85 }: ResizeOptions = {},
): Promise<string> {
  const image = await loadImage(file)
  const size = scaledSize(image.naturalWidth, image.naturalHeight, maxDim)
  const canvas = document.createElement('canvas')
  canvas.width = size.width
  canvas.height = size.height
  const context = canvas.getContext('2d')
  if (!context) throw new Error('canvas 2d unavailable')
  context.drawImage(image, 0, 0, size.width, size.height)
  const dataUrl = canvas.toDataURL('image/jpeg', quality)
  return dataUrl.slice(dataUrl.indexOf(',') + 1)
}
