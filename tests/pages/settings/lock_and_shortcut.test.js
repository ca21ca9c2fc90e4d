'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { openSettingsPage, change, click, flush } = require('../support/settings_page');
const { makeBackend } = require('./backend');

const plain = (v) => JSON.parse(JSON.stringify(v));
const ENABLED = {
  enabled: true,
  biometric_available: false,
  biometric_enabled: false,
  biometric_label: 'biometrics',
  lock_on_launch: true,
  lock_on_hide: false,
  idle_secs: 90,
};

async function open(lock, handlers = {}) {
  const backend = makeBackend({ lock });
  const page = await openSettingsPage({ handlers: { ...backend.handlers, ...handlers } });
  return { page, backend };
}

test('lock section', async (t) => {
  await t.test('lock off shows the password fields only', async () => {
    const { page } = await open({ enabled: false });
    assert.equal(page.$('lock-disabled').hidden, false);
    assert.equal(page.$('lock-enabled').hidden, true);
    page.close();
  });

  await t.test('lock on shows its options from the status', async () => {
    const { page } = await open(ENABLED);
    assert.equal(page.$('lock-disabled').hidden, true);
    assert.equal(page.$('lock-enabled').hidden, false);
    assert.equal(page.$('biometric_row').hidden, true);
    assert.equal(page.$('lock_on_launch').checked, true);
    assert.equal(page.$('lock_on_hide').checked, false);
    assert.equal(page.$('idle_min').value, '2');
    page.close();
  });

  await t.test('the biometric row appears only when available, with its label', async () => {
    const { page } = await open({ ...ENABLED, biometric_available: true, biometric_enabled: true, biometric_label: 'Fingerprint' });
    assert.equal(page.$('biometric_row').hidden, false);
    assert.equal(page.$('biometric_label').textContent, 'Use Fingerprint');
    assert.equal(page.$('biometric_enabled').checked, true);
    page.close();
  });

  await t.test('a failed status read leaves the section as it is', async () => {
    const { page } = await open(null, { get_lock_status: () => { throw 'forbidden'; } });
    assert.equal(page.$('lock-disabled').hidden, false);
    assert.equal(page.$('lock-enabled').hidden, true);
    page.close();
  });

  await t.test('enabling sends both fields untrimmed, then shows the lock on', async () => {
    const { page, backend } = await open({ enabled: false }, {
      set_app_lock_password: () => {
        backend.state.lock = { ...ENABLED };
        return null;
      },
    });
    page.$('lock_pw1').value = ' pass ';
    page.$('lock_pw2').value = ' pass ';
    click(page.window, page.$('enable_lock'));
    await flush();
    assert.deepEqual(plain(page.named('set_app_lock_password')[0].args), { new: ' pass ', confirm: ' pass ' });
    assert.equal(page.$('lock_pw1').value, '');
    assert.equal(page.$('lock_pw2').value, '');
    assert.equal(page.$('lock-enabled').hidden, false);
    page.close();
  });

  await t.test('a refused password is shown and the fields are kept', async () => {
    const { page } = await open({ enabled: false }, { set_app_lock_password: () => { throw 'passwords do not match'; } });
    page.$('lock_pw1').value = 'abcd';
    page.$('lock_pw2').value = 'abce';
    click(page.window, page.$('enable_lock'));
    await flush();
    assert.deepEqual(plain(page.dialogs.calls[0]), { kind: 'alert', message: 'passwords do not match', options: { title: 'Could not enable the lock' } });
    assert.equal(page.$('lock_pw1').value, 'abcd');
    page.close();
  });

  await t.test('options: the idle field is sent in seconds', async (t2) => {
    // [idle field, idleSecs]
    const cases = [['5', 300], ['0', 0], ['', 0], ['abc', 0], ['-3', 0], ['2.7', 120]];
    for (const [idle, secs] of cases) {
      await t2.test(JSON.stringify(idle), async () => {
        const { page } = await open(ENABLED, { set_app_lock_options: () => null });
        change(page.window, page.$('idle_min'), idle);
        await flush();
        assert.deepEqual(plain(page.named('set_app_lock_options')[0].args), { lockOnLaunch: true, lockOnHide: false, idleSecs: secs });
        page.close();
      });
    }
  });

  await t.test('options: a failure is shown', async () => {
    const { page } = await open(ENABLED, { set_app_lock_options: () => { throw 'locked'; } });
    change(page.window, page.$('lock_on_hide'), true);
    await flush();
    assert.equal(page.named('set_app_lock_options')[0].args.lockOnHide, true);
    assert.deepEqual(plain(page.dialogs.calls[0]), { kind: 'alert', message: 'locked', options: { title: 'Could not save' } });
    page.close();
  });

  await t.test('a refused biometric change puts the box back and reloads', async () => {
    const { page } = await open({ ...ENABLED, biometric_available: true }, {
      set_biometric_enabled: () => { throw 'biometric authentication failed'; },
    });
    const box = page.$('biometric_enabled');
    change(page.window, box, true);
    await flush();
    assert.deepEqual(plain(page.named('set_biometric_enabled')[0].args), { enabled: true });
    assert.equal(box.checked, false);
    assert.deepEqual(plain(page.dialogs.calls[0]), { kind: 'alert', message: 'biometric authentication failed', options: { title: 'Could not change biometric unlock' } });
    assert.equal(page.named('get_lock_status').length, 2);
    page.close();
  });

  await t.test('lock now; a failure is shown', async () => {
    const { page } = await open(ENABLED, { lock_app: () => { throw 'forbidden'; } });
    click(page.window, page.$('lock_now'));
    await flush();
    assert.equal(page.named('lock_app').length, 1);
    assert.deepEqual(plain(page.dialogs.calls[0]), { kind: 'alert', message: 'forbidden', options: { title: 'Could not lock' } });
    page.close();
  });

  await t.test('changing the password asks twice and sends the new one as its confirmation', async () => {
    const { page } = await open(ENABLED, { change_app_lock_password: () => null });
    page.dialogs.replies.push(' old ', 'new pass');
    click(page.window, page.$('change_pw'));
    await flush();
    const [first, second, done] = plain(page.dialogs.calls);
    assert.deepEqual(first, {
      kind: 'prompt',
      message: '',
      options: { title: 'Current password', password: true, okLabel: 'Continue', requiredMessage: 'Enter your current password.' },
    });
    assert.deepEqual(second, {
      kind: 'prompt',
      message: 'At least 4 characters.',
      options: { title: 'New password', password: true, okLabel: 'Change', requiredMessage: 'Enter a new password.' },
    });
    assert.deepEqual(plain(page.named('change_app_lock_password')[0].args), { current: ' old ', new: 'new pass', confirm: 'new pass' });
    assert.deepEqual(done, { kind: 'alert', message: 'Your app-lock password has been changed.', options: { title: 'Password changed' } });
    page.close();
  });

  await t.test('changing the password: cancelling either prompt ends it; a failure is shown', async () => {
    const { page } = await open(ENABLED, { change_app_lock_password: () => { throw 'wrong password'; } });
    page.dialogs.replies.push(null);
    click(page.window, page.$('change_pw'));
    await flush();
    page.dialogs.replies.push('old', null);
    click(page.window, page.$('change_pw'));
    await flush();
    assert.equal(page.named('change_app_lock_password').length, 0);
    page.dialogs.replies.push('old', 'newer');
    click(page.window, page.$('change_pw'));
    await flush();
    assert.deepEqual(plain(page.dialogs.calls.at(-1)), { kind: 'alert', message: 'wrong password', options: { title: 'Could not change the password' } });
    page.close();
  });

  await t.test('disabling asks for the password, then shows the lock off', async () => {
    const { page, backend } = await open(ENABLED, {
      disable_app_lock: () => {
        backend.state.lock = { enabled: false };
        return null;
      },
    });
    page.dialogs.replies.push(null);
    click(page.window, page.$('disable_lock'));
    await flush();
    assert.equal(page.named('disable_app_lock').length, 0);
    page.dialogs.replies.push('secret');
    click(page.window, page.$('disable_lock'));
    await flush();
    assert.deepEqual(plain(page.dialogs.calls[0]), {
      kind: 'prompt',
      message: 'Enter your current password to turn the app lock off.',
      options: { title: 'Disable app lock', password: true, okLabel: 'Disable', danger: true, requiredMessage: 'Enter your current password.' },
    });
    assert.deepEqual(plain(page.named('disable_app_lock')[0].args), { current: 'secret' });
    assert.equal(page.$('lock-disabled').hidden, false);
    assert.equal(page.$('lock-enabled').hidden, true);
    page.close();
  });

  await t.test('disabling: a failure is shown', async () => {
    const { page } = await open(ENABLED, { disable_app_lock: () => { throw 'wrong password'; } });
    page.dialogs.replies.push('nope');
    click(page.window, page.$('disable_lock'));
    await flush();
    assert.deepEqual(plain(page.dialogs.calls[1]), { kind: 'alert', message: 'wrong password', options: { title: 'Could not disable the lock' } });
    assert.equal(page.$('lock-enabled').hidden, false);
    page.close();
  });
});

