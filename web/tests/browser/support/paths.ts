// Folders the browser tests work on.
import { dirname, resolve } from 'node:path'
import { fileURLToPath } from 'node:url'

export const webDir = resolve(dirname(fileURLToPath(import.meta.url)), '../../..')

// The built page: ZELVO_WEB_DIST_DIR when set (CTest points it at the build's output), else the
// folder `vite build` writes by default.
export const distDir = process.env.ZELVO_WEB_DIST_DIR ?? resolve(webDir, 'dist')
