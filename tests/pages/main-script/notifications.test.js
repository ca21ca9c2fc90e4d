'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadMainScript, flush } = require('../support/main_script');

const plain = (v) => JSON.parse(JSON.stringify(v));

// A page with a service-worker registration type, as the web client has.
function withServiceWorker(window) {
  class ServiceWorkerRegistration {}
  ServiceWorkerRegistration.prototype.showNotification = function () {
    window.__realShown = (window.__realShown || 0) + 1;
    return Promise.resolve();
  };
  ServiceWorkerRegistration.prototype.getNotifications = function () {
    return Promise.resolve(['real']);
  };
  window.ServiceWorkerRegistration = ServiceWorkerRegistration;
}

function open(options = {}) {
  return loadMainScript({ prepare: withServiceWorker, ...options });
}

const notifies = (page) => page.named('notify').map((c) => plain(c.args));
const captures = (page) => page.named('archive_capture').map((c) => plain(c.args.message));

test('de-duplication window', async () => {
  const page = open();
  const N = page.window.Notification;
  const count = async () => {
    await flush();
    return page.named('notify').length;
  };
  new N('Alice', { body: 'hi' });
  assert.equal(await count(), 1);
  page.clock.advance(1000);
  new N('Alice', { body: 'hi' });
  assert.equal(await count(), 1, 'same title and body within the window');
  new N('Alice', { body: 'hi there' });
  new N('Bob', { body: 'hi' });
  assert.equal(await count(), 3, 'another body or title is another notification');
  page.clock.advance(2500);
  new N('Alice', { body: 'hi' });
  assert.equal(await count(), 3, 'exactly 3500 ms after the first: still inside the window');
  page.clock.advance(1);
  new N('Alice', { body: 'hi' });
  assert.equal(await count(), 4, 'more than 3500 ms after the first');
  assert.deepEqual(notifies(page), [
    { title: 'Alice', body: 'hi' },
    { title: 'Alice', body: 'hi there' },
    { title: 'Bob', body: 'hi' },
    { title: 'Alice', body: 'hi' },
  ]);
  assert.equal(captures(page).length, 4, 'one capture per forwarded notification');
  page.close();
});

test('both paths share one de-duplication map', async () => {
  const page = open();
  const reg = new page.window.ServiceWorkerRegistration();
  const answer = await reg.showNotification('Alice', { body: 'hi' });
  assert.equal(answer, undefined);
  new page.window.Notification('Alice', { body: 'hi' });
  await flush();
  assert.deepEqual(notifies(page), [{ title: 'Alice', body: 'hi' }]);
  assert.equal(page.window.__realShown, undefined, 'the page never reaches the system notification');
  assert.deepEqual(plain(await reg.getNotifications()), []);
  page.close();
});

test('the capture record of a forwarded notification', async () => {
  const page = open();
  const now = page.clock.now();
  new page.window.Notification('Alice', { body: 'see you at 5' });
  await flush();
  assert.deepEqual(captures(page), [{
    message_id: `notification:${now}:Alice see you at 5`,
    chat: 'Alice',
    sender: 'Alice',
    body: 'see you at 5',
    timestamp: new Date(now).toISOString(),
    outgoing: false,
    deleted: false,
    source: 'notification',
  }]);
  assert.match(captures(page)[0].timestamp, /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);
  page.close();
});

test('missing title and body', async (t) => {
  // [constructor arguments, forwarded title, forwarded body]
  const cases = [
    [[undefined, {}], 'WhatsApp', ''],
    [['', { body: 'x' }], 'WhatsApp', 'x'],
    [[null], 'WhatsApp', ''],
    [['Alice', { body: null }], 'Alice', ''],
    [[42, { body: 7 }], '42', '7'],
  ];
  for (const [args, title, body] of cases) {
    await t.test(JSON.stringify(args), async () => {
      const page = open();
      new page.window.Notification(...args);
      await flush();
      assert.deepEqual(notifies(page), [{ title, body }]);
      assert.equal(captures(page)[0].chat, title);
      page.close();
    });
  }
});

test('a long notification id is cut to 512 units without splitting a character', async () => {
  const page = open();
  const prefix = `notification:${page.clock.now()}:`;
  // The cut falls between the two halves of the emoji.
  const title = 'a'.repeat(511 - prefix.length) + '😀' + 'tail';
  new page.window.Notification(title, { body: '' });
  await flush();
  const id = captures(page)[0].message_id;
  assert.equal(id, prefix + 'a'.repeat(511 - prefix.length));
  assert.ok(!/[\ud800-\udbff]$/.test(id));

  new page.window.Notification('b'.repeat(600), { body: '' });
  await flush();
  assert.equal(captures(page)[1].message_id.length, 512);
  page.close();
});

test('a rejected capture is logged; a refused one is not', async () => {
  let answer = () => {
    throw 'archive capture rate limit exceeded';
  };
  const page = open({ handlers: { archive_capture: (args) => answer(args) } });
  new page.window.Notification('Alice', { body: 'one' });
  await flush();
  assert.deepEqual(page.named('dlog').map((c) => c.args.msg), ['archive: capture command failed']);
  answer = () => false;
  new page.window.Notification('Alice', { body: 'two' });
  await flush();
  assert.equal(page.named('dlog').length, 1);
  assert.equal(page.named('notify').length, 2, 'notify does not wait for the archive');
  page.close();
});

test('the page notification object', async () => {
  const page = open();
  const N = page.window.Notification;
  assert.equal(N.permission, 'granted');
  let told = null;
  assert.equal(await N.requestPermission((p) => { told = p; }), 'granted');
  assert.equal(told, 'granted');
  assert.equal(await N.requestPermission(), 'granted');

  const n = new N('Alice', { body: 'hi' });
  assert.equal(n.title, 'Alice');
  assert.equal(n.body, 'hi');
  for (const slot of ['onclick', 'onclose', 'onerror', 'onshow']) assert.equal(n[slot], null, slot);
  n.close(); // no handler: nothing happens
  let closed = 0;
  n.onclose = () => { closed += 1; };
  n.close();
  assert.equal(closed, 1);
  n.addEventListener('click', () => {});
  n.removeEventListener('click', () => {});
  assert.ok(n instanceof N);
  page.close();
});

test('a page without a show-notification method is left alone', async () => {
  const page = loadMainScript({
    prepare(window) {
      window.ServiceWorkerRegistration = class {};
    },
  });
  assert.equal(page.window.ServiceWorkerRegistration.prototype.showNotification, undefined);
  assert.equal(typeof page.window.Notification, 'function');
  page.close();
});
