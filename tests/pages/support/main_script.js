'use strict';
// Loads the built main page script into a jsdom window at document start, as the
// account window injects it, with a recording page API.
const fs = require('node:fs');
const path = require('node:path');
const { JSDOM, ResourceLoader, VirtualConsole } = require('jsdom');
const { makePageApi } = require('./page_api');
const { installFakeTimers, flush } = require('./fake_timers');

const ROOT = path.resolve(__dirname, '../../..');
const WEB_CLIENT_URL = 'https://web.whatsapp.com/';
const DROP_INJECTOR_READY = 'drop injector v5 (batched chunks, incremental decode, ordered no-loss routing) ready';

// The script as the build emits it: GENERATED_DIR (set by CTest), else the default
// build tree. Build first when neither exists.
function builtScriptPath() {
  const dirs = [process.env.GENERATED_DIR, path.join(ROOT, 'build', 'generated')].filter(Boolean);
  for (const dir of dirs) {
    const file = path.join(dir, 'main-page-script.js');
    if (fs.existsSync(file)) return file;
  }
  throw new Error('main-page-script.js not found: build the project first (cmake --build build)');
}

let cachedSource = null;
function mainScriptSource() {
  if (cachedSource === null) cachedSource = fs.readFileSync(builtScriptPath(), 'utf8');
  return cachedSource;
}

// url: the page's address. html: the page markup. bridge: false for a page without
// the page API object. prepare(window): runs before the script, to add what the page
// has of its own (service-worker registration, client hints, …). userAgent: the
// browser's user agent text.
function loadMainScript({
  url = WEB_CLIENT_URL,
  html = '<!doctype html><html><head><title></title></head><body></body></html>',
  handlers = {},
  bridge = true,
  prepare = null,
  userAgent = undefined,
} = {}) {
  const api = makePageApi({ dlog: () => null, notify: () => null, set_unread: () => null, archive_capture: () => true, ...handlers });
  const errors = [];
  const virtualConsole = new VirtualConsole();
  virtualConsole.on('jsdomError', (e) => errors.push(e));
  let clock = null;
  const installLines = [];
  const dom = new JSDOM(html, {
    url,
    runScripts: 'outside-only',
    virtualConsole,
    resources: userAgent ? new ResourceLoader({ userAgent }) : undefined,
    beforeParse(window) {
      clock = installFakeTimers(window);
      if (bridge) window.orlenta = api.api;
      if (prepare) prepare(window);
      window.eval(mainScriptSource());
      // Every load logs that the drop injector is ready; tests of other pieces count their
      // own lines, so that one is kept apart.
      const ready = api.calls.findIndex((c) => c.cmd === 'dlog' && c.args.msg === DROP_INJECTOR_READY);
      if (ready >= 0) installLines.push(...api.calls.splice(ready, 1).map((c) => c.args.msg));
    },
  });
  const { window } = dom;
  return {
    window,
    document: window.document,
    clock,
    calls: api.calls,
    named: api.named,
    errors,
    installLines,
    flush,
    close: () => window.close(),
  };
}

module.exports = { loadMainScript, mainScriptSource, WEB_CLIENT_URL, flush };
