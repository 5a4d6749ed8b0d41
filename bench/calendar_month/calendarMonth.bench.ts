// Calendar month figures of the page in Chromium, with 5,000 events in the current month:
//   calendar_month_5000_ms: mounting the month grid over the store until it is painted (events
//     mapped and painted by the page); median of repeated mounts; target at most 200;
//   calendar_month_ratio: that figure against the bare grid library given the same events.
// ZELVO_BENCH_SCALE (default 1) shrinks the events and repetitions for a quick run.
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { chromium } from "playwright-core";
import { BridgeStandIn } from "../../web/tests/browser/support/bridgeStandIn";
import { chromiumPath } from "../../web/tests/browser/support/chromium";
import { webDir } from "../../web/tests/browser/support/paths";
import {
  callExport,
  startSourceServer,
} from "../../web/tests/browser/support/sourceServer";

const scale = Number(process.env.ZELVO_BENCH_SCALE ?? "1");
const EVENTS = Math.max(100, Math.round(5000 * scale));
const RUNS = Math.max(3, Math.round(15 * scale));

it("calendar month", async () => {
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
    await BridgeStandIn.install(page, { answers: {} });
    await page.goto(source.url());
    await page.addScriptTag({
      path: join(webDir, "node_modules/fullcalendar/index.global.min.js"),
    });
    const call = async <T>(name: string, ...args: unknown[]): Promise<T> => {
      const out = await callExport(
        page,
        "/tests/browser/calendar/calendarBenchDriver.ts",
        name,
        args,
      );
      if (!out.ok) throw new Error(`${name}: ${out.error}`);
      return out.value as T;
    };
    const bare = await call<number>("bareTimes", EVENTS, RUNS);
    const grid = await call<number>("gridTimes", EVENTS, RUNS);
    console.log(`calendar_month_${EVENTS}_ms: ${grid.toFixed(1)}`);
    console.log(`calendar_month_ratio: ${(grid / bare).toFixed(2)}`);
    console.log(`calendar_month_bare_ms: ${bare.toFixed(1)}`);
  } finally {
    await context.close();
    rmSync(profile, { recursive: true, force: true });
    await source.close();
  }
});
