// The WebAssembly build of the engine, loaded through the page's loading contract, against the same
// table cases as the native tests; plus what only the WebAssembly build can show: the imports from
// the page, letter case exactly as JavaScript's toLowerCase, and malformed input that never traps.
// Usage: node engine_node_test.mjs ENGINE_DIR SOURCE_DIR
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

import { createEngineLoader } from './engine_loader.mjs';
import { runTables } from './table_runner.mjs';

const [engineDir, sourceDir] = process.argv.slice(2);
const scriptDir = pathToFileURL(engineDir).href.replace(/\/?$/, '/');
const unitDir = path.join(sourceDir, 'tests/unit/engine');

const tests = [];
const test = (name, fn) => tests.push({ name, fn });

let fetches = 0;
const loader = createEngineLoader({
  scriptDir,
  fetchBytes: async (url) => {
    fetches += 1;
    return fs.promises.readFile(new URL(url));
  },
});

test('the loader shares one initialisation and refuses calls before it', async () => {
  assert.equal(loader.isEngineReady(), false);
  assert.throws(() => loader.getEngine(), { message: 'WASM engine not initialized — call initEngine() first' });
  const [a, b] = await Promise.all([loader.initEngine(), loader.initEngine()]);
  assert.equal(a, b);
  assert.equal(fetches, 1);
  assert.equal(loader.isEngineReady(), true);
  assert.equal(await loader.initEngine(), a);
  assert.equal(fetches, 1);
});

test('a failed load is logged and raised, and a later call tries again', async () => {
  let attempts = 0;
  const failing = createEngineLoader({
    scriptDir,
    fetchBytes: async () => {
      attempts += 1;
      throw new Error('offline');
    },
  });
  const logged = [];
  const original = console.error;
  console.error = (...args) => logged.push(args.map(String).join(' '));
  try {
    await assert.rejects(failing.initEngine(), { message: 'offline' });
    await assert.rejects(failing.initEngine(), { message: 'offline' });
  } finally {
    console.error = original;
  }
  assert.equal(attempts, 2);
  assert.ok(logged[0].startsWith('[Engine] Failed to initialize WASM engine:'));
});

test('the binding module never fetches the code by itself', async () => {
  const binding = await import(scriptDir + 'zelvo_engine.js');
  assert.throws(() => binding.default({}), /wasmBinary/);
});

test('every export of the declarations file exists and no other', () => {
  const engine = loader.getEngine();
  const dts = fs.readFileSync(path.join(engineDir, 'zelvo_engine.d.ts'), 'utf8');
  const declared = [...dts.matchAll(/^\s{2}(\w+)\(/gm)].map((m) => m[1]).sort();
  for (const name of declared) assert.equal(typeof engine[name], 'function', `${name} is not exported`);
  const exported = Object.keys(engine).filter((k) => typeof engine[k] === 'function' && engine[k].argCount !== undefined);
  assert.deepEqual(exported.sort(), declared);
});

test('the table cases give the same results as the native build', () => {
  const { failures, count } = runTables(loader.getEngine(), path.join(unitDir, 'tables'));
  assert.ok(count > 0);
  assert.deepEqual(failures, []);
});

test('the random source is the page crypto source, and its failure raises an error', () => {
  const engine = loader.getEngine();
  const a = engine.generateTotpSecret();
  const b = engine.generateTotpSecret();
  assert.match(a, /^[A-Z2-7]{16}$/);
  assert.notEqual(a, b);
  const original = globalThis.crypto.getRandomValues;
  globalThis.crypto.getRandomValues = () => {
    throw new Error('no entropy');
  };
  try {
    assert.throws(() => engine.generateTotpSecret(), { message: /secure random source failed/ });
  } finally {
    globalThis.crypto.getRandomValues = original;
  }
  assert.match(engine.generateTotpSecret(), /^[A-Z2-7]{16}$/);
});

test('lower-casing matches toLowerCase for every code point', () => {
  const engine = loader.getEngine();
  const mismatches = [];
  const chunk = [];
  const flush = () => {
    if (chunk.length === 0) return;
    const text = 'x ' + chunk.join(' ');
    const got = engine.normalizeSubject(text);
    const want = text.toLowerCase();
    if (got !== want) {
      for (const c of chunk) {
        const g = engine.normalizeSubject('x ' + c);
        if (g !== ('x ' + c).toLowerCase()) mismatches.push(c.codePointAt(0).toString(16));
      }
    }
    chunk.length = 0;
  };
  for (let cp = 0x21; cp <= 0x10ffff; cp++) {
    if (cp >= 0xd800 && cp <= 0xdfff) continue;
    chunk.push(String.fromCodePoint(cp));
    if (chunk.length === 2000) flush();
  }
  flush();
  assert.deepEqual(mismatches, []);
  for (const word of ['ΟΔΟΣ', 'ΟΔΟΣ.', 'Σ', 'ΑΣ Α', 'ΑΣΑ', 'Α\u0301Σ', 'ΑΣ\u0301', 'İSTANBUL', 'ǅ', 'ẞ']) {
    assert.equal(engine.normalizeSubject(word), word.toLowerCase().trim(), word);
  }
});

test('malformed input to every reader answers the error object and never traps', () => {
  const engine = loader.getEngine();
  const { readers, builders } = JSON.parse(fs.readFileSync(path.join(unitDir, 'readers.json'), 'utf8'));
  const deep = '['.repeat(5000) + ']'.repeat(5000);
  const nested = JSON.stringify(
    Array.from({ length: 300 }).reduce((child) => ({ _tagName: 'MIME', _children: [child] }), { _tagName: 'x' }),
  );
  const inputs = ['{not json', '', '[1,', '42', '"text"', 'null', '{"_tagName":5}', '{"_children":"x"}',
    '[{"_tagName":"folderReport","UID":{"a":1}}]', deep, nested, '\u0000\uffff'];
  for (const name of readers) {
    const fn = engine[name];
    assert.equal(typeof fn, 'function', name);
    for (const input of inputs) {
      const args = [input, ...Array(fn.argCount - 1).fill('x')];
      const result = fn(...args);
      const parsed = JSON.parse(result);
      if (input === '{not json' || input === '') {
        assert.deepEqual(Object.keys(parsed), ['_error', '_preview'], `${name}(${input})`);
      }
    }
  }
  for (const name of builders) {
    const fn = engine[name];
    const args = ['{not json', ...Array(fn.argCount - 1).fill('x')];
    assert.equal(fn(...args), '', name);
  }
});

let failed = 0;
for (const { name, fn } of tests) {
  try {
    await fn();
    console.log(`ok - ${name}`);
  } catch (error) {
    failed += 1;
    console.log(`not ok - ${name}\n${error.stack ?? error}`);
  }
}
console.log(`${tests.length - failed}/${tests.length} passed`);
process.exit(failed === 0 ? 0 : 1);
