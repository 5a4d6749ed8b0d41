// The mail view benchmark runs as one Vitest file in Node that drives Chromium (run from web/:
// npx vitest run --config ../bench/mail_view/vitest.config.mjs).
export default {
  test: {
    environment: 'node',
    dir: '../bench/mail_view',
    include: ['**/*.bench.ts'],
    globals: true,
    testTimeout: 900_000,
    hookTimeout: 120_000,
  },
}
