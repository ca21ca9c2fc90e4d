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
function summary(name, samples, floor) {
  const sorted = [...samples].sort((a, b) => a - b);
  const median = sorted[Math.floor(sorted.length / 2)];
  const ratio = floor ? `  ${(median / floor).toFixed(1)}x floor` : '';
  console.log(`${name.padEnd(34)} min ${sorted[0].toFixed(3)} ms  median ${median.toFixed(3)} ms  ` +
    `max ${sorted[sorted.length - 1].toFixed(3)} ms${ratio}`);
  return median;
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

  const floor = [];
  const names = 'button, [role="button"], [role="tab"], [aria-label], [title]';
  for (let i = 0; i < RUNS; i++) {
    const start = process.hrtime.bigint();
    let n = 0;
    for (const el of d.querySelectorAll(names))
      n += (el.getAttribute('aria-label') || el.getAttribute('title') || el.textContent).length;
    floor.push(ms(process.hrtime.bigint() - start));
    if (n < 0) throw new Error('unreachable');
  }

  const changed = [];
  const unchanged = [];
  for (let i = 0; i < RUNS; i++) {
    const tab = tabs[i % tabs.length];
    changed.push(await timedUpdate(() => tabs.forEach((t) => t.setAttribute('aria-selected', String(t === tab)))));
    unchanged.push(await timedUpdate(() => d.getElementById('pane-side').appendChild(d.createElement('i'))));
  }

  console.log(`chat-list rail update, ${ROWS} chat rows, ${RUNS} runs each (jsdom, page-side)`);
  const f = summary('floor: one pass over the controls', floor);
  summary('update, selection changed (redraw)', changed, f);
  summary('update, nothing of the rail changed', unchanged, f);
  page.close();
})();
