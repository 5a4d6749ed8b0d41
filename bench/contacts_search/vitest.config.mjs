// The contacts search benchmark runs as one Vitest file in Node that drives Chromium (run from web/:
// npx vitest run --config ../bench/contacts_search/vitest.config.mjs).
export default {
  test: {
    environment: 'node',
    dir: '../bench/contacts_search',
    include: ['**/*.bench.ts'],
    globals: true,
    testTimeout: 900_000,
    hookTimeout: 120_000,
  },
}