test('shortcut recorder', async (t) => {
  const press = (page, init) => {
    const ev = new page.window.KeyboardEvent('keydown', { bubbles: true, cancelable: true, ...init });
    page.document.body.dispatchEvent(ev);
    return ev;
  };
  const startRecording = async () => {
    const { page } = await open({ enabled: false });
    page.$('hotkey').value = 'Alt+F1';
    click(page.window, page.$('record_hotkey'));
    return page;
  };

  await t.test('recording shows its state and withholds keys from the page', async () => {
    const page = await startRecording();
    const b = page.$('record_hotkey');
    assert.equal(b.textContent, 'Press keys… (Esc to cancel)');
    assert.ok(b.classList.contains('recording'));
    let pageSaw = false;
    page.document.body.addEventListener('keydown', () => { pageSaw = true; });
    const ev = press(page, { key: 'Shift', code: 'ShiftLeft', shiftKey: true });
    assert.equal(ev.defaultPrevented, true);
    assert.equal(pageSaw, false);
    assert.equal(b.textContent, 'Press keys… (Esc to cancel)', 'a bare modifier keeps recording');
    page.close();
  });

  await t.test('key presses and their outcome', async (t2) => {
    // [key event, shortcut field afterwards, hint, still recording]
    const cases = [
      [{ key: 'W', code: 'KeyW', ctrlKey: true, shiftKey: true }, 'CmdOrCtrl+Shift+W', '', false],
      [{ key: '!', code: 'Digit1', shiftKey: true }, 'Shift+1', '', false],
      [{ key: 'k', code: 'KeyK', metaKey: true }, 'Super+K', '', false],
      [{ key: 'F8', code: 'F8' }, 'F8', '', false],
      [{ key: 'w', code: 'KeyW' }, 'Alt+F1', 'Add a modifier (Ctrl / Alt / Shift).', true],
      [{ key: ',', code: 'Comma', ctrlKey: true }, 'Alt+F1', 'Unsupported key — try another.', true],
      [{ key: 'Escape', code: 'Escape' }, 'Alt+F1', '', false],
    ];
    for (const [init, field, hint, recording] of cases) {
      await t2.test(init.code, async () => {
        const page = await startRecording();
        press(page, init);
        assert.equal(page.$('hotkey').value, field);
        assert.equal(page.$('hotkey_hint').textContent, hint);
        assert.equal(page.$('hotkey_hint').hidden, hint === '');
        assert.equal(page.$('record_hotkey').textContent, recording ? 'Press keys… (Esc to cancel)' : 'Record');
        assert.equal(page.$('record_hotkey').classList.contains('recording'), recording);
        assert.equal(page.named('set_settings').length, 0, 'recording only fills the field');
        page.close();
      });
    }
  });

  await t.test('Record again or losing focus restores the old text and stops listening', async (t2) => {
    for (const how of ['record again', 'window blur']) {
      await t2.test(how, async () => {
        const page = await startRecording();
        press(page, { key: 'w', code: 'KeyW' });
        page.$('hotkey').value = 'typed meanwhile';
        if (how === 'record again') click(page.window, page.$('record_hotkey'));
        else page.window.dispatchEvent(new page.window.Event('blur'));
        assert.equal(page.$('hotkey').value, 'Alt+F1');
        assert.equal(page.$('hotkey_hint').textContent, '');
        assert.equal(page.$('record_hotkey').textContent, 'Record');
        const ev = press(page, { key: 'q', code: 'KeyQ', ctrlKey: true });
        assert.equal(ev.defaultPrevented, false);
        assert.equal(page.$('hotkey').value, 'Alt+F1');
        page.close();
      });
    }
  });
});

test('the note that the shortcut cannot fire shows on Wayland only, and is not saved', async (t) => {
  for (const [session, settings, shown] of [
    ['X11', {}, false],
    ['Wayland', { wayland: true }, true],
  ]) {
    await t.test(session, async () => {
      const backend = makeBackend({ settings });
      const page = await openSettingsPage({ handlers: backend.handlers });
      await flush();
      const note = page.$('hotkey_wayland_note');
      assert.equal(note.hidden, !shown);
      assert.match(note.textContent, /^On Linux\/Wayland the in-app shortcut can't fire/);
      change(page.window, page.$('close_to_tray'), false);
      click(page.window, page.$('save'));
      await flush();
      const saved = plain(page.named('set_settings')[0].args.settings);
      assert.equal(saved.close_to_tray, false);
      assert.equal('wayland' in saved, false);
      page.close();
    });
  }
});
