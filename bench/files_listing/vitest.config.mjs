// The files listing benchmark runs as one Vitest file in Node that drives Chromium (run from web/:
// npx vitest run --config ../bench/files_listing/vitest.config.mjs).
export default {
  test: {
    environment: 'node',
    dir: '../bench/files_listing',
    include: ['**/*.bench.ts'],
    globals: true,
    testTimeout: 900_000,
    hookTimeout: 120_000,
  },
}
