import { defineConfig } from 'vitest/config'

// The page in Debian's Chromium (tests/browser): Node drives the browser, so the tests run in
// Node; each file starts its own browser and servers (its own groupware test server too), so files
// may run side by side, as CTest runs them: one test per file. A run of them all here takes them
// one at a time, which keeps a developer's machine responsive.
export default defineConfig({
  test: {
    environment: 'node',
    include: ['tests/browser/**/*.test.ts'],
    // Only a bound for a test that hangs: each waits for its events, and a busy machine (Chromium,
    // its servers and the test server starting beside other builds) may take minutes. CTest
    // bounds each file as a whole.
    testTimeout: 300_000,
    hookTimeout: 300_000,
    // expect.poll gives up after a second by default: as long as the tests' other waits instead
    // (tests/browser/support/chromium.ts), below the bound above.
    expect: { poll: { timeout: 240_000 } },
    fileParallelism: false,
  },
})
