'use strict';
const test = require('node:test');
const assert = require('node:assert');
const { pageWith, fakeInvoke, plain, settle, closePages } = require('./load.js');
const { installFakeTimers } = require('../support/fake_timers');

test.afterEach(closePages);

const CHATS = `
  <div id="pane-side">
    <div role="listitem" id="alice"><div tabindex="0"><span title="Alice">Alice</span></div></div>
    <div role="listitem" id="bob"><div tabindex="0"><span title="Bob">Bob</span></div></div>
  </div>
  <div id="main"><header><span title="Bob">Bob</span></header>
    <div id="messages">…</div><footer><div contenteditable="true"></div></footer></div>
  <div id="elsewhere"></div>`;

function chatPage(url, theme = '') {
  const window = pageWith('chat-files.js', theme + CHATS, { url });
  const doc = window.document;
  // jsdom has no layout: the test says what lies under each point.
  window.points = [];
  doc.elementFromPoint = (x, y) => {
    window.points.push([x, y]);
    return window.under ? doc.querySelector(window.under) : null;
  };
  // Opening a chat row shows that chat in the conversation panel, as the web client does.
  for (const row of doc.querySelectorAll('[role="listitem"]'))
    row.addEventListener('mousedown', () => {
      const title = row.querySelector('span[title]').getAttribute('title');
      const header = doc.querySelector('#main header span');
      header.setAttribute('title', title);
    });
  return window;
}

test('the hooks exist only on the web client', () => {
  for (const url of ['https://example.com/', 'http://web.whatsapp.com/', 'https://web.whatsapp.com.evil.test/'])
    assert.strictEqual(chatPage(url).__orlentaFileTarget, undefined, url);
  const window = chatPage();
  for (const hook of ['__orlentaFileHover', '__orlentaFileTarget', '__orlentaOpenFileTarget',
    '__orlentaFileTargetReady', '__orlentaDownloaded', '__orlentaDownloadFailed'])
    assert.strictEqual(typeof window[hook], 'function', hook);
  assert.strictEqual(window.__orlentaDropFeed, undefined, 'the main page script owns the drop feed');
});

test('the drop target is the chat row or the open conversation under the point', () => {
  const window = chatPage();
  window.innerWidth = 400; // the page is zoomed to 200 %
  const cases = [
    ['#alice span', { chat: 'Alice', row: true }],
    ['#messages', { chat: 'Bob', row: false }],
    ['#elsewhere', null],
    [null, null],
  ];
  for (const [under, expected] of cases) {
    window.under = under;
    assert.deepStrictEqual(plain(window.__orlentaFileTarget(100, 50, 800)), expected, String(under));
  }
  assert.deepStrictEqual(window.points[0], [50, 25]);
  assert.strictEqual(window.__orlentaFileTarget(NaN, 1, 800), null);
});

test('hover feedback names the chat and goes away without a point', () => {
  const window = chatPage();
  window.under = '#alice span';
  window.__orlentaFileHover(10, 10, 1024);
  const highlight = () => window.document.querySelector('[data-orlenta="drop-highlight"]');
  assert.strictEqual(highlight().textContent, 'Drop to send to Alice');
  window.__orlentaFileHover();
  assert.strictEqual(highlight(), null);
});

// The web client's light and dark themes, as far as they reach our elements.
const THEMES = {
  light: { background: [255, 255, 255], css: '<style>html { background: #ffffff; color: #111b21 }</style>' },
  dark: { background: [17, 27, 33], css: '<style>html { background: #111b21; color: #e9edef }</style>' },
};

const rgba = (text) => {
  const [r, g, b, a = 1] = text.match(/[\d.]+/g).map(Number);
  return [r, g, b, a];
};
const over = ([r, g, b, a], below) => [r, g, b].map((c, i) => c * a + below[i] * (1 - a));
const luminance = (rgb) => {
  const [r, g, b] = rgb.map((c) => {
    const s = c / 255;
    return s <= 0.03928 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4;
  });
  return 0.2126 * r + 0.7152 * g + 0.0722 * b;
};
const contrast = (x, y) => {
  const [hi, lo] = [luminance(x), luminance(y)].sort((p, q) => q - p);
  return (hi + 0.05) / (lo + 0.05);
};

test('the drop label reads on the light and the dark theme', () => {
  for (const [name, theme] of Object.entries(THEMES)) {
    const window = chatPage(undefined, theme.css);
    window.under = '#alice span';
    window.__orlentaFileHover(10, 10, 1024);
    const all = [...window.document.querySelectorAll('[data-orlenta="drop-highlight"], [data-orlenta="drop-highlight"] *')];
    const label = all.filter((e) => e.textContent === 'Drop to send to Alice').pop();
    // What shows behind the text: the label's and its boxes' backgrounds over the page.
    let behind = theme.background;
    for (const box of all.filter((e) => e.contains(label)))
      behind = over(rgba(window.getComputedStyle(box).backgroundColor), behind);
    const text = over(rgba(window.getComputedStyle(label).color), behind);
    const ratio = contrast(text, behind);
    assert.ok(ratio >= 4.5, `${name} theme: contrast ${ratio.toFixed(2)}:1`);
  }
});

