// The page-side measure shared by both sides of the page boot benchmark.
#pragma once

namespace zelvo::bench {

// Body of an async function run in the page once it has loaded: resolves, once the login view's
// root element (`.login-view`) exists and one more frame has been drawn, with the wall-clock time
// in epoch milliseconds (so that the bench compares it with the time it started the process).
inline constexpr const char* kInteractiveScript = R"JS(
  return await new Promise((resolve) => {
    const check = () => {
      if (document.querySelector('.login-view')) {
        requestAnimationFrame(() => resolve(performance.timeOrigin + performance.now()));
      } else {
        requestAnimationFrame(check);
      }
    };
    check();
  });
)JS";

}  // namespace zelvo::bench
