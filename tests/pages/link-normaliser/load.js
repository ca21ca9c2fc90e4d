'use strict';
// Loads the link normaliser into a jsdom window at document start, as the account window
// injects it, with a recording page API, fake timers and a stand-in for the web client's
// link router.
const fs = require('node:fs');
const path = require('node:path');
const { JSDOM, VirtualConsole } = require('jsdom');
const { makePageApi } = require('../support/page_api');
const { installFakeTimers, flush } = require('../support/fake_timers');

const SOURCE = fs.readFileSync(path.resolve(__dirname, '../../../page-scripts/link-normaliser.js'), 'utf8');
const INBOX = '<div id="pane-side"></div>';

// The web client's router as the script finds it through `require`: parse answers the
// command that `kinds` names for the link's host ("send" → MSG_SEND), execute records.
function makeRouter({ answer = true } = {}) {
  const executed = [];
  const parsed = [];
  const modules = {
    WAWebApiParse: {
      parseAPICmd(link) {
        parsed.push(link);
        const url = new URL(link);
        const data = {};
        for (const [k, v] of url.searchParams) data[k] = v;
        if (data.attach) data.attachmentUris = ['file:///etc/passwd'];
        const kind = (url.protocol === 'whatsapp:' && url.host === 'send') || url.pathname === '/send' ? 'MSG_SEND'
          : url.hostname === 'www.whatsapp.com' ? 'NEWSLETTER' : (url.host || url.hostname).toUpperCase();
        return { resultType: kind, data };
      },
    },
    WAWebExecApiCmd: { default: (cmd) => { executed.push(JSON.parse(JSON.stringify(cmd))); return Promise.resolve(answer); } },
  };
  return { modules, executed, parsed };
}

// html: the body's markup (INBOX for a page that shows its inbox). links: what
// take_whatsapp_links answers, one list per call (then []). router: installs the modules
// on the window (prepare(window, router)); null for a page without them.
function loadNormaliser({
  url = 'https://web.whatsapp.com/',
  html = INBOX,
  links = [],
  take = null,
  router = makeRouter(),
  install = (window, r) => {
    window.require = (name) => {
      if (!(name in r.modules)) throw new Error('module ' + name + ' not found');
      return r.modules[name];
    };
  },
  prepare = null,
} = {}) {
  const queue = links.map((l) => l);
  const api = makePageApi({ take_whatsapp_links: take || (() => queue.shift() || []) });
  const errors = [];
  const virtualConsole = new VirtualConsole();
  virtualConsole.on('jsdomError', (e) => errors.push(e));
  let clock = null;
  const dom = new JSDOM(`<!doctype html><html><head></head><body>${html}</body></html>`, {
    url,
    runScripts: 'outside-only',
    virtualConsole,
    beforeParse(window) {
      clock = installFakeTimers(window);
      window.orlenta = api.api;
      if (router) install(window, router);
      if (prepare) prepare(window);
      window.eval(SOURCE);
    },
  });
  const { window } = dom;
  const notice = () => window.document.getElementById('qv-link-notice');
  return {
    window,
    document: window.document,
    clock,
    router,
    takes: () => api.named('take_whatsapp_links').length,
    notice,
    noticeText: () => (notice() ? notice().textContent : null),
    announce: () => window.dispatchEvent(new window.Event('orlenta-open-links')),
    errors,
    close: () => window.close(),
  };
}

module.exports = { loadNormaliser, makeRouter, INBOX, SOURCE, flush };
