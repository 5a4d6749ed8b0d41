// Mail data figures of the page in Chromium against the groupware test server:
//   folder_open_100k_ms / folder_open_ratio: a cached folder of 100,000 messages until its first
//     rows show, against the engine's own read of the same 50 rows in the same page;
//   first_sync_10k_ms / first_sync_ratio: the first offline sync of 10,000 messages, against a
//     bare loop of the same requests with the same 10 ms pause per page;
//   cache_save_100k_ms: writing the cache file of those 100,000 summaries (for information).
// ZELVO_BENCH_SCALE (default 1) shrinks the counts for a quick run.
import { cpSync, mkdirSync, rmSync } from 'node:fs'
import { join } from 'node:path'
import { engineDir } from '../../web/tests/unit/engine/engineFiles'
import { BridgeStandIn } from '../../web/tests/browser/support/bridgeStandIn'
import { openBrowser } from '../../web/tests/browser/support/chromium'
import { webDir } from '../../web/tests/browser/support/paths'
import { callExport, startSourceServer } from '../../web/tests/browser/support/sourceServer'
import { Control, proxyAnswers, startVexmo } from '../../web/tests/browser/protocol/vexmoPeer'

const scale = Number(process.env.ZELVO_BENCH_SCALE ?? '1')
const BIG = Math.round(100_000 * scale)
const SYNC = Math.round(10_000 * scale)
// a folder of this process's own under the served root: runs side by side do not share it
const engineServed = `node_modules/.zelvo-test-engine-${process.pid}`
const engineCopy = join(webDir, engineServed)

it('mail data', async () => {
  mkdirSync(engineCopy, { recursive: true })
  for (const f of ['zelvo_engine.js', 'zelvo_engine_bg.wasm'])
    cpSync(join(engineDir, f), join(engineCopy, f))
  const vexmo = startVexmo()
  const control = new Control(vexmo.info.CONTROL_URL as string)
  const source = await startSourceServer()
  const browser = await openBrowser()
  try {
    const page = await browser.context.newPage()
    const files = new Map<string, string>()
    await BridgeStandIn.install(page, {
      answers: {
        ...proxyAnswers(vexmo.info.CA_FILE as string),
        get_cache_file_path: (a) => `/cache/${String(a.username)}_cache.json`,
        read_cache_file: (a) => files.get(String(a.filePath)) ?? '',
        write_cache_file: (a) => {
          files.set(String(a.filePath), String(a.content))
          return true
        },
      },
    })
    await page.goto(source.url())
    const call = async <T>(module: string, name: string, ...args: unknown[]): Promise<T> => {
      const out = await callExport(page, `/tests/browser/mail/${module}.ts`, name, args)
      if (!out.ok) throw new Error(`${name}: ${out.error}`)
      return out.value as T
    }
    await control.post('mail/seed', {
      user: 'alice',
      mailbox: 'Projects/2026',
      count: SYNC,
    })
    await call(
      'pageDriver',
      'signIn',
      vexmo.info.HTTP_URL,
      'alice',
      vexmo.info.PASS,
      true,
      engineServed,
    )

    await call('benchDriver', 'fillCache', 'Projects', BIG)
    const open = await call<{ open: number; bare: number }>(
      'benchDriver',
      'folderOpen',
      'Projects',
      'INBOX',
      5,
    )
    console.log(`folder_open_100k_ms: ${open.open.toFixed(1)}`)
    console.log(`folder_open_ratio: ${(open.open / open.bare).toFixed(2)}`)
    const save = await call<{ ms: number; wrote: boolean }>(
      'benchDriver',
      'cacheSave',
      'Projects',
      BIG,
    )
    if (!save.wrote) throw new Error('the cache was not saved')
    console.log(`cache_save_100k_ms: ${save.ms.toFixed(1)}`)

    const sync = await call<{ count: number; sync: number; bare: number }>(
      'benchDriver',
      'firstSync',
      'Projects/2026',
    )
    if (sync.count !== SYNC) throw new Error(`synced ${sync.count} of ${SYNC}`)
    console.log(`first_sync_10k_ms: ${sync.sync.toFixed(1)}`)
    console.log(`first_sync_ratio: ${(sync.sync / sync.bare).toFixed(2)}`)
  } finally {
    await browser.close()
    await source.close()
    vexmo.stop()
    rmSync(engineCopy, { recursive: true, force: true })
  }
})
