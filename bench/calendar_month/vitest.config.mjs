// The calendar month benchmark runs as one Vitest file in Node that drives Chromium (run from
// web/: npx vitest run --config ../bench/calendar_month/vitest.config.mjs).
export default {
  test: {
    environment: "node",
    dir: "../bench/calendar_month",
    include: ["**/*.bench.ts"],
    globals: true,
    testTimeout: 900_000,
    hookTimeout: 120_000,
  },
};
