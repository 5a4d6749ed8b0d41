#!/usr/bin/env node
// Checks a built page folder against the file names the program carries: one flat folder, every
// file a name of the catalogue below, none of the groupware server's own scripts (.wzqk), every
// file the page needs present, and app.js importing nothing when it loads.
// Usage: node web/scripts/check-dist.mjs <folder>
import { readdirSync, readFileSync } from 'node:fs'
import path from 'node:path'
import { pathToFileURL } from 'node:url'

// Every name the page's folder may hold; the build writes those whose sources exist.
export const CATALOGUE = new Set([
  'index.html',
  'app.js',
  'index.css',
  'vite.svg',
  'LoginView.js',
  'MailView.js',
  'CalendarView.js',
  'ContactsView.js',
  'FilesView.js',
  'ChatView.js',
  'NotesView.js',
  'TasksView.js',
  'SettingsView.js',
  'NotificationCenter.js',
  'MainLayout.vue_vue_type_script_setup_true_lang.js',
  'EventModal.vue_vue_type_script_setup_true_lang.js',
  'EmailAutocomplete.vue_vue_type_style_index_0_lang.js',
  'ShareDialog.vue_vue_type_script_setup_true_lang.js',
  'SubscribeDialog.vue_vue_type_script_setup_true_lang.js',
  'ResizeHandle.js',
  'mailSync.js',
  'presence.js',
  'liveEnrichment.js',
  'dropDispatch.js',
  'useDragDrop.js',
  'zqkAppendViaVexmo.js',
  'index2.js',
  'cacheDb.js',
  'filesSync.js',
  'tessaryCache.js',
  'oauth.js',
  'index.js',
  'window.js',
  'bell.js',
  'chevron-left.js',
  'circle-check.js',
  'ellipsis-vertical.js',
  'hard-drive.js',
  'phone.js',
  'reply.js',
  'save.js',
  'shield-check.js',
  'square.js',
  'star.js',
  'tag.js',
  'triangle-alert.js',
  'zelvo_engine.js',
  'zelvo_engine_bg.wasm',
  'zelvo_engine.d.ts',
  'sql-wasm-browser.js',
  'sql-wasm.wasm',
  'fullcalendar.min.js',
  'logo.png',
  'MainLayout.css',
  'MailView.css',
  'CalendarView.css',
  'ContactsView.css',
  'ChatView.css',
  'SettingsView.css',
  'NotificationCenter.css',
  'EmailAutocomplete.css',
  'ResizeHandle.css',
  'zelvo-config.js',
  // the mail cache file's reader runs beside the page; the page's policy admits only scripts of
  // its own origin, so it is carried as a file of its own
  'cacheFile.worker.js',
])

// Present in every build, whatever views exist yet.
export const REQUIRED = [
  'index.html',
  'app.js',
  'index.css',
  'vite.svg',
  'logo.png',
  'zelvo-config.js',
  'zelvo_engine.js',
  'zelvo_engine_bg.wasm',
  'zelvo_engine.d.ts',
  'sql-wasm-browser.js',
  'sql-wasm.wasm',
  'fullcalendar.min.js',
]

// A static import or re-export of another file: `import{a}from"./x.js"`, `import"./x.js"`,
// `export*from"./x.js"`; a dynamic `import("./x.js")` does not match.
const STATIC_IMPORT =
  /\b(?:import\s*(?:[\w$*{][^()"'`;]*?\bfrom\s*)?|export\s*[*{][^()"'`;]*?\bfrom\s*)["']\.\/[^"']+["']/

export function checkDist(folder) {
  const problems = []
  const entries = readdirSync(folder, { withFileTypes: true })
  const names = new Set()
  for (const entry of entries) {
    names.add(entry.name)
    if (!entry.isFile()) problems.push(`not a plain file: ${entry.name}`)
    else if (entry.name.endsWith('.wzqk')) problems.push(`server script carried: ${entry.name}`)
    else if (!CATALOGUE.has(entry.name)) problems.push(`not a catalogue name: ${entry.name}`)
  }
  for (const name of REQUIRED) if (!names.has(name)) problems.push(`missing: ${name}`)
  if (names.has('app.js')) {
    const found = readFileSync(path.join(folder, 'app.js'), 'utf8').match(STATIC_IMPORT)
    if (found) problems.push(`app.js imports at load: ${found[0]}`)
  }
  return problems
}

if (process.argv[1] && import.meta.url === pathToFileURL(process.argv[1]).href) {
  const folder = process.argv[2]
  if (!folder) {
    console.error('usage: check-dist.mjs <folder>')
    process.exit(2)
  }
  const problems = checkDist(folder)
  for (const p of problems) console.error(p)
  if (problems.length > 0) process.exit(1)
  console.log(`${folder}: ${readdirSync(folder).length} files, all catalogue names`)
}
