import { defineConfig } from 'vitest/config'

// The page in Debian's Chromium (tests/browser): Node drives the browser, so the tests run in
// Node; each file starts its own browser and servers. Files run one at a time: those against the
// groupware test server share the fixture's one instance and its control state.
export default defineConfig({
  test: {
    environment: 'node',
    include: ['tests/browser/**/*.test.ts'],
    testTimeout: 60_000,
    hookTimeout: 60_000,
    fileParallelism: false,
  },
})
