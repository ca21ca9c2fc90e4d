'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadMainScript } = require('../support/main_script');
const { dispatchTrusted } = require('../support/events');

const LINKS = `<body>
  <a id="plain" href="https://example.org/a">x</a>
  <a id="self" href="https://example.org/a" target="_SELF">x</a>
  <a id="top" href="http://example.org/a" target="_top">x</a>
  <a id="parent" href="https://example.org/a" target="_parent">x</a>
  <a id="named" href="https://example.org/a" target="other">x</a>
  <a id="own" href="https://web.whatsapp.com/send?phone=1">x</a>
  <a id="relative" href="/accept">x</a>
  <a id="mail" href="mailto:someone@example.org">x</a>
  <a id="download" href="https://example.org/file.pdf" download>x</a>
  <a id="nested" href="https://example.org/b"><span id="inner">x</span></a>
  <a id="nohref">x</a>
  <map name="m"><area id="area" href="https://example.org/c"></map>
</body>`;

function clickOn(page, el, { trusted = true, cancelledBefore = false } = {}) {
  const w = page.window;
  if (cancelledBefore) w.addEventListener('click', (e) => e.preventDefault(), { capture: true, once: true });
  const ev = new w.MouseEvent('click', { bubbles: true, cancelable: true });
  if (trusted) dispatchTrusted(el, ev);
  else el.dispatchEvent(ev);
}

test('link clicks', async (t) => {
  // [element clicked, how, link checked, target afterwards (null = no attribute)]
  const cases = [
    ['plain', {}, 'plain', '_blank'],
    ['self', {}, 'self', '_blank'],
    ['top', {}, 'top', '_blank'],
    ['parent', {}, 'parent', '_blank'],
    ['inner', {}, 'nested', '_blank'],
    ['area', {}, 'area', '_blank'],
    ['named', {}, 'named', 'other'],
    ['own', {}, 'own', null],
    ['relative', {}, 'relative', null],
    ['mail', {}, 'mail', null],
    ['download', {}, 'download', null],
    ['nohref', {}, 'nohref', null],
    ['plain', { trusted: false }, 'plain', null],
    ['plain', { cancelledBefore: true }, 'plain', null],
  ];
  for (const [clicked, how, checked, target] of cases) {
    await t.test(`${clicked} ${JSON.stringify(how)}`, () => {
      const page = loadMainScript({ html: LINKS });
      // Keep jsdom from trying to navigate after the click.
      page.window.addEventListener('click', (e) => e.preventDefault());
      let pageHandlerRan = false;
      page.document.getElementById(checked).addEventListener('click', () => { pageHandlerRan = true; });
      clickOn(page, page.document.getElementById(clicked), how);
      assert.equal(page.document.getElementById(checked).getAttribute('target'), target);
      assert.equal(pageHandlerRan, true, "the page's own handlers still run");
      page.close();
    });
  }
});
