// Text search of the page's mail index in Chromium:
//   index_search_ms: median time of 20 fixed queries (each matching up to 2,000 messages) over
//     100,000 indexed messages, through the index's search with its result records;
//   index_search_ratio: that against the bare sql.js statement of the same queries in the same page;
//   index_search_third_ms: a word in a third of all mail (for information).
// ZELVO_BENCH_SCALE (default 1) shrinks the count for a quick run.
import {
  cpSync,
  mkdirSync,
  readFileSync,
  rmSync,
  writeFileSync,
} from "node:fs";
import { join } from "node:path";
import { sqlLoaderModule } from "../../web/scripts/carriedFiles";
import { BridgeStandIn } from "../../web/tests/browser/support/bridgeStandIn";
import { openBrowser } from "../../web/tests/browser/support/chromium";
import { webDir } from "../../web/tests/browser/support/paths";
import {
  callExport,
  startSourceServer,
} from "../../web/tests/browser/support/sourceServer";

const scale = Number(process.env.ZELVO_BENCH_SCALE ?? "1");
const COUNT = Math.round(100_000 * scale);
const scriptsPath = "/node_modules/.zelvo-bench-search/";
const scriptsDir = join(webDir, scriptsPath);
const driver = "/tests/browser/search/indexSearchBench.ts";

it("index search", async () => {
  mkdirSync(scriptsDir, { recursive: true });
  const sqlDist = join(webDir, "node_modules/sql.js/dist");
  cpSync(join(sqlDist, "sql-wasm.wasm"), join(scriptsDir, "sql-wasm.wasm"));
  writeFileSync(
    join(scriptsDir, "sql-wasm-browser.js"),
    sqlLoaderModule(readFileSync(join(sqlDist, "sql-wasm-browser.js"), "utf8")),
  );
  const source = await startSourceServer();
  const browser = await openBrowser();
  try {
    const page = await browser.context.newPage();
    await BridgeStandIn.install(page);
    await page.goto(source.url());
    const call = async <T>(name: string, ...args: unknown[]): Promise<T> => {
      const out = await callExport(page, driver, name, args);
      if (!out.ok) throw new Error(`${name}: ${out.error}`);
      return out.value as T;
    };
    const built = await call<{ rows: number }>("build", COUNT, scriptsPath);
    if (built.rows !== COUNT) throw new Error(`index holds ${built.rows} rows`);
    await call("measure", 1);
    const m = await call<{
      index: number;
      bare: number;
      most: number;
      third: number;
      thirdBare: number;
      thirdFound: number;
    }>("measure", 3);
    console.log(`index_search_ms: ${m.index.toFixed(1)}`);
    console.log(`index_search_ratio: ${(m.index / m.bare).toFixed(2)}`);
    console.log(
      `index_search_third_ms: ${m.third.toFixed(1)} (${m.thirdFound} results, bare ` +
        `${m.thirdBare.toFixed(1)} ms; information)`,
    );
    console.log(
      `(queries matched up to ${m.most} messages; bare ${m.bare.toFixed(1)} ms)`,
    );
  } finally {
    await browser.close();
    await source.close();
    rmSync(scriptsDir, { recursive: true, force: true });
  }
});
