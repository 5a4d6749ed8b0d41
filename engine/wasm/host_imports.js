// What the engine imports from the page: console error output, the time, a cryptographically
// secure random source and a way to raise an error (see engine/host/host.h).
mergeInto(LibraryManager.library, {
  zelvo_host_console_error: function (text, length) {
    console.error(UTF8ToString(text, length));
  },
  zelvo_host_now_ms: function () {
    return Date.now();
  },
  zelvo_host_random_fill: function (out, length) {
    try {
      // getRandomValues fills at most 65536 bytes per call.
      for (var done = 0; done < length; done += 65536) {
        var n = Math.min(65536, length - done);
        globalThis.crypto.getRandomValues(HEAPU8.subarray(out + done, out + done + n));
      }
      return 1;
    } catch (e) {
      return 0;
    }
  },
  zelvo_host_raise: function (text, length) {
    throw new Error(UTF8ToString(text, length));
  },
});
