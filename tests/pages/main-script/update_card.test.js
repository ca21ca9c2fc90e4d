'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadMainScript, flush } = require('../support/main_script');
const { dispatchTrusted } = require('../support/events');

const PAGE = '<!doctype html><html><head><title></title></head><body><div id="app">' +
  '<div id="side"><header id="side-head"></header><div id="list-wrap"><div id="pane-side"></div></div></div>' +
  '</div></body></html>';

// The account page with the main script; `version` is what update_notice "read" answers.
function open({ url, version = '0.2.0' } = {}) {
  const notice = { version, calls: [] };
  const roots = [];
  const page = loadMainScript({
    url,
    html: PAGE,
    handlers: {
      update_notice: (args) => {
        notice.calls.push(args);
        if (args.action === 'later') notice.version = null;
        return args.action === 'read' ? notice.version : null;
      },
    },
    // The card's shadow root is closed; the test keeps a handle on it.
    prepare: (window) => {
      const attach = window.Element.prototype.attachShadow;
      window.Element.prototype.attachShadow = function (init) {
        const root = attach.call(this, init);
        roots.push(root);
        return root;
      };
    },
  });
  const card = () => page.document.querySelector('aside[aria-label="Application update"]');
  const buttons = () => [...roots[roots.length - 1].querySelectorAll('button')];
  const text = () => roots[roots.length - 1].querySelector('span').textContent;
  return { page, notice, card, buttons, text };
}

async function ready(page) {
  page.document.dispatchEvent(new page.window.Event('DOMContentLoaded'));
  await flush();
}

test('update card', async (t) => {
  await t.test('shows the waiting version above the chat list and goes when there is none', async () => {
    const { page, notice, card, buttons, text } = open();
    await ready(page);
    assert.ok(card());
    assert.equal(card().nextElementSibling.id, 'list-wrap');
    assert.equal(text(), 'Cadrelle 0.2.0 is available');
    assert.deepEqual(buttons().map((b) => b.textContent), ['Update…', 'Later']);

    notice.version = null;
    page.window.dispatchEvent(new page.window.Event('orlenta-update'));
    await flush();
    assert.equal(card(), null);
    page.close();
  });

  await t.test('a real click on Later snoozes the shown version; a script click does nothing', async () => {
    const { page, notice, card, buttons } = open();
    await ready(page);
    const later = buttons()[1];
    later.dispatchEvent(new page.window.MouseEvent('click', { bubbles: true }));
    await flush();
    assert.equal(notice.calls.filter((c) => c.action === 'later').length, 0);
    assert.ok(card());

    dispatchTrusted(later, new page.window.MouseEvent('click', { bubbles: true }));
    await flush();
    assert.deepEqual(JSON.parse(JSON.stringify(notice.calls.find((c) => c.action === 'later'))), { action: 'later', version: '0.2.0' });
    assert.equal(card(), null);
    page.close();
  });

  await t.test('returns when the page rebuilds its side panel', async () => {
    const { page, card } = open();
    await ready(page);
    const side = page.document.getElementById('side');
    side.replaceChildren();
    const wrap = page.document.createElement('div');
    wrap.innerHTML = '<div id="pane-side"></div>';
    side.appendChild(wrap);
    await flush();
    assert.ok(card());
    assert.equal(card().nextElementSibling, wrap);
    page.close();
  });

  await t.test('never runs on another origin', async () => {
    const { page, notice, card } = open({ url: 'https://example.org/' });
    await ready(page);
    page.window.dispatchEvent(new page.window.Event('orlenta-update'));
    await flush();
    assert.equal(card(), null);
    assert.equal(notice.calls.length, 0);
    page.close();
  });
});
