'use strict';
// The companion's service worker with a stand-in for the browser's extension API: which
// top-level navigations it turns into the open page, and which it leaves alone.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const vm = require('node:vm');

const DIR = path.resolve(__dirname, '../../../resources/chrome-links');
const OPEN_PAGE = 'chrome-extension://companion/open.html';

function loadWorker() {
  let navigate = null;
  const updates = [];
  const session = new Map();
  const chrome = {
    runtime: { getURL: (p) => 'chrome-extension://companion/' + p },
    webNavigation: { onBeforeNavigate: { addListener: (fn) => { navigate = fn; } } },
    tabs: { update: (tabId, props) => { updates.push([tabId, props.url]); return Promise.resolve(); } },
    storage: {
      session: {
        get: async (key) => (session.has(key) ? { [key]: session.get(key) } : {}),
        remove: async (key) => { session.delete(key); },
      },
    },
  };
  const rules = fs.readFileSync(path.join(DIR, 'rules.json'), 'utf8');
  const fetch = async () => ({ json: async () => JSON.parse(rules) });
  vm.runInNewContext(fs.readFileSync(path.join(DIR, 'resolve.js'), 'utf8'), { chrome, fetch, URL });
  return {
    updates,
    session,
    visit: (url, frameId = 0, tabId = 7) => navigate({ url, frameId, tabId }),
  };
}

test('WhatsApp links in a tab go to the open page; everything else loads', async () => {
  // The same hosts and path rules as the application's own link test.
  const cases = [
    ['https://wa.me/15551234567', true],
    ['https://wa.me/?text=hi', true],
    ['https://wa.me/?other=1', false],
    ['https://wa.me/qr/ABC', false],
    ['https://web.whatsapp.com/', true],
    ['https://web.whatsapp.com/send?phone=1', true],
    ['https://web.whatsapp.com/settings', false],
    ['https://www.whatsapp.com/channel/abc', true],
    ['https://whatsapp.com/download', false],
    ['https://api.whatsapp.com/send?phone=1', true],
    ['https://api.whatsapp.com/send/x', false],
    ['http://chat.whatsapp.com/AbC', true],
    ['https://chat.whatsapp.com:8443/AbC', false],
    ['https://chat.whatsapp.com/', false],
    ['https://call.whatsapp.com/video/x', true],
    ['https://event.whatsapp.com/x', true],
    ['https://user@web.whatsapp.com/', false],
    ['https://example.org/send', false],
    ['ftp://wa.me/1', false],
  ];
  for (const [url, intercepted] of cases) {
    const worker = loadWorker();
    await worker.visit(url);
    const expected = intercepted ? [[7, OPEN_PAGE + '#' + encodeURIComponent(new URL(url).href)]] : [];
    assert.deepEqual(worker.updates, expected, url);
  }
});

test('frames and a link the user sent to the browser once are left alone', async () => {
  const worker = loadWorker();
  await worker.visit('https://wa.me/1', 3);
  assert.deepEqual(worker.updates, []);
  worker.session.set('bypass:7', 'https://wa.me/1');
  await worker.visit('https://wa.me/1');
  assert.deepEqual(worker.updates, []);
  await worker.visit('https://wa.me/1');
  assert.equal(worker.updates.length, 1, 'the bypass holds once');
});
