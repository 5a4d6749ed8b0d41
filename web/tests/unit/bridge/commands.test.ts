// @vitest-environment node
import { readdirSync, readFileSync } from 'node:fs'
import path from 'node:path'
import { describe, expect, it } from 'vitest'
import { invoke } from '@/bridge/native'

const sourceDir = process.env.ZELVO_SOURCE_DIR ?? path.resolve(__dirname, '../../../..')

/** The command names of the page's table, read from its source. */
function tableNames(): string[] {
  const text = readFileSync(path.join(sourceDir, 'web/src/bridge/commands.ts'), 'utf8')
  const body = text.slice(text.indexOf('export interface NativeCommands {'))
  const block = body.slice(0, body.indexOf('\n}\n'))
  return [...block.matchAll(/^ {2}'?([\w:|]+)'?: \{/gm)].map((m) => m[1]!)
}

/** Every command the native side registers: the command tables and the host's own commands. */
function nativeNames(): Set<string> {
  const names = new Set<string>()
  const commandsDir = path.join(sourceDir, 'src/commands')
  for (const file of readdirSync(commandsDir).filter((f) => f.endsWith('.cpp'))) {
    const text = readFileSync(path.join(commandsDir, file), 'utf8')
    for (const m of text.matchAll(/table\.add\(\s*"([\w]+)"/g)) names.add(m[1]!)
  }
  const plugins = readFileSync(path.join(sourceDir, 'src/host/plugin_commands.cpp'), 'utf8')
  for (const m of plugins.matchAll(/\{"(plugin:[\w]+\|[\w]+)", \w+\}/g)) names.add(m[1]!)
  return names
}

describe('the native command table', () => {
  it('names only commands the native side answers', () => {
    const page = tableNames()
    expect(page.length).toBeGreaterThan(50)
    const native = nativeNames()
    expect(page.filter((name) => !native.has(name))).toEqual([])
  })

  it('is the only way to call: names and argument shapes come from it', () => {
    // Checked when the tests are type-checked: each line must stay an error.
    const refused = () => [
      // @ts-expect-error a command the native side refuses
      invoke('plugin:window|destroy', { label: 'main' }),
      // @ts-expect-error an argument the command does not read
      invoke('open_url', { href: 'https://example.org' }),
      // @ts-expect-error a command without arguments takes none
      invoke('notify_center_clear', {}),
      // @ts-expect-error a required argument missing
      invoke('imap_get_message', { accountId: 'a', mailbox: 'INBOX' }),
    ]
    expect(refused).toBeTypeOf('function')
  })
})
