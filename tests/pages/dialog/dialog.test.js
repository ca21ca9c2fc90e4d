'use strict';
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { JSDOM } = require('jsdom');

const DIALOG_JS = fs.readFileSync(path.join(__dirname, '../../../settings-ui/dialog.js'), 'utf8');

function page() {
  const dom = new JSDOM('<!doctype html><body><button id="opener">Open</button><p>page</p></body>', {
    runScripts: 'dangerously',
  });
  const { window } = dom;
  window.eval(DIALOG_JS);
  const doc = window.document;
  const opener = doc.getElementById('opener');
  opener.focus();
  const q = (sel) => doc.querySelector(sel);
  const key = (name, opts = {}) => {
    const target = doc.activeElement || doc.body;
    const event = new window.KeyboardEvent('keydown', {
      key: name, bubbles: true, cancelable: true, ...opts,
    });
    target.dispatchEvent(event);
    return event;
  };
  const press = (el) =>
    el.dispatchEvent(new window.MouseEvent('mousedown', { bubbles: true, cancelable: true }));
  const buttons = () => [...doc.querySelectorAll('.dlg-actions button')];
  const ok = () => buttons().at(-1);
  const cancel = () => q('.dlg-secondary');
  return { window, doc, opener, q, key, press, buttons, ok, cancel, Dlg: window.Dlg };
}

// Settles to 'pending' when the promise has not settled after the microtasks run.
async function state(promise) {
  const marker = Symbol('pending');
  const winner = await Promise.race([promise, new Promise((r) => setTimeout(() => r(marker), 0))]);
  return winner === marker ? 'pending' : winner;
}

test('alert: one button, settles only when dismissed, then leaves the page', async () => {
  const p = page();
  const shown = p.Dlg.alert('Saved.\nAll done.', { title: 'Note' });
  assert.strictEqual(p.buttons().length, 1);
  assert.strictEqual(p.ok().textContent, 'OK');
  assert.strictEqual(p.q('.dlg h2').textContent, 'Note');
  assert.strictEqual(p.q('.dlg-message').textContent, 'Saved.\nAll done.');
  const box = p.q('.dlg');
  assert.strictEqual(box.getAttribute('role'), 'dialog');
  assert.strictEqual(box.getAttribute('aria-modal'), 'true');
  assert.strictEqual(await state(shown), 'pending');
  p.ok().click();
  assert.strictEqual(await shown, undefined);
  assert.strictEqual(p.q('.dlg-backdrop'), null);
});

test('alert without title or message draws neither', async () => {
  const p = page();
  const shown = p.Dlg.alert('');
  assert.strictEqual(p.q('.dlg h2'), null);
  assert.strictEqual(p.q('.dlg-message'), null);
  p.key('Escape');
  assert.strictEqual(await shown, undefined);
});

test('confirm: true on OK, false on Cancel, Escape and a press outside the box', async () => {
  const ways = {
    ok: (p) => p.ok().click(),
    cancel: (p) => p.cancel().click(),
    escape: (p) => assert.ok(p.key('Escape').defaultPrevented),
    outside: (p) => p.press(p.q('.dlg-backdrop')),
  };
  for (const [way, close] of Object.entries(ways)) {
    const p = page();
    const asked = p.Dlg.confirm('Remove?', { okLabel: 'Remove', cancelLabel: 'Keep', danger: true });
    assert.deepStrictEqual(p.buttons().map((b) => b.textContent), ['Keep', 'Remove']);
    assert.ok(p.ok().classList.contains('dlg-danger'));
    close(p);
    assert.strictEqual(await asked, way === 'ok', way);
    assert.strictEqual(p.q('.dlg-backdrop'), null, way);
  }
});

test('confirm: a press inside the box leaves it open', async () => {
  const p = page();
  const asked = p.Dlg.confirm('Sure?');
  p.press(p.q('.dlg'));
  p.press(p.q('.dlg-message'));
  assert.strictEqual(await state(asked), 'pending');
  assert.ok(p.q('.dlg-backdrop'));
  assert.ok(!p.ok().classList.contains('dlg-danger'));
});

test('prompt: prefilled and selected, answers trimmed, cancel is null', async () => {
  let p = page();
  let asked = p.Dlg.prompt('Name', { value: 'Work', placeholder: 'Account name' });
  const input = p.q('.dlg-input');
  assert.strictEqual(input.type, 'text');
  assert.strictEqual(input.placeholder, 'Account name');
  assert.strictEqual(p.doc.activeElement, input);
  assert.strictEqual(input.selectionStart, 0);
  assert.strictEqual(input.selectionEnd, 4);
  input.value = '  Work phone  ';
  p.ok().click();
  assert.strictEqual(await asked, 'Work phone');

  for (const close of [(q) => q.cancel().click(), (q) => q.key('Escape')]) {
    p = page();
    asked = p.Dlg.prompt('Name', { value: 'x' });
    close(p);
    assert.strictEqual(await asked, null);
  }
});

