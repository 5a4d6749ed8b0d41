// The load the soak puts on the main page in one busy phase, run there through the control channel.
#pragma once

namespace zelvo::bench {

// Body of an async function run in the main page after `const p = {...}` (view, base, late,
// perDelay, busyMs, parallel) is set. Moves the router to `p.view`; sends `p.perDelay` proxy
// fetches for each delay in `p.late` to URLs the test server answers that many seconds later, so
// that their answers come while the page is quiet; and keeps `p.parallel` fetches that the server
// answers at once in flight for `p.busyMs`. Nothing is awaited: it answers the counts so far
// (`window.__soak` keeps them across phases) while the invokes go on.
inline constexpr const char* kBusyPhaseScript = R"JS(
  const s = (window.__soak ??= { sent: 0, answered: 0, failed: 0, lastError: '' });
  const invoke = window.__OSTRANE_INTERNALS__.invoke;
  if (location.hash !== p.view) location.hash = p.view;
  const call = (url) => {
    s.sent += 1;
    return invoke('proxy_fetch', { url, method: 'GET' }).then(
      () => { s.answered += 1; },
      (e) => { s.failed += 1; s.lastError = String(e); },
    );
  };
  for (const seconds of p.late) {
    for (let i = 0; i < p.perDelay; i += 1) call(`${p.base}/soak-late-${seconds}/${s.sent}`);
  }
  const end = Date.now() + p.busyMs;
  const keepBusy = async () => {
    while (Date.now() < end) await call(`${p.base}/soak-soon/${s.sent}`);
  };
  for (let i = 0; i < p.parallel; i += 1) keepBusy();
  return { ...s };
)JS";

// Body of an async function run in the main page: the counts of the invokes so far.
inline constexpr const char* kCountsScript = R"JS(
  return { ...(window.__soak ?? { sent: 0, answered: 0, failed: 0, lastError: '' }) };
)JS";

}  // namespace zelvo::bench