test('opening a target opens its chat row and waits until it is shown', async () => {
  const window = chatPage();
  assert.strictEqual(window.__orlentaFileTargetReady({ chat: 'Alice', row: true }), false);
  assert.strictEqual(await window.__orlentaOpenFileTarget({ chat: 'Alice', row: true }), true);
  assert.strictEqual(window.__orlentaFileTargetReady({ chat: 'Alice', row: true }), true);
  // The conversation target was Bob, but Alice is shown now.
  assert.strictEqual(await window.__orlentaOpenFileTarget({ chat: 'Bob', row: false }), false);
  assert.strictEqual(await window.__orlentaOpenFileTarget({ chat: 'Nobody', row: true }), false);
  assert.strictEqual(await window.__orlentaOpenFileTarget(null), false);
  window.document.querySelector('footer').remove();
  assert.strictEqual(window.__orlentaFileTargetReady({ chat: 'Alice', row: true }), false);
});

test('a finished download offers to show the file and explains a refusal', async () => {
  const window = chatPage();
  const calls = fakeInvoke(window, () => Promise.reject('missing'));
  window.__orlentaDownloaded({ id: 7, name: '<img src=x onerror=alert(1)>.pdf' });
  window.__orlentaDownloaded({ id: 'x', name: 'ignored' });
  const notices = window.document.querySelectorAll('[data-orlenta="notices"] [role="status"]');
  assert.strictEqual(notices.length, 1);
  assert.match(notices[0].textContent, /^Saved “<img src=x onerror=alert\(1\)>\.pdf” to your Downloads folder\./);
  assert.strictEqual(window.document.querySelector('img'), null);
  notices[0].querySelector('button').click();
  await settle();
  assert.deepStrictEqual(calls, [{ command: 'reveal_download', args: { id: 7 }, options: null }]);
  assert.strictEqual(notices[0].textContent, 'The file was moved or deleted.');
});

test('a notice says why the file was not shown', async () => {
  for (const [error, text] of [
    ['missing', 'The file was moved or deleted.'],
    ['locked', 'Unlock Orlenta Archive to show the file.'],
    ['not shown', 'No file manager could show the file or its folder.'],
    ['unavailable', 'The file can no longer be shown.'],
  ]) {
    const window = chatPage();
    fakeInvoke(window, () => Promise.reject(error));
    window.__orlentaDownloaded({ id: 3, name: 'a.txt' });
    const notice = window.document.querySelector('[data-orlenta="notices"] [role="status"]');
    notice.querySelector('button').click();
    await settle();
    assert.strictEqual(notice.textContent, text, error);
    assert.strictEqual(notice.isConnected, true, error);
  }
});

test('an error shown late in a notice stays the notice\'s full time from when it shows', async () => {
  const NOTICE_MS = 10000;
  // The file manager answers at once, or while the notice would have timed out.
  for (const answerAfterMs of [0, 2000]) {
    const window = chatPage();
    const clock = installFakeTimers(window);
    let refuse;
    fakeInvoke(window, () => new Promise((resolve, reject) => { refuse = reject; }));
    window.__orlentaDownloaded({ id: 3, name: 'a.txt' });
    const notice = window.document.querySelector('[data-orlenta="notices"] [role="status"]');
    clock.advance(8500);
    notice.querySelector('button').click();
    clock.advance(answerAfterMs);
    refuse('not shown');
    await settle();
    const shown = `answer after ${answerAfterMs} ms`;
    assert.strictEqual(notice.textContent, 'No file manager could show the file or its folder.', shown);
    clock.advance(NOTICE_MS - 1);
    assert.strictEqual(notice.isConnected, true, shown);
    clock.advance(1);
    assert.strictEqual(notice.isConnected, false, shown);
  }
});

test('a revealed download closes its notice; a failed one is reported', async () => {
  const window = chatPage();
  fakeInvoke(window, () => Promise.resolve(null));
  window.__orlentaDownloaded({ id: 1, name: 'a.txt' });
  window.document.querySelector('[data-orlenta="notices"] button').click();
  await settle();
  window.__orlentaDownloadFailed('blob:https://web.whatsapp.com/1234');
  const texts = [...window.document.querySelectorAll('[data-orlenta="notices"] [role="status"]')].map((n) => n.textContent);
  assert.deepStrictEqual(texts, ['A download failed. Please try again.']);
});
