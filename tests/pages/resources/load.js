'use strict';
// Loads an account-window bundle script into a page made with jsdom, the way the account
// window injects it (the voice script inside its grant wrapper).
const fs = require('node:fs');
const path = require('node:path');
const { JSDOM } = require('jsdom');

const RESOURCES = path.join(__dirname, '..', '..', '..', 'resources');

const open = [];

function pageWith(file, html, { url = 'https://web.whatsapp.com/', grant } = {}) {
  const dom = new JSDOM(html, { url, runScripts: 'outside-only', pretendToBeVisual: true });
  let code = fs.readFileSync(path.join(RESOURCES, file), 'utf8');
  if (grant !== undefined) code = `((voiceGrant) => {\n${code}\n})(${JSON.stringify(grant)});`;
  dom.window.eval(code);
  open.push(dom.window);
  return dom.window;
}

// Records page API calls and answers them with `answer(command, args)`.
function fakeInvoke(window, answer) {
  const calls = [];
  window.orlenta = {
    core: {
      invoke: (command, args, options) => {
        calls.push({ command, args: JSON.parse(JSON.stringify(args)), options: JSON.parse(JSON.stringify(options ?? null)) });
        return answer(command, args);
      },
    },
  };
  return calls;
}

// A click as the user makes it (a page script's click() is not trusted).
function userClick(element) {
  const events = require('jsdom/lib/jsdom/living/helpers/events.js');
  const MouseEvent = require('jsdom/lib/jsdom/living/generated/MouseEvent.js');
  const { implForWrapper } = require('jsdom/lib/jsdom/living/generated/utils.js');
  events.fireAnEvent('click', implForWrapper(element), MouseEvent,
    { bubbles: true, cancelable: true, composed: true, view: element.ownerDocument.defaultView });
}

const plain = (value) => JSON.parse(JSON.stringify(value));
const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

// Closes every page made so far (their notice timers would keep the run alive).
function closePages() {
  while (open.length) open.pop().close();
}

module.exports = { pageWith, fakeInvoke, userClick, plain, settle, closePages };
