'use strict';
// Loads settings-ui/lock.html with its scripts and style sheets into jsdom, over a stub
// page API that records every command call.
const path = require('node:path');
const { pathToFileURL } = require('node:url');
const { JSDOM } = require('jsdom');

const LOCK_HTML = path.join(__dirname, '../../../settings-ui/lock.html');

function deferred() {
  let resolve, reject;
  const promise = new Promise((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

// handlers: command name -> function(args) giving the answer (a value, a promise, or a
// thrown error text). Unknown commands reject as the bridge does.
async function openLockPage(handlers = {}) {
  const calls = [];
  const api = {
    core: {
      invoke(cmd, args) {
        // Arguments cross to the native side as JSON text.
        calls.push({ cmd, args: args === undefined ? undefined : JSON.parse(JSON.stringify(args)) });
        const handler = handlers[cmd];
        if (!handler) return Promise.reject(`Command ${cmd} not found`);
        return new Promise((resolve) => resolve(handler(args)));
      },
    },
    event: { listen: async () => () => {} },
  };
  const dom = await JSDOM.fromFile(LOCK_HTML, {
    url: pathToFileURL(LOCK_HTML).href,
    runScripts: 'dangerously',
    resources: 'usable',
    pretendToBeVisual: true,
    beforeParse(window) {
      window.orlenta = api;
    },
  });
  const { window } = dom;
  await new Promise((resolve) => {
    if (window.document.readyState === 'complete') resolve();
    else window.addEventListener('load', resolve);
  });
  await settle();
  const doc = window.document;
  const byId = (id) => doc.getElementById(id);
  return {
    window,
    doc,
    calls,
    commands: () => calls.map((c) => c.cmd),
    password: byId('password'),
    unlock: byId('unlock'),
    biometric: byId('biometric'),
    error: byId('error'),
    reset: byId('reset'),
    enter() {
      const event = new window.KeyboardEvent('keydown', { key: 'Enter', bubbles: true, cancelable: true });
      byId('password').dispatchEvent(event);
      return event;
    },
  };
}

// Lets pending promise callbacks and timers of zero delay run.
function settle() {
  return new Promise((resolve) => setTimeout(resolve, 0));
}

module.exports = { openLockPage, deferred, settle };
