// Accelerator text for the global shortcut, formed from a key press.
// Touches nothing of the page, so node can load it too.
(function () {
  'use strict';

  const FN_KEY = /^F(?:[1-9]|1[0-9]|2[0-4])$/;
  const ARROWS = { ArrowUp: 'Up', ArrowDown: 'Down', ArrowLeft: 'Left', ArrowRight: 'Right' };

  // Token from the physical key code, so Shift+1 stays "1" whatever the layout prints.
  function keyToken(code) {
    if (typeof code !== 'string') return null;
    let m = /^Key([A-Z])$/.exec(code);
    if (m) return m[1];
    m = /^Digit([0-9])$/.exec(code);
    if (m) return m[1];
    if (FN_KEY.test(code)) return code;
    if (Object.prototype.hasOwnProperty.call(ARROWS, code)) return ARROWS[code];
    if (code === 'Space') return 'Space';
    return null;
  }

  function comboToAccelerator(mods, code) {
    const token = keyToken(code);
    if (!token) return null;
    const m = mods || {};
    const parts = [];
    if (m.ctrl) parts.push('CmdOrCtrl');
    if (m.alt) parts.push('Alt');
    if (m.shift) parts.push('Shift');
    if (m.meta) parts.push('Super');
    parts.push(token);
    return parts.join('+');
  }

  function isValidCombo(mods, code) {
    const m = mods || {};
    if (m.ctrl || m.alt || m.shift || m.meta) return true;
    return typeof code === 'string' && FN_KEY.test(code);
  }

  const HotkeyFmt = { FN_KEY, comboToAccelerator, isValidCombo };

  if (typeof module === 'object' && module && module.exports) {
    module.exports = HotkeyFmt;
  } else {
    globalThis.HotkeyFmt = HotkeyFmt;
  }
})();
