'use strict';
// The page half of file drops: the feed messages exactly as the native side evaluates
// them, the files rebuilt from them, and their way into the chat through the attach menu.
const test = require('node:test');
const assert = require('node:assert/strict');
const utils = require('jsdom/lib/jsdom/living/generated/utils.js');
const { loadMainScript, flush } = require('../support/main_script');

// The web client's conversation: the attach button makes the menu's file inputs, setting
// files on one opens the media composer; the sticker maker's input is always there.
const PAGE = `<!doctype html><html><head><title>WhatsApp</title></head><body>
<div id="main"><header><span title="Alice">Alice</span></header>
<footer><div><span data-icon="plus-rounded" title="Attach" role="button" id="attach"></span></div></footer></div>
<input type="file" accept="image/*" id="sticker-input">
<div id="attach-menu" hidden><ul>
<li data-testid="mi-attach-media" role="button"><span data-icon="media-multiple"></span>Photos &amp; videos</li>
<li data-testid="mi-attach-document" role="button"><span data-icon="document"></span>Document</li>
</ul></div></body></html>`;

function prepare(window) {
  // jsdom has no DataTransfer: one that hands out a real FileList.
  window.DataTransfer = class {
    constructor() {
      this.list = [];
      this.items = { add: (file) => this.list.push(file) };
    }
    get files() {
      const input = window.document.createElement('input');
      input.type = 'file';
      const files = input.files;
      for (const file of this.list) utils.implForWrapper(files).push(utils.implForWrapper(file));
      return files;
    }
  };
  // The resource script's hooks: the target chat is shown and ready unless a test says otherwise.
  window.chatState = { opens: true, ready: true, opened: [] };
  window.__orlentaOpenFileTarget = async (target) => {
    window.chatState.opened.push(target);
    return window.chatState.opens;
  };
  window.__orlentaFileTargetReady = () => window.chatState.ready;
  window.document.addEventListener('DOMContentLoaded', () => {
    const doc = window.document;
    doc.getElementById('attach').addEventListener('click', () => {
      const menu = doc.getElementById('attach-menu');
      menu.hidden = false;
      if (window.chatState.noInputs) return;
      for (const [id, accept] of [['media-input', 'image/*,video/mp4,video/3gpp,video/quicktime'], ['document-input', '*']]) {
        if (doc.getElementById(id)) continue;
        const input = doc.createElement('input');
        input.type = 'file';
        input.id = id;
        input.accept = accept;
        input.addEventListener('change', () => {
          window.attached.push({ input: id, files: [...input.files] });
          if (!doc.querySelector('[data-testid="media-caption-input-container"]')) {
            const composer = doc.createElement('div');
            composer.setAttribute('data-testid', 'media-caption-input-container');
            doc.body.appendChild(composer);
          }
          input.remove();
        });
        menu.appendChild(input);
      }
    });
  });
  window.attached = [];
}

function open() {
  return loadMainScript({ html: PAGE, prepare });
}

// The scripts of the drop feed, as the native side writes them.
const FEED = 'window.__orlentaDropFeed&&window.__orlentaDropFeed(';
const msg = {
  begin: (drop, file, name, type, size) =>
    `${FEED}{op:"begin",drop:${drop},file:${file},name:${JSON.stringify(name)},type:"${type}",size:${size}});`,
  chunk: (drop, file, parts) => `${FEED}{op:"chunk",drop:${drop},file:${file},parts:[${parts.map((p) => `"${p}"`).join(',')}]});`,
  end: (drop, file) => `${FEED}{op:"end",drop:${drop},file:${file}});`,
  abort: (drop, file) => `${FEED}{op:"abort",drop:${drop},file:${file}});`,
  commit: (drop, files, target = { chat: 'Alice', row: true }) =>
    `window.__orlentaDropFeed?window.__orlentaDropFeed({op:"commit",drop:${drop},files:${files},target:${JSON.stringify(target)}}):"NOHANDLER"`,
};

// Sends a file as the native side does, in parts of partSize bytes (a multiple of 3), two
// per chunk message; skip: indexes of chunk messages that get lost.
function stream(page, drop, file, { name, type, bytes }, { partSize = 6, skip = [] } = {}) {
  const send = (script) => page.window.eval(script);
  assert.equal(send(msg.begin(drop, file, name, type, bytes.length)), 'OK');
  const parts = [];
  for (let at = 0; at < bytes.length; at += partSize) parts.push(Buffer.from(bytes.subarray(at, at + partSize)).toString('base64'));
  if (!parts.length) parts.push('');
  for (let i = 0; i * 2 < parts.length; i++) {
    if (!skip.includes(i)) assert.equal(send(msg.chunk(drop, file, parts.slice(i * 2, i * 2 + 2))), 'OK');
  }
  assert.equal(send(msg.end(drop, file)), 'OK');
}

// Lets the page's timers and promises run for ms of page time.
async function run(page, ms, step = 20) {
  for (let t = 0; t < ms; t += step) {
    page.clock.advance(step);
    await flush(3);
  }
}

