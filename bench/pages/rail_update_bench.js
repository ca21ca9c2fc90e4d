'use strict';
// Time of one update of the chat-list rail, page-side, on a chat list of 1,000 rows (the
// injected main page script in jsdom, with the test fixture's layout), beside a floor: one
// pass over the page's controls reading their names, which any update has to make.
//   node bench/pages/rail_update_bench.js [rows] [runs]
const { railPage } = require('../../tests/pages/main-script/rail_fixture');
const { flush } = require('../../tests/pages/support/main_script');

const ROWS = Number(process.argv[2] || 1000);
const RUNS = Number(process.argv[3] || 300);

const ms = (ns) => Number(ns) / 1e6;
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
// ratios: each sample over the floor pass made just before it.
function summary(name, samples, floor, ratios) {
  const sorted = [...samples].sort((a, b) => a - b);
  const mid = median(sorted);
  const ratio = floor ? `  ${(mid / floor).toFixed(1)}x floor (per pair ${median(ratios).toFixed(1)}x)` : '';
  console.log(`${name.padEnd(34)} min ${sorted[0].toFixed(3)} ms  median ${mid.toFixed(3)} ms  ` +
    `max ${sorted[sorted.length - 1].toFixed(3)} ms${ratio}`);
  return mid;
}

(async () => {
  const page = await railPage({ rows: ROWS });
  const { document: d, window } = page;
  const typing = () => d.getElementById('composer').dispatchEvent(new window.InputEvent('input', { bubbles: true }));
  page.clock.advance(100);  // first update and the first probe
  await flush();
  page.clock.advance(1000);
  await flush();
  if (!d.querySelector('[data-orlenta-lists-panel] button')) throw new Error('the rail did not draw');

  const tabs = [...d.querySelectorAll('#filters [role="tab"]')].slice(0, 3);
  const timedUpdate = async (change) => {
    typing();  // keeps background probes out of the timed updates
    change();
    await flush();  // the observer schedules the update
    const start = process.hrtime.bigint();
    page.clock.advance(100);
    return ms(process.hrtime.bigint() - start);
  };

  const names = 'button, [role="button"], [role="tab"], [aria-label], [title]';
  const timedFloor = () => {
    const start = process.hrtime.bigint();
    let n = 0;
    for (const el of d.querySelectorAll(names))
      n += (el.getAttribute('aria-label') || el.getAttribute('title') || el.textContent).length;
    const took = ms(process.hrtime.bigint() - start);
    if (n < 0) throw new Error('unreachable');
    return took;
  };

  // The floor runs right before each update, so both meet the same heap and the same
  // collections; each update is also set against the floor just before it.
  const floor = [];
  const changed = { samples: [], ratios: [] };
  const unchanged = { samples: [], ratios: [] };
  const pair = async (into, change) => {
    const f = timedFloor();
    const took = await timedUpdate(change);
    floor.push(f);
    into.samples.push(took);
    into.ratios.push(took / f);
  };
  for (let i = 0; i < RUNS; i++) {
    const tab = tabs[i % tabs.length];
    await pair(changed, () => tabs.forEach((t) => t.setAttribute('aria-selected', String(t === tab))));
    await pair(unchanged, () => d.getElementById('pane-side').appendChild(d.createElement('i')));
  }

  console.log(`chat-list rail update, ${ROWS} chat rows, ${RUNS} runs each, each after a floor pass (jsdom, page-side)`);
  const f = summary('floor: one pass over the controls', floor);
  summary('update, selection changed (redraw)', changed.samples, f, changed.ratios);
  summary('update, nothing of the rail changed', unchanged.samples, f, unchanged.ratios);
  page.close();
})();
