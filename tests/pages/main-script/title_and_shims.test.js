'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadMainScript, flush } = require('../support/main_script');

const titles = (page) => page.named('set_unread').map((c) => c.args.title);

test('unread title forwarding', async (t) => {
  await t.test('reports at start, on every change seen, never the same title twice in a row', async () => {
    const page = loadMainScript({ html: '<title>WhatsApp</title>' });
    await flush();
    assert.deepEqual(titles(page), ['WhatsApp']);
    page.document.title = '(3) WhatsApp';
    await flush();
    page.document.title = '(3) WhatsApp';
    await flush();
    page.document.querySelector('title').firstChild.data = '(4) WhatsApp';
    await flush();
    page.clock.advance(10000);
    await flush();
    assert.deepEqual(titles(page), ['WhatsApp', '(3) WhatsApp', '(4) WhatsApp']);
    page.close();
  });

  await t.test('a report that failed is sent again on the next tick, until one is taken', async () => {
    let failures = 2;
    const page = loadMainScript({
      html: '<title>WhatsApp</title>',
      handlers: { set_unread: () => (failures-- > 0 ? Promise.reject('bridge not ready') : null) },
    });
    await flush();
    page.document.title = '(5) WhatsApp';
    await flush();
    assert.deepEqual(titles(page), ['WhatsApp', '(5) WhatsApp']);
    page.clock.advance(2000);
    await flush();
    page.clock.advance(2000);
    await flush();
    assert.deepEqual(titles(page), ['WhatsApp', '(5) WhatsApp', '(5) WhatsApp']);
    page.clock.advance(10000);
    await flush();
    assert.equal(titles(page).length, 3);  // taken: not sent again
    page.close();
  });

  await t.test('one report at a time: titles seen meanwhile follow in order, the last one wins', async () => {
    const answers = [];
    const page = loadMainScript({
      html: '<title>WhatsApp</title>',
      handlers: { set_unread: () => new Promise((resolve) => answers.push(() => resolve(null))) },
    });
    await flush();
    page.document.title = '(1) WhatsApp';
    await flush();
    page.document.title = '(5) WhatsApp';
    await flush();
    assert.deepEqual(titles(page), ['WhatsApp']);  // still on its way
    answers.shift()();
    await flush();
    assert.deepEqual(titles(page), ['WhatsApp', '(5) WhatsApp']);
    answers.shift()();
    await flush();
    page.clock.advance(4000);
    await flush();
    assert.deepEqual(titles(page), ['WhatsApp', '(5) WhatsApp']);
    page.close();
  });

  await t.test('the poll catches what the observer cannot see', async () => {
    const page = loadMainScript({ html: '<title>WhatsApp</title>' });
    await flush();
    assert.ok(page.clock.intervals().includes(2000));  // other pieces run polls of their own
    const replacement = page.document.createElement('title');
    replacement.textContent = '(1) WhatsApp';
    page.document.querySelector('title').replaceWith(replacement);
    await flush();
    assert.deepEqual(titles(page), ['WhatsApp']);
    page.clock.advance(2000);
    await flush();
    assert.deepEqual(titles(page), ['WhatsApp', '(1) WhatsApp']);
    page.close();
  });

  await t.test('a page without a title element at start: only the poll reports; an empty title is not sent', async () => {
    const page = loadMainScript({ html: '<body></body>' });
    await flush();
    assert.deepEqual(titles(page), []);
    page.document.title = '(2) WhatsApp';
    await flush();
    assert.deepEqual(titles(page), []);
    page.clock.advance(2000);
    await flush();
    assert.deepEqual(titles(page), ['(2) WhatsApp']);
    page.document.title = '';
    page.clock.advance(2000);
    await flush();
    assert.deepEqual(titles(page), ['(2) WhatsApp', '']);
    page.close();
  });

  await t.test('a script injected after the page has loaded starts at once', async () => {
    // The document-start case is the usual one; this covers a late injection.
    const { JSDOM } = require('jsdom');
    const { mainScriptSource } = require('../support/main_script');
    const { makePageApi } = require('../support/page_api');
    const api = makePageApi({ set_unread: () => null });
    const dom = new JSDOM('<title>Late</title>', { url: 'https://web.whatsapp.com/', runScripts: 'outside-only' });
    await new Promise((r) => dom.window.addEventListener('load', r));
    dom.window.orlenta = api.api;
    dom.window.eval(mainScriptSource());
    await flush();
    assert.deepEqual(api.named('set_unread').map((c) => c.args.title), ['Late']);
    dom.window.close();
  });
});

test('client hints', async (t) => {
  // [user agent, platform, platform version]
  const cases = [
    ['Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/143.0.0.0 Safari/537.36', 'macOS', '13.0.0'],
    ['Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36', 'Windows', '10.0.0'],
    ['Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15', 'Linux', '6.0.0'],
  ];
  const brands = [
    { brand: 'Chromium', version: '143' },
    { brand: 'Google Chrome', version: '143' },
    { brand: 'Not_A Brand', version: '24' },
  ];
  for (const [userAgent, platform, platformVersion] of cases) {
    await t.test(platform, async () => {
      const page = loadMainScript({ userAgent });
      const hints = page.window.navigator.userAgentData;
      assert.deepEqual(JSON.parse(JSON.stringify(hints)), { brands, mobile: false, platform });
      const high = await hints.getHighEntropyValues(['model']);
      assert.deepEqual(JSON.parse(JSON.stringify(high)), {
        architecture: 'x86',
        bitness: '64',
        brands,
        fullVersionList: [
          { brand: 'Chromium', version: '143.0.0.0' },
          { brand: 'Google Chrome', version: '143.0.0.0' },
          { brand: 'Not_A Brand', version: '24.0.0.0' },
        ],
        mobile: false,
        model: '',
        platform,
        platformVersion,
        uaFullVersion: '143.0.0.0',
        wow64: false,
      });
      page.close();
    });
  }

  await t.test('a page with its own hints and chrome object keeps them', async () => {
    const own = { brands: [], mobile: true, platform: 'Own' };
    const chrome = { mine: true };
    const page = loadMainScript({
      prepare(window) {
        Object.defineProperty(window.navigator, 'userAgentData', { value: own, configurable: true });
        window.chrome = chrome;
      },
    });
    assert.equal(page.window.navigator.userAgentData, own);
    assert.equal(page.window.chrome, chrome);
    page.close();
  });
});

test('chrome marker', () => {
  const page = loadMainScript();
  const desc = Object.getOwnPropertyDescriptor(page.window, 'chrome');
  assert.deepEqual(JSON.parse(JSON.stringify(desc.value)), { app: { isInstalled: false }, runtime: {} });
  assert.equal(desc.configurable, true);
  assert.equal(desc.enumerable, true);
  assert.equal(desc.writable, true);
  page.close();
});
