// @vitest-environment node
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import path from 'node:path'
import { describe, expect, it } from 'vitest'

import { REQUIRED, checkDist } from '../../../scripts/check-dist.mjs'

function folder(files: Record<string, string>, dirs: string[] = []): string {
  const dir = mkdtempSync(path.join(tmpdir(), 'zelvo-dist-'))
  for (const name of REQUIRED) writeFileSync(path.join(dir, name), '')
  for (const [name, text] of Object.entries(files)) writeFileSync(path.join(dir, name), text)
  for (const d of dirs) mkdirSync(path.join(dir, d))
  return dir
}

describe('the check of the built folder', () => {
  it('accepts the carried files and catalogue names', () => {
    const dir = folder({
      'app.js': 'const v=()=>import("./LoginView.js");export{v as a}',
      'LoginView.js': 'import{a}from"./app.js"',
      'triangle-alert.js': '',
      'ResizeHandle.css': '',
    })
    expect(checkDist(dir)).toEqual([])
  })

  it.each([
    [{ 'wopi.wzqk': '' }, [], 'server script carried: wopi.wzqk'],
    [{ 'LoginView-3f2a.js': '' }, [], 'not a catalogue name: LoginView-3f2a.js'],
    [{}, ['assets'], 'not a plain file: assets'],
    [
      { 'app.js': 'import{h}from"./vue.js";' },
      [],
      'app.js imports at load: import{h}from"./vue.js"',
    ],
    [{ 'app.js': 'import "./x.js"' }, [], 'app.js imports at load: import "./x.js"'],
    [{ 'app.js': 'export*from"./y.js"' }, [], 'app.js imports at load: export*from"./y.js"'],
  ])('reports %j %j', (files, dirs, problem) => {
    expect(checkDist(folder(files, dirs))).toEqual([problem])
  })

  it('reports a missing carried file', () => {
    const dir = folder({})
    rmSync(path.join(dir, 'zelvo_engine_bg.wasm'))
    expect(checkDist(dir)).toEqual(['missing: zelvo_engine_bg.wasm'])
  })
})
