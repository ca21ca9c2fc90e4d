'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const { PAGE_DIR } = require('../support/settings_page');

const HotkeyFmt = require(path.join(PAGE_DIR, 'hotkey.js'));

const NONE = {};
const CTRL_SHIFT = { ctrl: true, shift: true };

test('comboToAccelerator and isValidCombo', async (t) => {
  // [modifiers, key code, accelerator, valid]
  const cases = [
    [CTRL_SHIFT, 'KeyW', 'CmdOrCtrl+Shift+W', true],
    [{ shift: true }, 'Digit1', 'Shift+1', true],
    [{ meta: true }, 'KeyK', 'Super+K', true],
    [NONE, 'F8', 'F8', true],
    [NONE, 'F24', 'F24', true],
    [NONE, 'KeyW', 'W', false],
    [NONE, 'Space', 'Space', false],
    [{ ctrl: true }, 'Comma', null, true],
    [{ ctrl: true, alt: true, shift: true, meta: true }, 'ArrowUp', 'CmdOrCtrl+Alt+Shift+Super+Up', true],
    [{ alt: true }, 'ArrowDown', 'Alt+Down', true],
    [{ alt: true }, 'ArrowLeft', 'Alt+Left', true],
    [{ alt: true }, 'ArrowRight', 'Alt+Right', true],
    [{ ctrl: true }, 'Space', 'CmdOrCtrl+Space', true],
    [{ ctrl: true }, 'F25', null, true],
    [NONE, 'F25', null, false],
    [NONE, 'F0', null, false],
    [{ ctrl: true }, 'Keyw', null, true],
    [{ ctrl: true }, 'KeyAB', null, true],
    [{ ctrl: true }, 'Numpad1', null, true],
    [{ ctrl: true }, undefined, null, true],
  ];
  for (const [mods, code, accel, valid] of cases) {
    await t.test(`${JSON.stringify(mods)} ${code}`, () => {
      assert.equal(HotkeyFmt.comboToAccelerator(mods, code), accel);
      assert.equal(HotkeyFmt.isValidCombo(mods, code), valid);
    });
  }
});

test('FN_KEY matches F1 to F24 only, whole code', () => {
  const matches = ['F1', 'F9', 'F10', 'F19', 'F20', 'F24'];
  const misses = ['F0', 'F25', 'F100', 'xF1', 'F1x', 'f1', 'F01'];
  for (const code of matches) assert.ok(HotkeyFmt.FN_KEY.test(code), code);
  for (const code of misses) assert.ok(!HotkeyFmt.FN_KEY.test(code), code);
});

test('in a page it publishes only the global HotkeyFmt', () => {
  const { JSDOM } = require('jsdom');
  const fs = require('node:fs');
  const dom = new JSDOM('', { runScripts: 'outside-only' });
  const before = new Set(Object.keys(dom.window));
  dom.window.eval(fs.readFileSync(path.join(PAGE_DIR, 'hotkey.js'), 'utf8'));
  const added = Object.keys(dom.window).filter((k) => !before.has(k));
  assert.deepEqual(added, ['HotkeyFmt']);
  assert.equal(dom.window.HotkeyFmt.comboToAccelerator({ ctrl: true }, 'KeyQ'), 'CmdOrCtrl+Q');
});
