import { defineConfig } from 'vitest/config'

// The page in Debian's Chromium (tests/browser): Node drives the browser, so the tests run in
// Node; each file starts its own browser and servers.
export default defineConfig({
  test: {
    environment: 'node',
    include: ['tests/browser/**/*.test.ts'],
    testTimeout: 60_000,
    hookTimeout: 60_000,
    maxWorkers: 2,
  },
})
