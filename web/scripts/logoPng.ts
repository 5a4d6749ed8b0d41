// The product logo, logo.png: the program's default window icon (a blue field inside a darker
// frame, 32 x 32) scaled to 1024 x 1024, as an RGB PNG. The colours and the field are those of
// the icon the native side builds.
import { crc32, deflateSync } from 'node:zlib'

const ICON_SIDE = 32
const FRAME = [40, 100, 180] as const
const FIELD = [15, 148, 210] as const
const inField = (row: number, col: number) => row >= 5 && row <= 27 && col >= 1 && col <= 30

function chunk(type: string, data: Buffer): Buffer {
  const head = Buffer.alloc(8)
  head.writeUInt32BE(data.length, 0)
  head.write(type, 4, 'latin1')
  const crc = Buffer.alloc(4)
  crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), data])), 0)
  return Buffer.concat([head, data, crc])
}

export function logoPng(side = 1024): Buffer {
  const scale = side / ICON_SIDE
  const stride = 1 + side * 3
  const raw = Buffer.alloc(stride * side)
  for (let y = 0; y < side; y += 1) {
    raw[y * stride] = 0
    for (let x = 0; x < side; x += 1) {
      const colour = inField(Math.floor(y / scale), Math.floor(x / scale)) ? FIELD : FRAME
      raw.set(colour, y * stride + 1 + x * 3)
    }
  }
  const header = Buffer.alloc(13)
  header.writeUInt32BE(side, 0)
  header.writeUInt32BE(side, 4)
  header[8] = 8 // bits per channel
  header[9] = 2 // colour type: RGB
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', header),
    chunk('IDAT', deflateSync(raw, { level: 9 })),
    chunk('IEND', Buffer.alloc(0)),
  ])
}
