#!/usr/bin/env node
// Builds the page into OUT_DIR for the program to carry: installs the pinned npm packages when
// package-lock.json changed since the last install (the stamp scripts/bootstrap keeps too), then
// runs Vite with the engine's build folder (empty: the engine is not carried).
// Usage: node web/scripts/build-dist.mjs OUT_DIR ENGINE_DIR
import { spawnSync } from 'node:child_process'
import { copyFileSync, existsSync, readFileSync } from 'node:fs'
import path from 'node:path'
import { fileURLToPath } from 'node:url'

const [outDir, engineDir = ''] = process.argv.slice(2)
if (!outDir) {
  console.error('usage: build-dist.mjs OUT_DIR ENGINE_DIR')
  process.exit(2)
}
const webDir = fileURLToPath(new URL('..', import.meta.url))

function run(command, args, env = process.env) {
  const result = spawnSync(command, args, { cwd: webDir, env, stdio: 'inherit' })
  if (result.status !== 0) {
    console.error(
      `${command} ${args.join(' ')} failed (${result.error ?? `exit ${result.status}`})`,
    )
    process.exit(1)
  }
}

const lock = path.join(webDir, 'package-lock.json')
const stamp = path.join(webDir, 'node_modules', '.zelvo-lock-stamp')
if (!existsSync(stamp) || !readFileSync(stamp).equals(readFileSync(lock))) {
  run('npm', ['ci', '--no-audit', '--no-fund'])
  copyFileSync(lock, stamp)
}

run(
  process.execPath,
  [path.join(webDir, 'node_modules/vite/bin/vite.js'), 'build', '--logLevel', 'warn'],
  {
    ...process.env,
    ZELVO_WEB_OUT: path.resolve(outDir),
    ZELVO_ENGINE_DIR: engineDir,
  },
)
