'use strict';
// Replaces a page window's clock and timers with ones the test moves by hand.

function installFakeTimers(window, startMs = Date.UTC(2026, 0, 2, 3, 4, 5, 678)) {
  let now = startMs;
  let nextId = 1;
  const timers = new Map();

  const add = (fn, ms, repeat) => {
    const id = nextId++;
    timers.set(id, { fn, at: now + Math.max(0, Number(ms) || 0), every: repeat ? Math.max(1, Number(ms) || 0) : 0 });
    return id;
  };
  window.setTimeout = (fn, ms) => add(fn, ms, false);
  window.setInterval = (fn, ms) => add(fn, ms, true);
  window.clearTimeout = (id) => timers.delete(id);
  window.clearInterval = (id) => timers.delete(id);
  window.Date.now = () => now;

  return {
    now: () => now,
    pending: () => timers.size,
    intervals: () => [...timers.values()].filter((t) => t.every).map((t) => t.every),
    // Runs every timer that falls due within ms, in time order.
    advance(ms) {
      const end = now + ms;
      for (;;) {
        let due = null;
        for (const [id, t] of timers) {
          if (t.at <= end && (!due || t.at < due[1].at)) due = [id, t];
        }
        if (!due) break;
        const [id, t] = due;
        now = t.at;
        if (t.every) t.at += t.every;
        else timers.delete(id);
        t.fn();
      }
      now = end;
    },
  };
}

// Lets pending promise callbacks (of the page and of the stubs) run.
async function flush(rounds = 5) {
  for (let i = 0; i < rounds; i++) await new Promise((r) => setImmediate(r));
}

module.exports = { installFakeTimers, flush };