// jsdom's File has no arrayBuffer(): read the bytes it holds.
const bytesOf = (file) => Buffer.from(utils.implForWrapper(file)._buffer);
const logs = (page) => page.named('dlog').map((c) => c.args.msg);
const failedNotices = (page) =>
  page.named('notify').filter((c) => c.args.body === 'Could not attach dropped files. Use the attach (+) button and try again.');
const closeComposer = (page) => page.document.querySelector('[data-testid="media-caption-input-container"]')?.remove();

test('files are rebuilt byte for byte and attached through the attach menu', async () => {
  const page = open();
  const pdf = Buffer.from(Array.from({ length: 100 }, (_, i) => (i * 37) & 255));
  const png = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0, 255, 7]);
  const empty = Buffer.alloc(0);
  stream(page, 9, 0, { name: 'report "final".pdf', type: 'application/pdf', bytes: pdf });
  stream(page, 9, 1, { name: 'logo.png', type: 'image/png', bytes: png });
  stream(page, 9, 2, { name: 'empty.txt', type: 'text/plain', bytes: empty });
  // Counted from the lengths of the parts still queued: decoding has not run yet.
  assert.equal(page.window.eval(msg.commit(9, 3)), 'QUEUED:3');
  await run(page, 400);

  assert.equal(page.window.attached.length, 1);
  const { input, files } = page.window.attached[0];
  assert.equal(input, 'document-input', 'a PDF with a photo goes as documents, all of them');
  assert.deepEqual(files.map((f) => [f.name, f.type, f.size]), [
    ['report "final".pdf', 'application/pdf', 100],
    ['logo.png', 'image/png', 7],
    ['empty.txt', 'text/plain', 0],
  ]);
  assert.deepEqual(bytesOf(files[0]), pdf);
  assert.deepEqual(bytesOf(files[1]), png);
  assert.equal(page.document.getElementById('sticker-input').files.length, 0, 'the sticker input is never used');
  assert.deepEqual(JSON.parse(JSON.stringify(page.window.chatState.opened)), [{ chat: 'Alice', row: true }]);
  assert.deepEqual(page.installLines, ['drop injector v5 (batched chunks, incremental decode, ordered no-loss routing) ready']);
  const lines = logs(page);
  for (const line of ['mixed drop: routing all 3 file(s) as documents', 'drop: injecting 3 file(s) via document input',
    'document inject dispatched', 'composer opened (document)']) {
    assert.ok(lines.includes(line), line);
  }
  assert.equal(failedNotices(page).length, 0);
  page.close();
});

test('a chunk message returns before any of it is decoded', async () => {
  const decoded = [];
  const page = loadMainScript({
    html: PAGE,
    prepare(window) {
      prepare(window);
      window.Uint8Array.fromBase64 = (text) => {
        decoded.push(text);
        return new window.Uint8Array(Buffer.from(text, 'base64'));
      };
    },
  });
  assert.equal(page.window.eval(msg.begin(2, 0, 'a.txt', 'text/plain', 6)), 'OK');
  assert.equal(page.window.eval(msg.chunk(2, 0, ['YWJj', 'ZGVm'])), 'OK');
  assert.deepEqual(decoded, [], 'the hook only queues the parts');
  await run(page, 20);
  assert.deepEqual(decoded, ['YWJj', 'ZGVm']);
  page.close();
});

test('routing by type', async () => {
  const cases = [
    { files: [['a.jpg', 'image/jpeg'], ['b.mp4', 'video/mp4']], input: 'media-input' },
    { files: [['c.webm', 'video/webm']], input: 'document-input' },
    { files: [['d.zip', 'application/zip']], input: 'document-input' },
  ];
  for (const c of cases) {
    const page = open();
    c.files.forEach(([name, type], k) => stream(page, 1, k, { name, type, bytes: Buffer.from(name) }));
    assert.equal(page.window.eval(msg.commit(1, c.files.length)), 'QUEUED:' + c.files.length);
    await run(page, 400);
    assert.deepEqual(page.window.attached.map((a) => [a.input, a.files.map((f) => f.name)]),
      [[c.input, c.files.map(([name]) => name)]], c.input);
    page.close();
  }
});

test('replies to messages it cannot take', () => {
  const page = open();
  const feed = (m) => page.window.__orlentaDropFeed(m);
  assert.equal(feed(undefined), 'BADMSG');
  assert.equal(feed({ op: 'begin', drop: '1' }), 'BADMSG');
  assert.equal(feed({ op: 'rename', drop: 1 }), 'BADOP');
  assert.equal(feed({ op: 'chunk', drop: 1, file: 0, parts: ['AAAA'] }), 'NOFILE');
  stream(page, 1, 0, { name: 'a', type: 'text/plain', bytes: Buffer.from('abc') });
  assert.equal(page.window.eval(msg.chunk(1, 0, ['AAAA'])), 'NOFILE', 'a chunk after the end');
  assert.equal(page.window.eval(msg.commit(1, 1)), 'QUEUED:1');
  assert.equal(page.window.eval(msg.commit(1, 1)), 'EMPTY', 'a second commit finds a new, empty drop');
  delete page.window.__orlentaDropFeed;
  assert.equal(page.window.eval(msg.commit(2, 1)), 'NOHANDLER');
  page.close();
});

