'use strict';
const test = require('node:test');
const assert = require('node:assert');
const { JSDOM } = require('jsdom');

test('jsdom loads', () => {
  const dom = new JSDOM('<p id="x">hi</p>');
  assert.strictEqual(dom.window.document.getElementById('x').textContent, 'hi');
});
