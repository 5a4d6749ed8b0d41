// Files view figures of the page in Chromium against the groupware test server, on a folder of
// 10,000 files that the files index holds:
//   files_folder_10000_ms: opening the folder until it is painted (median of repeated opens): the
//     first screenful of items, the rest following in later frames (all of them must appear);
//   files_attr_requests: attribute requests the opens needed (the index covers every item: 0);
//   files_folder_ratio: against the bare `fileList` round trip of the same folder, same run.
// ZELVO_BENCH_SCALE (default 1) shrinks the folder for a quick run.
import {
  mailSession,
  nativeDownload,
} from "../../web/tests/browser/support/mailSession";

const scale = Number(process.env.ZELVO_BENCH_SCALE ?? "1");
const ENTRIES = Math.round(10_000 * scale);
const OPENS = Math.max(3, Math.round(9 * scale));
const BATCH = 50;

const session = mailSession({
  driver: "/tests/browser/files/filesDriver.ts",
  sqlJs: true,
});

const median = (values: number[]) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)] as number;
};

it("files listing", async () => {
  await session.control.post("files/limits", {
    user: "alice",
    sizeLimit: 1e9,
    filesLimit: ENTRIES * 2,
  });
  await session.control.post("files/dir", { user: "alice", path: "Big" });
  for (let i = 0; i < ENTRIES; i += BATCH) {
    await Promise.all(
      Array.from({ length: Math.min(BATCH, ENTRIES - i) }, (_, k) =>
        session.control.post("files/write", {
          user: "alice",
          path: `Big/file-${String(i + k).padStart(5, "0")}.txt`,
          text: "x",
          quiet: true,
        }),
      ),
    );
  }
  const p = await session.signedIn({
    viewport: { width: 1400, height: 900 },
    answers: { download_file_base64: nativeDownload },
  });
  const started = await p.call<{ indexReady: boolean }>("startFiles");
  if (!started.indexReady) throw new Error("the files index did not load");
  await p.call("mountFiles");
  await p.page.waitForSelector(
    '[data-testid="files-items"], [data-testid="files-empty"]',
  );

  const attrBefore = (await session.control.log()).filter((e) =>
    e.ops.includes("fileAttrRead"),
  ).length;
  const opens: number[] = [];
  const bare: number[] = [];
  for (let i = 0; i < OPENS; i += 1) {
    await p.call("openTimed", "/");
    opens.push(await p.call<number>("openTimed", "/Big"));
    bare.push(await p.call<number>("bareListMs", "/Big"));
  }
  // the first screenful is painted at once; the rest of the folder follows frame by frame
  await p.page.waitForFunction(
    (n) => document.querySelectorAll(".file-item").length === n,
    ENTRIES,
    { timeout: 120_000 },
  );
  const attrRequests =
    (await session.control.log()).filter((e) => e.ops.includes("fileAttrRead"))
      .length - attrBefore;
  console.log(`files_folder_entries: ${ENTRIES}`);
  console.log(`files_folder_10000_ms: ${median(opens).toFixed(1)}`);
  console.log(`files_attr_requests: ${attrRequests}`);
  console.log(
    `files_folder_ratio: ${(median(opens) / median(bare)).toFixed(2)}`,
  );
});
