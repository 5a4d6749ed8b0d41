// Chat history figures of the page in Chromium against the groupware test server, with the seeded
// 10,000-line log of alice and bob:
//   chat_first_chunk_ms: selecting the chat until the newest chunk is painted (the log's size
//     read, its newest chunk read, parsed and drawn); median of repeated selections afresh;
//   chat_open_10000_ms: reopening it with all 10,000 lines loaded, until painted;
//   chat_first_chunk_ratio: the first figure against the bare `fileRead` of that chunk.
// ZELVO_BENCH_SCALE (default 1) shrinks the repetitions for a quick run.
import { cpSync, mkdirSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { chromium } from "playwright-core";
import { engineDir } from "../../web/tests/unit/engine/engineFiles";
import { BridgeStandIn } from "../../web/tests/browser/support/bridgeStandIn";
import { chromiumPath } from "../../web/tests/browser/support/chromium";
import { webDir } from "../../web/tests/browser/support/paths";
import {
  callExport,
  startSourceServer,
} from "../../web/tests/browser/support/sourceServer";
import {
  proxyAnswers,
  startVexmo,
} from "../../web/tests/browser/protocol/vexmoPeer";

const scale = Number(process.env.ZELVO_BENCH_SCALE ?? "1");
const RUNS = Math.max(3, Math.round(21 * scale));
const PEER = "bob@example.test";
const NEWEST = "10000: ok";
const scripts = `node_modules/.zelvo-test-engine-${process.pid}`;

it("chat history", async () => {
  mkdirSync(join(webDir, scripts), { recursive: true });
  for (const f of ["zelvo_engine.js", "zelvo_engine_bg.wasm"])
    cpSync(join(engineDir, f), join(webDir, scripts, f));
  const vexmo = startVexmo();
  const source = await startSourceServer();
  const profile = mkdtempSync(join(tmpdir(), "zelvo-bench-chromium-"));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: chromiumPath,
    headless: true,
    viewport: { width: 1280, height: 800 },
    args: ["--headless", "--no-sandbox", "--disable-gpu", "--no-first-run"],
  });
  try {
    const page = await context.newPage();
    await BridgeStandIn.install(page, {
      answers: proxyAnswers(vexmo.info.CA_FILE as string),
    });
    await page.goto(source.url());
    const call = async <T>(name: string, ...args: unknown[]): Promise<T> => {
      const out = await callExport(
        page,
        "/tests/browser/chat/chatBenchDriver.ts",
        name,
        args,
      );
      if (!out.ok) throw new Error(`${name}: ${out.error}`);
      return out.value as T;
    };
    await call(
      "signIn",
      vexmo.info.HTTP_URL,
      "alice",
      vexmo.info.PASS,
      false,
      scripts,
    );
    await call("mountChat");
    await page.waitForSelector(`[data-peer="${PEER}"]`);
    const bare = await call<number>(
      "bareChunkReadTimes",
      `private/IM/${PEER}.log`,
      RUNS,
    );
    const first = await call<number>("firstChunkTimes", PEER, NEWEST, RUNS);
    const reopen = await call<{ median: number; lines: number }>(
      "reopenTimes",
      PEER,
      NEWEST,
      RUNS,
    );
    if (reopen.lines !== 10_000)
      throw new Error(`the chat holds ${reopen.lines} lines`);
    console.log(`chat_first_chunk_ms: ${first.toFixed(1)}`);
    console.log(`chat_open_10000_ms: ${reopen.median.toFixed(1)}`);
    console.log(`chat_first_chunk_ratio: ${(first / bare).toFixed(2)}`);
    console.log(`chat_chunk_read_ms: ${bare.toFixed(1)}`);
  } finally {
    await context.close();
    rmSync(profile, { recursive: true, force: true });
    await source.close();
    vexmo.stop();
    rmSync(join(webDir, scripts), { recursive: true, force: true });
  }
});
