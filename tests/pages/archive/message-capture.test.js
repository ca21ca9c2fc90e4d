'use strict';
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { JSDOM } = require('jsdom');
const { installFakeTime } = require('./fake-time');

const CAPTURE_SCRIPT = fs.readFileSync(
  path.join(__dirname, '../../../page-scripts/main/50-message-capture.js'), 'utf8');

// Stand-ins for the bridge helpers that the main page script defines ahead of the capture.
const SHIM = `
function invoke(cmd, args) { window.__invokes.push({ cmd, args }); return Promise.resolve(); }
function archiveSnapshot(record) { return window.__archive(record); }
`;

// The web client's message markup: a conversation header with the chat's title, rows with
// data-id and the in/out classes, text elements carrying the pre-plain-text prefix.
function row({ id, out = false, prefix = '[10:01, 3/4/2026] Ana: ', text = '', recalled = false, noText = false }) {
  const idAttr = id === undefined ? '' : ` data-id="${id}"`;
  const inner = noText
    ? '<img src="x.png">'
    : `<div class="copyable-text" data-pre-plain-text="${prefix}"><span class="selectable-text">${text}</span></div>`;
  const icon = recalled ? '<span data-icon="recalled"></span>' : '';
  return `<div role="row"><div${idAttr} class="${out ? 'message-out' : 'message-in'}">${icon}${inner}</div></div>`;
}

function page(rows, chat = 'Family') {
  return `<!DOCTYPE html><body><div id="main"><header><span title=" "></span>` +
    `<div title="${chat}"><span>${chat}</span></div></header>` +
    `<div id="pane">${rows.join('')}</div></div></body>`;
}

// Loads the capture script into a page; `answer` decides what archive_capture answers.
function load(html, answer = () => true) {
  const dom = new JSDOM(html, { runScripts: 'outside-only' });
  const { window } = dom;
  const time = installFakeTime(window);
  const records = [];
  window.__invokes = [];
  window.__archive = (record) => {
    records.push(JSON.parse(JSON.stringify(record)));
    return Promise.resolve(answer(record));
  };
  window.eval(SHIM + CAPTURE_SCRIPT);
  return {
    window, time, records,
    get invokes() { return JSON.parse(JSON.stringify(window.__invokes)); },
    pane: window.document.getElementById('pane'),
  };
}

test('captures text rows with the record fields, skips media rows, logs the first scan once', async () => {
  const c = load(page([
    row({ id: 'false_123@c.us_AAA', text: 'Hello <b>there</b>' }),
    row({ id: 'true_123@c.us_BBB', out: true, prefix: '[10:02, 3/4/2026] Me: ', text: 'Hi back' }),
    row({ id: 'false_123@c.us_CCC', noText: true }),
  ]));
  await c.time.advance(250);
  assert.deepStrictEqual(c.records, [
    {
      message_id: 'false_123@c.us_AAA', chat: 'Family', sender: 'Ana', body: 'Hello there',
      timestamp: '[10:01, 3/4/2026] Ana: ', outgoing: false, deleted: false, source: 'dom',
    },
    {
      message_id: 'true_123@c.us_BBB', chat: 'Family', sender: 'You', body: 'Hi back',
      timestamp: '[10:02, 3/4/2026] Me: ', outgoing: true, deleted: false, source: 'dom',
    },
  ]);
  assert.deepStrictEqual(c.invokes, [
    { cmd: 'dlog', args: { msg: 'archive: scan text_nodes=2 data_ids=3 recalled=0' } },
  ]);
  await c.time.advance(3000);
  assert.strictEqual(c.records.length, 2, 'stored snapshots are not sent again');
  assert.strictEqual(c.invokes.length, 1);
});

test('an edited message is sent again; the same text is not', async () => {
  const c = load(page([row({ id: 'false_1_A', text: 'first' })]));
  await c.time.advance(250);
  c.window.document.querySelector('.selectable-text').textContent = 'edited';
  await c.time.advance(250);
  assert.deepStrictEqual(c.records.map((r) => r.body), ['first', 'edited']);
  await c.time.advance(6000);
  assert.strictEqual(c.records.length, 2);
});

test('a message shown deleted is sent with the deleted flag and no text', async () => {
  const c = load(page([row({ id: 'false_1_A', text: 'keep me' })]));
  await c.time.advance(250);
  c.pane.innerHTML = row({ id: 'false_1_A', text: 'This message was deleted', recalled: true });
  await c.time.advance(250);
  assert.strictEqual(c.records.length, 2);
  assert.strictEqual(c.records[1].deleted, true);
  assert.strictEqual(c.records[1].body, '');
  assert.strictEqual(c.records[1].message_id, 'false_1_A');
});

test('deletion phrases count only as the whole text', async () => {
  const cases = [
    ['I said this message was deleted, right?', false],
    ['  This message was deleted  ', true],
    ['ВЫ УДАЛИЛИ ЭТО СООБЩЕНИЕ', true],
    ['you deleted this message?', false],
  ];
  for (const [text, deleted] of cases) {
    const c = load(page([row({ id: 'false_1_X', text })]));
    await c.time.advance(250);
    assert.strictEqual(c.records.length, 1, text);
    assert.strictEqual(c.records[0].deleted, deleted, text);
    assert.strictEqual(c.records[0].body, deleted ? '' : text.trim(), text);
  }
});

