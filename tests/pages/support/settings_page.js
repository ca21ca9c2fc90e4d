'use strict';
// Opens the settings page (settings-ui/index.html) in jsdom the way the settings
// window loads it: the page API object exists before the page's scripts, which load
// in document order. dialog.js and updates.js belong to other pages' owners and are
// served empty here; the test's Dlg stand-in is installed instead.
const fs = require('node:fs');
const path = require('node:path');
const { JSDOM, ResourceLoader, VirtualConsole } = require('jsdom');
const { makePageApi } = require('./page_api');
const { makeDlgStub } = require('./dialogs');
const { installFakeTimers, flush } = require('./fake_timers');

const ROOT = path.resolve(__dirname, '../../..');
const PAGE_DIR = path.join(ROOT, 'settings-ui');
const PAGE_URL = 'http://localhost/index.html';
const SERVED_EMPTY = new Set(['dialog.js', 'dialog.css', 'updates.js']);

class PageAssets extends ResourceLoader {
  constructor(loaded, served) {
    super();
    this.loaded = loaded;
    this.served = served;
  }

  fetch(url) {
    const name = new URL(url).pathname.replace(/^\//, '');
    this.loaded.push(name);
    if (SERVED_EMPTY.has(name) && !this.served.includes(name)) return Promise.resolve(Buffer.from(''));
    return fs.promises.readFile(path.join(PAGE_DIR, name));
  }
}

// handlers: see makePageApi. Returns the window with the recorded calls, the dialog
// stand-in and a clock for the page's timers. serve: names of SERVED_EMPTY files to serve for
// real; url: the page's address; prepare(window) runs before the page's scripts.
async function openSettingsPage({ handlers = {}, fakeTimers = false, serve = [], url = PAGE_URL, prepare = null } = {}) {
  const bridge = makePageApi(handlers);
  const dlg = makeDlgStub();
  const loaded = [];
  const errors = [];
  const virtualConsole = new VirtualConsole();
  virtualConsole.on('jsdomError', (e) => errors.push(e));
  let clock = null;
  const html = fs.readFileSync(path.join(PAGE_DIR, 'index.html'), 'utf8');
  const dom = new JSDOM(html, {
    url,
    runScripts: 'dangerously',
    resources: new PageAssets(loaded, serve),
    pretendToBeVisual: true,
    virtualConsole,
    beforeParse(window) {
      window.orlenta = bridge.api;
      window.Dlg = dlg.Dlg;
      if (fakeTimers) clock = installFakeTimers(window);
      if (prepare) prepare(window);
    },
  });
  const { window } = dom;
  await new Promise((resolve) => window.addEventListener('load', resolve));
  await flush();
  if (errors.length) throw errors[0];
  return {
    window,
    document: window.document,
    $: (id) => window.document.getElementById(id),
    calls: bridge.calls,
    named: bridge.named,
    listeners: bridge.listeners,
    dialogs: dlg,
    clock,
    loaded,
    errors,
    close: () => window.close(),
  };
}

// Sets a control's value or state and lets the page see the change as the browser
// reports it.
function change(window, el, value) {
  if (typeof value === 'boolean') el.checked = value;
  else el.value = value;
  el.dispatchEvent(new window.Event('input', { bubbles: true }));
  el.dispatchEvent(new window.Event('change', { bubbles: true }));
}

function click(window, el) {
  el.dispatchEvent(new window.MouseEvent('click', { bubbles: true, cancelable: true }));
}

module.exports = { openSettingsPage, change, click, flush, PAGE_DIR };