test('prompt: Enter in the input accepts', async () => {
  const p = page();
  const asked = p.Dlg.prompt('Name');
  p.q('.dlg-input').value = 'Home';
  const event = p.key('Enter');
  assert.ok(event.defaultPrevented);
  assert.strictEqual(await asked, 'Home');
});

test('prompt: a required answer of spaces shows the error and stays open', async () => {
  for (const [opts, message] of [[{}, 'This cannot be empty.'], [{ requiredMessage: 'Name it.' }, 'Name it.']]) {
    const p = page();
    const asked = p.Dlg.prompt('Name', opts);
    const input = p.q('.dlg-input');
    const error = p.q('.dlg-error');
    assert.strictEqual(error.hidden, true);
    input.value = '   ';
    p.ok().click();
    assert.strictEqual(await state(asked), 'pending');
    assert.strictEqual(error.hidden, false);
    assert.strictEqual(error.textContent, message);
    assert.strictEqual(p.doc.activeElement, input);
    input.value = ' Real ';
    p.key('Enter');
    assert.strictEqual(await asked, 'Real');
  }
});

test('prompt: not required allows an empty answer; masked keeps the text as typed', async () => {
  let p = page();
  let asked = p.Dlg.prompt('Note', { required: false, value: '  ' });
  p.ok().click();
  assert.strictEqual(await asked, '');

  p = page();
  asked = p.Dlg.prompt('Password', { password: true });
  const input = p.q('.dlg-input');
  assert.strictEqual(input.type, 'password');
  assert.strictEqual(input.getAttribute('autocomplete'), 'off');
  input.value = ' secret ';
  p.ok().click();
  assert.strictEqual(await asked, ' secret ');
});

test('focus moves into the dialog and back to the opener', async () => {
  let p = page();
  let asked = p.Dlg.confirm('Sure?');
  assert.strictEqual(p.doc.activeElement, p.ok());
  p.cancel().click();
  await asked;
  assert.strictEqual(p.doc.activeElement, p.opener);

  // An opener removed meanwhile is not focused again.
  p = page();
  asked = p.Dlg.alert('Hi');
  p.opener.remove();
  p.ok().click();
  await asked;
  assert.notStrictEqual(p.doc.activeElement, p.opener);
  assert.strictEqual(p.doc.activeElement, p.doc.body);
});

test('Tab wraps inside the dialog; an alert leaves Tab alone', async () => {
  let p = page();
  p.Dlg.prompt('Name');
  const input = p.q('.dlg-input');
  p.ok().focus();
  assert.ok(p.key('Tab').defaultPrevented);
  assert.strictEqual(p.doc.activeElement, input);
  assert.ok(p.key('Tab', { shiftKey: true }).defaultPrevented);
  assert.strictEqual(p.doc.activeElement, p.ok());
  p.cancel().focus();
  assert.ok(!p.key('Tab').defaultPrevented);  // not at an end: the browser moves on

  p = page();
  p.Dlg.alert('Hi');
  assert.ok(!p.key('Tab').defaultPrevented);
});

test('Enter on a button is left to the button', async () => {
  const p = page();
  const asked = p.Dlg.confirm('Sure?');
  p.cancel().focus();
  assert.ok(!p.key('Enter').defaultPrevented);
  assert.strictEqual(await state(asked), 'pending');
  p.cancel().click();
  assert.strictEqual(await asked, false);
});

test('the newer dialog wins: the open one settles with its cancel value first', async () => {
  const p = page();
  const first = p.Dlg.prompt('Name', { value: 'typed' });
  const second = p.Dlg.confirm('Really?');
  assert.strictEqual(await first, null);
  assert.strictEqual(p.doc.querySelectorAll('.dlg-backdrop').length, 1);
  assert.strictEqual(p.q('.dlg-message').textContent, 'Really?');
  p.ok().click();
  assert.strictEqual(await second, true);
  assert.strictEqual(p.doc.activeElement, p.opener);
});

test('after closing, keys reach the page again untouched', async () => {
  const p = page();
  const asked = p.Dlg.confirm('Sure?');
  p.ok().click();
  await asked;
  p.opener.focus();
  assert.ok(!p.key('Escape').defaultPrevented);
  assert.ok(!p.key('Enter').defaultPrevented);
});
