'use strict';
// Fake timers and clock installed into a jsdom window before its scripts run, so tests
// move time forward instead of sleeping.
function installFakeTime(window, start = 1_000_000) {
  let now = start;
  let nextId = 1;
  const timers = new Map();
  window.Date.now = () => now;
  window.setTimeout = (fn, ms = 0) => {
    const id = nextId++;
    timers.set(id, { fn, at: now + ms, every: 0 });
    return id;
  };
  window.setInterval = (fn, ms = 0) => {
    const id = nextId++;
    timers.set(id, { fn, at: now + ms, every: ms });
    return id;
  };
  window.clearTimeout = window.clearInterval = (id) => timers.delete(id);

  const settle = () => new Promise((resolve) => setImmediate(resolve));

  // Runs every timer due within `ms`, in time order, letting promises settle in between.
  async function advance(ms) {
    const end = now + ms;
    await settle();
    for (;;) {
      let due = null;
      for (const [id, t] of timers) if (t.at <= end && (!due || t.at < due[1].at)) due = [id, t];
      if (!due) break;
      const [id, t] = due;
      now = t.at;
      if (t.every > 0) t.at += t.every;
      else timers.delete(id);
      t.fn();
      await settle();
    }
    now = end;
    await settle();
  }
  return { advance, settle, get now() { return now; } };
}

module.exports = { installFakeTime };
