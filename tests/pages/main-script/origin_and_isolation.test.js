'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadMainScript, flush } = require('../support/main_script');

test('the script runs only on the web client origin', async (t) => {
  // [page address, runs]
  const cases = [
    ['https://web.whatsapp.com/', true],
    ['https://web.whatsapp.com/some/path?x=1#h', true],
    ['https://web.whatsapp.com:8443/', false],
    ['http://web.whatsapp.com/', false],
    ['https://whatsapp.com/', false],
    ['https://web.whatsapp.com.example.org/', false],
    ['https://example.org/', false],
    ['about:blank', false],
  ];
  for (const [url, runs] of cases) {
    await t.test(url, async () => {
      const page = loadMainScript({ url, html: '<title>WhatsApp</title>' });
      await flush();
      page.document.title = '(2) WhatsApp';
      page.clock.advance(5000);
      if (page.window.Notification) new page.window.Notification('t', { body: 'b' });
      page.window.dispatchEvent(new page.window.ErrorEvent('error', { message: 'boom' }));
      await flush();
      assert.equal(page.calls.length > 0, runs, JSON.stringify(page.calls));
      assert.equal(page.window.chrome !== undefined, runs);
      assert.equal(page.window.navigator.userAgentData !== undefined, runs);
      assert.equal(typeof page.window.Notification === 'function', runs);
      assert.equal(page.clock.pending() > 0, runs, 'no title poll elsewhere');
      page.close();
    });
  }
});

test('an exception in one piece leaves the others working', async () => {
  const page = loadMainScript({
    html: '<title>WhatsApp</title>',
    prepare(window) {
      Object.defineProperty(window.navigator, 'userAgentData', {
        configurable: true,
        get() {
          throw new Error('page-defined getter');
        },
      });
      Object.defineProperty(window, 'Worker', {
        configurable: true,
        get() {
          throw new Error('no workers here');
        },
      });
    },
  });
  await flush();
  assert.equal(page.window.chrome.app.isInstalled, false);
  new page.window.Notification('Alice', { body: 'hi' });
  page.window.dispatchEvent(new page.window.ErrorEvent('error', { message: 'boom', filename: 'app.js', lineno: 7 }));
  await flush();
  assert.deepEqual(page.calls.map((c) => c.cmd), ['set_unread', 'update_notice', 'archive_capture', 'notify', 'dlog']);
  page.close();
});

test('without the page API nothing fails', async () => {
  const rejections = [];
  const onRejection = (r) => rejections.push(r);
  process.on('unhandledRejection', onRejection);
  try {
    const page = loadMainScript({ bridge: false, html: '<title>WhatsApp</title>' });
    const n = new page.window.Notification('Alice', { body: 'hi' });
    assert.equal(n.title, 'Alice');
    page.document.title = '(1) WhatsApp';
    page.clock.advance(2000);
    page.window.dispatchEvent(new page.window.ErrorEvent('error', { message: 'boom' }));
    await flush();
    assert.deepEqual(page.errors, []);
    assert.deepEqual(rejections, []);
    page.close();
  } finally {
    process.off('unhandledRejection', onRejection);
  }
});

test('command failures are swallowed', async () => {
  const rejections = [];
  const onRejection = (r) => rejections.push(r);
  process.on('unhandledRejection', onRejection);
  try {
    const fail = () => {
      throw 'locked';
    };
    const page = loadMainScript({
      html: '<title>WhatsApp</title>',
      handlers: { notify: fail, set_unread: fail, dlog: fail },
    });
    await flush();
    new page.window.Notification('Alice', { body: 'hi' });
    page.document.title = '(1) WhatsApp';
    page.window.dispatchEvent(new page.window.ErrorEvent('error', { message: 'boom' }));
    await flush();
    assert.deepEqual(page.calls.map((c) => c.cmd).sort(), ['archive_capture', 'dlog', 'notify', 'set_unread', 'set_unread', 'update_notice']);
    assert.deepEqual(page.errors, []);
    assert.deepEqual(rejections, []);
    page.close();
  } finally {
    process.off('unhandledRejection', onRejection);
  }
});