test('what is left out at commit, and what the user hears of it', async () => {
  // An aborted only file, then one that lost a chunk beside a whole one, then one that cannot be decoded.
  const page = open();
  stream(page, 3, 0, { name: 'a.txt', type: 'text/plain', bytes: Buffer.from('abcdef') });
  assert.equal(page.window.eval(msg.abort(3, 0)), 'OK');
  assert.equal(page.window.eval(msg.commit(3, 1)), 'EMPTY');

  stream(page, 4, 0, { name: 'lost.txt', type: 'text/plain', bytes: Buffer.from('0123456789abcdef') }, { skip: [1] });
  stream(page, 4, 1, { name: 'whole.txt', type: 'text/plain', bytes: Buffer.from('whole') });
  assert.equal(page.window.eval(msg.commit(4, 2)), 'QUEUED:1');
  await run(page, 400);
  assert.deepEqual(page.window.attached.map((a) => a.files.map((f) => f.name)), [['whole.txt']]);
  assert.ok(logs(page).includes('drop #4 file incomplete (12/16), skipped'));
  assert.ok(logs(page).includes('drop #3 file 0 aborted by sender'));
  assert.equal(failedNotices(page).length, 0, 'incomplete files are only logged');
  closeComposer(page);

  page.window.eval(msg.begin(5, 0, 'bad.bin', 'application/octet-stream', 3));
  page.window.eval(msg.chunk(5, 0, ['@@@@']));
  page.window.eval(msg.end(5, 0));
  await run(page, 100);
  assert.equal(page.window.eval(msg.commit(5, 1)), 'ERR');
  assert.ok(logs(page).some((l) => l.startsWith('drop #5 decode failed before commit: ')));
  page.close();
});

test('a decoding error beside good files still attaches them and tells the user', async () => {
  const page = open();
  page.window.eval(msg.begin(6, 0, 'bad.bin', 'application/octet-stream', 3));
  page.window.eval(msg.chunk(6, 0, ['@@@@']));
  page.window.eval(msg.end(6, 0));
  await run(page, 100);
  stream(page, 6, 1, { name: 'good.txt', type: 'text/plain', bytes: Buffer.from('good') });
  assert.equal(page.window.eval(msg.commit(6, 2)), 'QUEUED:1');
  await run(page, 400);
  assert.deepEqual(page.window.attached.map((a) => a.files.map((f) => f.name)), [['good.txt']]);
  assert.equal(failedNotices(page).length, 1);
  page.close();
});

test('attaching fails loudly when the chat or the input is not there', async () => {
  const cases = [
    { what: 'chat not opened', set: (s) => { s.opens = false; }, log: null },
    { what: 'chat never ready', set: (s) => { s.ready = false; }, log: null },
    { what: 'no input', set: (s) => { s.noInputs = true; }, log: 'document input NOT found after opening attach menu' },
  ];
  for (const c of cases) {
    const page = open();
    c.set(page.window.chatState);
    stream(page, 1, 0, { name: 'a.txt', type: 'text/plain', bytes: Buffer.from('a') });
    assert.equal(page.window.eval(msg.commit(1, 1)), 'QUEUED:1');
    await run(page, 8000, 50);
    assert.equal(page.window.attached.length, 0, c.what);
    assert.equal(page.named('notify').length, 1, c.what);
    assert.deepEqual(JSON.parse(JSON.stringify(page.named('notify')[0].args)),
      { title: 'Orlenta', body: 'Could not attach dropped files. Use the attach (+) button and try again.' });
    if (c.log) assert.ok(logs(page).includes(c.log), c.what);
    page.close();
  }
});

test('drops attach one at a time, each after the last one\'s composer closed', async () => {
  const page = open();
  stream(page, 1, 0, { name: 'first.txt', type: 'text/plain', bytes: Buffer.from('1') });
  page.window.eval(msg.commit(1, 1));
  stream(page, 2, 0, { name: 'second.txt', type: 'text/plain', bytes: Buffer.from('2') });
  page.window.eval(msg.commit(2, 1));
  await run(page, 3000, 50);
  assert.deepEqual(page.window.attached.map((a) => a.files[0].name), ['first.txt']);
  closeComposer(page);
  await run(page, 1000, 50);
  assert.deepEqual(page.window.attached.map((a) => a.files[0].name), ['first.txt', 'second.txt']);
  page.close();
});

test('a drop that is never committed expires after a minute', async () => {
  const page = open();
  stream(page, 7, 0, { name: 'a.txt', type: 'text/plain', bytes: Buffer.from('a') });
  page.clock.advance(59999);
  assert.ok(!logs(page).includes('drop #7 expired uncommitted'));
  page.window.eval(msg.end(7, 0));  // any message restarts the minute
  page.clock.advance(59999);
  assert.ok(!logs(page).includes('drop #7 expired uncommitted'));
  page.clock.advance(1);
  await flush();
  assert.ok(logs(page).includes('drop #7 expired uncommitted'));
  assert.equal(page.window.eval(msg.commit(7, 1)), 'EMPTY');
  page.close();
});
