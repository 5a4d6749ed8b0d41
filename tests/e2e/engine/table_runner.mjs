// Runs the engine's table cases (tests/unit/engine/tables) against the WebAssembly build, with the
// same rules as the native runner (tests/unit/engine/table_cases.cpp).
import fs from 'node:fs';
import path from 'node:path';

// Keys sorted, so that objects compare without regard to key order.
function canonical(value) {
  if (Array.isArray(value)) return value.map(canonical);
  if (value !== null && typeof value === 'object') {
    const out = {};
    for (const key of Object.keys(value).sort()) out[key] = canonical(value[key]);
    return out;
  }
  return value;
}
const same = (a, b) => JSON.stringify(canonical(a)) === JSON.stringify(canonical(b));

function toArg(value) {
  if (typeof value === 'string' || typeof value === 'number') return value;
  return JSON.stringify(value);
}

function parsedResult(result) {
  if (typeof result !== 'string') return result;
  try {
    return JSON.parse(result);
  } catch {
    return `<not JSON: ${result}>`;
  }
}

function runStep(engine, step, where, failures) {
  const lines = [];
  const originalError = console.error;
  const originalNow = Date.now;
  console.error = (...args) => lines.push(args.join(' '));
  if (step.now !== undefined) {
    const fixed = step.now;
    Date.now = () => fixed;
  }
  let result;
  try {
    const fn = engine[step.call];
    if (typeof fn !== 'function') throw new Error(`no export named ${step.call}`);
    result = fn(...(step.args ?? []).map(toArg));
  } catch (error) {
    failures.push(`${where}: ${step.call} threw ${error}`);
    return;
  } finally {
    console.error = originalError;
    if (step.now !== undefined) Date.now = originalNow;
  }
  if (result === undefined) result = null;
  const fail = (what, want, got) =>
    failures.push(`${where}: ${step.call} ${what}\n  expected: ${JSON.stringify(want)}\n  actual:   ${JSON.stringify(got)}`);
  if ('expect' in step) {
    const want = step.expect;
    const got = typeof want === 'string' || typeof result !== 'string' ? result : parsedResult(result);
    if (!same(want, got)) fail('result', want, got);
  }
  if ('expectText' in step && result !== step.expectText) fail('text', step.expectText, result);
  if ('expectSubset' in step) {
    let got = parsedResult(result);
    if (Array.isArray(got) && got.length > 0) got = got[0];
    for (const [key, want] of Object.entries(step.expectSubset)) {
      const value = got !== null && typeof got === 'object' && key in got ? got[key] : '<absent>';
      if (!same(want, value)) fail(`field ${key}`, want, value);
    }
  }
  if ('expectMatch' in step) {
    const text = typeof result === 'string' ? result : JSON.stringify(result);
    if (!new RegExp(step.expectMatch).test(text)) fail('match', step.expectMatch, result);
  }
  if ('expectKeys' in step) {
    let got = parsedResult(result);
    if (Array.isArray(got) && got.length > 0) got = got[0];
    const keys = got !== null && typeof got === 'object' && !Array.isArray(got) ? Object.keys(got) : [];
    if (JSON.stringify(keys) !== JSON.stringify(step.expectKeys)) fail('keys', step.expectKeys, keys);
  }
  if (typeof step.expectError === 'boolean') {
    const got = parsedResult(result);
    const isError =
      got !== null && typeof got === 'object' && Object.keys(got).length === 2 && '_error' in got && '_preview' in got;
    if (isError !== step.expectError) fail('error answer', step.expectError, got);
  }
  if ('expectConsole' in step && !lines.some((l) => l.includes(step.expectConsole))) {
    fail('console line', step.expectConsole, lines);
  }
}

// Runs every case of every table; answers the failures and the number of cases.
export function runTables(engine, tablesDir) {
  const failures = [];
  let count = 0;
  for (const file of fs.readdirSync(tablesDir).filter((f) => f.endsWith('.json')).sort()) {
    const cases = JSON.parse(fs.readFileSync(path.join(tablesDir, file), 'utf8'));
    for (const c of cases) {
      count += 1;
      engine.cacheShutdown();
      const originalNow = Date.now;
      if (c.now !== undefined) Date.now = () => c.now;
      try {
        const where = `${file}: ${c.name}`;
        if (Array.isArray(c.steps)) c.steps.forEach((s, i) => runStep(engine, s, `${where} [step ${i + 1}]`, failures));
        else runStep(engine, c, where, failures);
      } finally {
        Date.now = originalNow;
      }
    }
  }
  return { failures, count };
}
