'use strict';
// A stand-in for the page API object (`window.orlenta`) that records every call.
// handlers: command name -> function(args) returning the answer, a promise, or throwing
// the error text. A command without a handler rejects like an unknown one.

function makePageApi(handlers = {}) {
  const calls = [];
  const listeners = [];
  const api = {
    core: {
      invoke(cmd, args) {
        calls.push({ cmd, args });
        const handler = handlers[cmd];
        if (!handler) return Promise.reject(`unknown command ${cmd}`);
        try {
          return Promise.resolve(handler(args));
        } catch (e) {
          return Promise.reject(e);
        }
      },
    },
    event: {
      listen(name, handler) {
        listeners.push({ name, handler });
        return Promise.resolve(() => {});
      },
    },
  };
  const named = (cmd) => calls.filter((c) => c.cmd === cmd);
  return { api, calls, listeners, named };
}

// A promise that the test settles by hand.
function deferred() {
  let resolve;
  let reject;
  const promise = new Promise((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

module.exports = { makePageApi, deferred };
