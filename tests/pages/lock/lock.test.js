'use strict';
const test = require('node:test');
const assert = require('node:assert');
const { openLockPage, deferred, settle } = require('./lock_page');

const NO_BIOMETRICS = { get_lock_status: () => ({ enabled: true, biometric_enabled: false, biometric_label: 'biometrics' }) };

test('the page shows its texts and waits for the password', async () => {
  const p = await openLockPage(NO_BIOMETRICS);
  assert.strictEqual(p.doc.title, 'Orlenta Archive — Locked');
  assert.strictEqual(p.doc.querySelector('.lock-card h1').textContent, 'Orlenta Archive is locked');
  const glyph = p.doc.querySelector('.lock-glyph');
  assert.strictEqual(glyph.getAttribute('aria-hidden'), 'true');
  // Drawn by the page itself, so it shows without an emoji font: an SVG and no text.
  assert.strictEqual(glyph.textContent.trim(), '');
  const svg = glyph.querySelector('svg');
  assert.ok(svg && svg.querySelector('path, rect'), 'the padlock drawing');
  assert.strictEqual(p.window.getComputedStyle(svg).width, '44px');
  assert.strictEqual(p.password.type, 'password');
  assert.strictEqual(p.password.placeholder, 'Password');
  assert.strictEqual(p.password.getAttribute('autocomplete'), 'current-password');
  assert.strictEqual(p.password.getAttribute('aria-label'), 'Password');
  assert.strictEqual(p.unlock.textContent, 'Unlock');
  assert.strictEqual(p.biometric.hidden, true);
  assert.strictEqual(p.biometric.textContent, 'Use biometric');
  assert.ok(p.biometric.classList.contains('secondary'));
  assert.strictEqual(p.error.getAttribute('role'), 'alert');
  assert.strictEqual(p.error.textContent, '');
  assert.strictEqual(p.reset.textContent, 'Forgot password? Reset…');
  assert.deepStrictEqual(p.commands(), ['get_lock_status']);
  assert.strictEqual(p.doc.activeElement, p.password);
  // The shared dialogs are loaded before the page's own script.
  assert.strictEqual(typeof p.window.Dlg.confirm, 'function');
});

test('Enter or Unlock with an empty field asks for the password and sends nothing', async () => {
  const p = await openLockPage({ ...NO_BIOMETRICS, unlock_password: () => true });
  assert.ok(p.enter().defaultPrevented);
  await settle();
  assert.strictEqual(p.error.textContent, 'Enter your password.');
  p.unlock.click();
  await settle();
  assert.deepStrictEqual(p.commands(), ['get_lock_status']);
});

test('a wrong password is said, the field emptied and focused', async () => {
  const p = await openLockPage({ ...NO_BIOMETRICS, unlock_password: () => false });
  p.password.value = 'nope';
  p.unlock.blur();
  p.unlock.click();
  await settle();
  assert.deepStrictEqual(p.calls.at(-1), { cmd: 'unlock_password', args: { password: 'nope' } });
  assert.strictEqual(p.error.textContent, 'Wrong password.');
  assert.strictEqual(p.password.value, '');
  assert.strictEqual(p.doc.activeElement, p.password);
});

test('the password is sent as typed, and a right one leaves the page to the native side', async () => {
  const p = await openLockPage({ ...NO_BIOMETRICS, unlock_password: () => true });
  p.error.textContent = 'Wrong password.';
  p.password.value = ' pass word ';
  p.enter();
  await settle();
  assert.deepStrictEqual(p.calls.at(-1).args, { password: ' pass word ' });
  assert.strictEqual(p.error.textContent, '');
  assert.strictEqual(p.unlock.disabled, false);
});

test('one attempt at a time: buttons disabled while it runs', async () => {
  const pending = deferred();
  const p = await openLockPage({ ...NO_BIOMETRICS, unlock_password: () => pending.promise });
  p.password.value = 'secret';
  p.unlock.click();
  await settle();
  assert.strictEqual(p.unlock.disabled, true);
  assert.strictEqual(p.biometric.disabled, true);
  p.enter();
  p.biometric.click();
  await settle();
  assert.deepStrictEqual(p.commands(), ['get_lock_status', 'unlock_password']);

  pending.resolve(false);
  await settle();
  assert.strictEqual(p.unlock.disabled, false);
  assert.strictEqual(p.biometric.disabled, false);
  p.password.value = 'secret2';
  p.unlock.click();
  await settle();
  assert.deepStrictEqual(p.commands(), ['get_lock_status', 'unlock_password', 'unlock_password']);
});

