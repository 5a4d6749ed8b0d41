// Mail view figures of the page in Chromium against the groupware test server:
//   list_scroll_p95_ms / list_scroll_ratio: the 95th percentile of a frame's own main-thread work
//     while the message list of 100,000 rows scrolls, against a bare virtual list of plain rows;
//   open_message_ms / open_message_ratio: a click on a 200 KB HTML message until its body is
//     painted (median of repeated opens; the first, with its download, is printed as
//     open_message_cold_ms), against sanitizing the same HTML into a bare frame.
// Headless Chromium paces frames at 60 Hz whatever --disable-gpu-vsync and
// --disable-frame-rate-limit say (frame_interval_p95_ms shows it), so the frame's work is timed
// inside the page instead of the interval between frames.
// ZELVO_BENCH_SCALE (default 1) shrinks the counts for a quick run.
import { cpSync, mkdirSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { chromium, type Page } from "playwright-core";
import { engineDir } from "../../web/tests/unit/engine/engineFiles";
import { BridgeStandIn } from "../../web/tests/browser/support/bridgeStandIn";
import { chromiumPath } from "../../web/tests/browser/support/chromium";
import { webDir } from "../../web/tests/browser/support/paths";
import {
  callExport,
  startSourceServer,
} from "../../web/tests/browser/support/sourceServer";
import {
  Control,
  proxyAnswers,
  startVexmo,
} from "../../web/tests/browser/protocol/vexmoPeer";

const scale = Number(process.env.ZELVO_BENCH_SCALE ?? "1");
const ROWS = Math.round(100_000 * scale);
const FRAMES = Math.max(30, Math.round(300 * scale));
const OPENS = Math.max(3, Math.round(9 * scale));
const ROW_HEIGHT = 48;
const scripts = `node_modules/.zelvo-test-engine-${process.pid}`;

it("mail view", async () => {
  mkdirSync(join(webDir, scripts), { recursive: true });
  for (const f of ["zelvo_engine.js", "zelvo_engine_bg.wasm"])
    cpSync(join(engineDir, f), join(webDir, scripts, f));
  const vexmo = startVexmo();
  const control = new Control(vexmo.info.CONTROL_URL as string);
  const source = await startSourceServer();
  const profile = mkdtempSync(join(tmpdir(), "zelvo-bench-chromium-"));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: chromiumPath,
    headless: true,
    viewport: { width: 1400, height: 900 },
    args: [
      "--headless",
      "--no-sandbox",
      "--disable-gpu",
      "--disable-gpu-vsync",
      "--disable-frame-rate-limit",
      "--no-first-run",
      "--disable-background-networking",
    ],
  });
  try {
    const open = async () => {
      const page = await context.newPage();
      await BridgeStandIn.install(page, {
        answers: proxyAnswers(vexmo.info.CA_FILE as string),
      });
      await page.goto(source.url());
      const call = async <T>(name: string, ...args: unknown[]): Promise<T> => {
        const out = await callExport(
          page,
          "/tests/browser/mailview/viewBenchDriver.ts",
          name,
          args,
        );
        if (!out.ok) throw new Error(`${name}: ${out.error}`);
        return out.value as T;
      };
      return { page, call };
    };
    const signedIn = async (
      page: Page,
      call: <T>(n: string, ...a: unknown[]) => Promise<T>,
    ) => {
      await call(
        "signIn",
        vexmo.info.HTTP_URL,
        "alice",
        vexmo.info.PASS,
        false,
        scripts,
      );
      await call("mountView", { MarkAsReadTimeout: "-1" });
      await page.waitForSelector(".mail-row");
    };

    // the list
    const view = await open();
    await signedIn(view.page, view.call);
    await view.call("fillRows", ROWS);
    await view.page.waitForSelector(`.mail-row[data-uid="1"]`);
    const list = await view.call<{ p95: number; intervalP95: number }>(
      "scrollWork",
      ".mail-list-scroller",
      ROW_HEIGHT * 7,
      FRAMES,
    );
    await view.page.close();
    const bare = await open();
    await bare.call("mountBareList", ROWS, ROW_HEIGHT);
    const plain = await bare.call<{ p95: number }>(
      "scrollWork",
      ".bare-scroller",
      ROW_HEIGHT * 7,
      FRAMES,
    );
    await bare.page.close();
    console.log(`list_scroll_p95_ms: ${list.p95.toFixed(2)}`);
    console.log(`list_scroll_ratio: ${(list.p95 / plain.p95).toFixed(2)}`);
    console.log(`frame_interval_p95_ms: ${list.intervalP95.toFixed(2)}`);

    // opening a large message
    await control.post("mail/special", { user: "alice", kinds: ["large"] });
    const reader = await open();
    await signedIn(reader.page, reader.call);
    const opened = await reader.call<{
      median: number;
      cold: number;
      loaded: number;
    }>("openTimes", "Large report", "Welcome 1", OPENS);
    if (opened.loaded < 200_000)
      throw new Error(`the large message has ${opened.loaded} bytes`);
    await reader.call("openTimes", "Large report", "Welcome 1", 1);
    const html = await reader.call<string>("openedHtml");
    const bareOpen = await reader.call<number>("bareOpenTimes", html, OPENS);
    console.log(`open_message_ms: ${opened.median.toFixed(1)}`);
    console.log(`open_message_ratio: ${(opened.median / bareOpen).toFixed(2)}`);
    console.log(`open_message_cold_ms: ${opened.cold.toFixed(1)}`);
  } finally {
    await context.close();
    rmSync(profile, { recursive: true, force: true });
    await source.close();
    vexmo.stop();
    rmSync(join(webDir, scripts), { recursive: true, force: true });
  }
});
