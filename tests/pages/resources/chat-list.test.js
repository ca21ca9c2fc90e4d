'use strict';
const test = require('node:test');
const assert = require('node:assert');
const { pageWith, closePages } = require('./load.js');

test.afterEach(closePages);

const LIST = `
  <div id="pane-side">
    <div role="listitem"><span title="Alice"></span></div>
    <div role="listitem"><span title="Bob"></span></div>
    <div role="listitem"><span title="Carol"></span></div>
  </div>
  <div id="main"><header><span title="Bob"></span></header></div>`;

function press(window, key, extra = {}) {
  window.document.body.dispatchEvent(new window.KeyboardEvent('keydown', { key, ctrlKey: true, altKey: true, bubbles: true, ...extra }));
}

test('ctrl+alt+arrows open the neighbouring chats', () => {
  const window = pageWith('chat-list.js', LIST);
  const opened = [];
  for (const row of window.document.querySelectorAll('[role="listitem"]'))
    row.addEventListener('mousedown', () => opened.push(row.querySelector('span').getAttribute('title')));
  press(window, 'ArrowDown');
  press(window, 'ArrowUp');
  press(window, 'ArrowDown', { shiftKey: true });
  press(window, 'x');
  assert.deepStrictEqual(opened, ['Carol', 'Alice']);
});