test('a rejected unlock shows the error text as it came', async () => {
  const p = await openLockPage({
    ...NO_BIOMETRICS,
    unlock_password: () => { throw 'forbidden'; },
  });
  p.password.value = 'x';
  p.unlock.click();
  await settle();
  assert.strictEqual(p.error.textContent, 'forbidden');
  assert.strictEqual(p.unlock.disabled, false);
});

test('with biometrics enabled the prompt starts at once; a failure points to the password', async () => {
  const verdict = deferred();
  const p = await openLockPage({
    get_lock_status: () => ({ enabled: true, biometric_enabled: true, biometric_label: 'fingerprint' }),
    unlock_biometric: () => verdict.promise,
    unlock_password: () => false,
  });
  assert.deepStrictEqual(p.commands(), ['get_lock_status', 'unlock_biometric']);
  assert.strictEqual(p.biometric.hidden, false);
  assert.strictEqual(p.biometric.textContent, 'Use fingerprint');
  assert.strictEqual(p.biometric.disabled, true);
  assert.strictEqual(p.doc.activeElement, p.password);

  verdict.resolve(false);
  await settle();
  assert.strictEqual(p.error.textContent, 'Biometric authentication failed — enter your password.');
  assert.strictEqual(p.password.disabled, false);
  p.password.value = 'typed';
  p.unlock.click();
  await settle();
  assert.strictEqual(p.calls.at(-1).cmd, 'unlock_password');
});

test('biometric label falls back, and a timed-out prompt shows its text', async () => {
  let answer = () => { throw 'biometric prompt timed out'; };
  const p = await openLockPage({
    get_lock_status: () => ({ enabled: true, biometric_enabled: true, biometric_label: '' }),
    unlock_biometric: () => answer(),
  });
  assert.strictEqual(p.biometric.textContent, 'Use biometrics');
  assert.strictEqual(p.error.textContent, 'biometric prompt timed out');

  answer = () => true;
  p.biometric.click();
  await settle();
  assert.strictEqual(p.error.textContent, '');
  assert.deepStrictEqual(p.commands(), ['get_lock_status', 'unlock_biometric', 'unlock_biometric']);
});

test('a failing status request only leaves the biometric button hidden', async () => {
  const p = await openLockPage({ get_lock_status: () => { throw 'forbidden'; } });
  assert.strictEqual(p.biometric.hidden, true);
  assert.strictEqual(p.error.textContent, '');
  assert.strictEqual(p.doc.activeElement, p.password);
});

test('reset asks first; cancelling sends nothing', async () => {
  const p = await openLockPage({ ...NO_BIOMETRICS, reset_app_lock: () => null });
  const click = new p.window.MouseEvent('click', { bubbles: true, cancelable: true });
  p.reset.dispatchEvent(click);
  assert.ok(click.defaultPrevented);
  const box = p.doc.querySelector('.dlg');
  assert.ok(box);
  assert.strictEqual(box.querySelector('h2').textContent, 'Reset Orlenta Archive?');
  assert.strictEqual(
    box.querySelector('.dlg-message').textContent,
    'This logs out ALL accounts and removes the app lock. You will need to re-scan the WhatsApp QR code. Your chats stay on your phone.');
  const ok = [...box.querySelectorAll('.dlg-actions button')].at(-1);
  assert.strictEqual(ok.textContent, 'Reset');
  assert.ok(ok.classList.contains('dlg-danger'));
  box.querySelector('.dlg-secondary').click();
  await settle();
  assert.deepStrictEqual(p.commands(), ['get_lock_status']);
  assert.strictEqual(p.doc.querySelector('.dlg'), null);
});

test('reset confirmed calls the command; a rejection shows in the error line', async () => {
  const p = await openLockPage({ ...NO_BIOMETRICS, reset_app_lock: () => { throw 'forbidden'; } });
  p.reset.click();
  [...p.doc.querySelectorAll('.dlg-actions button')].at(-1).click();
  await settle();
  assert.deepStrictEqual(p.calls.at(-1), { cmd: 'reset_app_lock', args: undefined });
  assert.strictEqual(p.error.textContent, 'forbidden');
});
