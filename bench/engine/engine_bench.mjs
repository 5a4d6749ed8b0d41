// The engine's size and the speed of its cache search in node: the byte sizes of the two files the
// page loads, and one cacheSearch over N cached messages (50,000 by default).
// Usage: node engine_bench.mjs ENGINE_DIR [MESSAGES]
import fs from 'node:fs';
import path from 'node:path';
import { performance } from 'node:perf_hooks';
import { pathToFileURL } from 'node:url';

const engineDir = process.argv[2];
const count = Number(process.argv[3] ?? 50000);
const wasmPath = path.join(engineDir, 'zelvo_engine_bg.wasm');
const jsPath = path.join(engineDir, 'zelvo_engine.js');

const binding = await import(pathToFileURL(jsPath).href);
const engine = await binding.default({ wasmBinary: fs.readFileSync(wasmPath) });

const words = ['report', 'budget', 'meeting', 'invoice', 'travel', 'review', 'update', 'lunch', 'plan', 'draft'];
const people = ['Ann Smith', 'Bob Jones', 'Carol White', 'Dave Brown', 'Eve Black', 'Frank Green'];
function message(i) {
  const who = people[i % people.length];
  return {
    uid: String(i + 1),
    subject: `${i % 3 === 0 ? 'Re: ' : ''}${words[i % words.length]} ${words[(i * 7) % words.length]} #${i}`,
    from: `${who} <${who.split(' ')[0].toLowerCase()}@example.com>`,
    to: 'team@example.com',
    date: 1735689600000 + i * 60000,
    size: 1000 + (i % 5000),
    flags: i % 4 === 0 ? ['Seen'] : ['Seen', '$Label1'],
  };
}

engine.cacheInit('bench');
const fillStart = performance.now();
const folders = ['INBOX', 'Archive', 'Sent'];
for (let start = 0; start < count; start += 5000) {
  const batch = [];
  for (let i = start; i < Math.min(count, start + 5000); i++) batch.push(message(i));
  if (!engine.cacheEmails(folders[(start / 5000) % folders.length], JSON.stringify(batch))) {
    throw new Error('cacheEmails refused the batch');
  }
}
const fillMs = performance.now() - fillStart;

const options = JSON.stringify({ query: 'Budget', sortField: 'date', sortOrder: 'desc', limit: 50, offset: 0 });
const times = [];
let total = 0;
for (let run = 0; run < 5; run++) {
  const t = performance.now();
  total = JSON.parse(engine.cacheSearch(options)).total;
  times.push(performance.now() - t);
}
times.sort((a, b) => a - b);
const median = times[Math.floor(times.length / 2)];
if (total === 0) throw new Error('the search found nothing');

console.log(`engine_wasm_bytes: ${fs.statSync(wasmPath).size}`);
console.log(`engine_js_bytes: ${fs.statSync(jsPath).size}`);
if (count === 50000) {
  console.log(`engine_search_50k_ms: ${median.toFixed(1)}`);
} else {
  console.log(`engine_search_messages: ${count}`);
  console.log(`engine_search_ms: ${median.toFixed(1)}`);
}
console.log(`engine_cache_fill_ms: ${fillMs.toFixed(1)}`);
console.log(`engine_search_matches: ${total}`);