test('a recalled icon without a text element is captured as deleted', async () => {
  const c = load(page([
    '<div role="row"><div data-id="false_9_R" class="message-in"><span data-icon="recalled-in"></span><i>gone</i></div></div>',
  ]));
  await c.time.advance(250);
  assert.deepStrictEqual(c.records.map((r) => [r.message_id, r.deleted, r.body, r.timestamp]),
    [['false_9_R', true, '', '']]);
  assert.match(c.invokes[0].args.msg, /recalled=1$/);
});

test('rows without data-id get the same synthetic id for the same chat, prefix and text', async () => {
  const fnv = (text, seed) => {
    let h = seed;
    for (let i = 0; i < text.length; i++) { h ^= text.charCodeAt(i); h = Math.imul(h, 16777619) >>> 0; }
    return h.toString(16).padStart(8, '0');
  };
  const a = load(page([row({ text: 'same' })]));
  const b = load(page([row({ text: 'same' })]));
  await a.time.advance(250);
  await b.time.advance(250);
  const material = 'Family\u0000[10:01, 3/4/2026] Ana: \u0000same';
  const expected = 'synthetic:' + fnv(material, 2166136261) + fnv(material, 3339675911);
  assert.strictEqual(a.records[0].message_id, expected);
  assert.strictEqual(b.records[0].message_id, expected);
});

test('an id with a "true" part is outgoing even outside a message-out row', async () => {
  const c = load(page([row({ id: 'true_555@c.us_Z', text: 'mine' }), row({ id: 'false_true1_Y', text: 'theirs' })]));
  await c.time.advance(250);
  assert.deepStrictEqual(c.records.map((r) => [r.outgoing, r.sender]), [[true, 'You'], [false, 'Ana']]);
});

test('long texts are cut: body to 16,384 units without half a pair, timestamp to 128', async () => {
  const long = 'x'.repeat(16383) + '😀' + 'y'.repeat(4000);
  const c = load(page([row({ id: 'false_1_L', text: long, prefix: '[' + 'p'.repeat(200) + '] Bob: ' })]));
  await c.time.advance(250);
  assert.strictEqual(c.records[0].body, 'x'.repeat(16383));
  assert.strictEqual(c.records[0].timestamp.length, 128);
  assert.strictEqual(c.records[0].sender, 'Bob', 'the sender comes from the whole prefix');
});

test('sender falls back to the chat name; no header gives "Current chat"', async () => {
  const c = load(`<body><div id="pane">${row({ id: 'false_1_S', text: 'hi', prefix: 'no brackets' })}</div></body>`);
  await c.time.advance(250);
  assert.strictEqual(c.records[0].chat, 'Current chat');
  assert.strictEqual(c.records[0].sender, 'Current chat');
});

test('any answer but true pauses scanning for ten seconds and nothing is remembered', async () => {
  const c = load(page([row({ id: 'false_1_A', text: 'one' }), row({ id: 'false_1_B', text: 'two' })]), () => false);
  await c.time.advance(250);
  assert.strictEqual(c.records.length, 2, 'one burst');
  await c.time.advance(9000);
  assert.strictEqual(c.records.length, 2, 'paused');
  await c.time.advance(3000);
  assert.strictEqual(c.records.length, 4, 'the same messages again after the pause');
});

test('a rejected capture also pauses, and an unanswered one is not sent twice', async () => {
  let release;
  const c = load(page([row({ id: 'false_1_A', text: 'one' })]),
    () => new Promise((resolve) => { release = resolve; }));
  await c.time.advance(250);
  await c.time.advance(6000);
  assert.strictEqual(c.records.length, 1, 'pending id is skipped');
  release(true);
  await c.time.advance(6000);
  assert.strictEqual(c.records.length, 1);

  const r = load(page([row({ id: 'false_1_A', text: 'one' })]), () => Promise.reject(new Error('x')));
  await r.time.advance(250);
  await r.time.advance(9000);
  assert.strictEqual(r.records.length, 1);
});

test('the seen map keeps at most 10,000 ids, dropping the oldest', async () => {
  const rows = [];
  for (let i = 0; i <= 10000; i++) rows.push(`<div data-id="id_${i}" class="message-in"><div data-pre-plain-text="[t] A: ">m${i}</div></div>`);
  const c = load(page(rows));
  await c.time.advance(250);
  assert.strictEqual(c.records.length, 10001);
  // A scan sends again only the id that fell out of the map.
  c.window.document.getElementById('pane').appendChild(c.window.document.createElement('i'));
  await c.time.advance(250);
  assert.deepStrictEqual(c.records.slice(10001).map((r) => r.message_id), ['id_0']);
});

test('a page without a body installs nothing and throws nothing', () => {
  const dom = new JSDOM('', { runScripts: 'outside-only' });
  dom.window.document.documentElement.removeChild(dom.window.document.body);
  dom.window.__invokes = [];
  assert.doesNotThrow(() => dom.window.eval(SHIM + CAPTURE_SCRIPT));
});
