'use strict';
// A stand-in for the in-page dialogs (`Dlg`): records each call and answers from a
// queue the test fills (alerts answer nothing).

function makeDlgStub() {
  const calls = [];
  const replies = [];
  const ask = (kind) => (message, options = {}) => {
    calls.push({ kind, message, options });
    return Promise.resolve(kind === 'alert' ? undefined : replies.shift());
  };
  const Dlg = { alert: ask('alert'), confirm: ask('confirm'), prompt: ask('prompt') };
  return { Dlg, calls, replies };
}

module.exports = { makeDlgStub };
