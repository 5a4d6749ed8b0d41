// The chat history benchmark runs as one Vitest file in Node that drives Chromium (run from web/:
// npx vitest run --config ../bench/chat_history/vitest.config.mjs).
export default {
  test: {
    environment: "node",
    dir: "../bench/chat_history",
    include: ["**/*.bench.ts"],
    globals: true,
    testTimeout: 900_000,
    hookTimeout: 120_000,
  },
};
