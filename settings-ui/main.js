// Settings page: accounts, preferences, display size, shortcut, archive and app lock.
(function () {
  'use strict';

  const BOOLS = ['close_to_tray', 'start_minimized', 'autostart', 'notifications', 'hotkey_enabled', 'archive_enabled'];
  const DEFAULT_HOTKEY = 'CmdOrCtrl+Shift+W';
  const DEFAULT_RETENTION = 30;
  const ZOOM_INVALID = 'Enter a percentage from 50 to 200.';
  const SAVED_MS = 1500;
  const WARNING_MS = 6000;

  // Saves run one after another, each merging its changes into what the previous one stored.
  let pendingSave = Promise.resolve();
  let recordingHotkey = false;
  let hotkeyPrev = '';
  let noteTimer = null;

  const $ = (id) => document.getElementById(id);

  // Always a promise: a bridge that throws at once rejects like a failed command.
  function invoke(cmd, args) {
    try {
      return Promise.resolve(window.orlenta.core.invoke(cmd, args));
    } catch (e) {
      return Promise.reject(e);
    }
  }

  function errorText(e) {
    if (typeof e === 'string') return e;
    if (e && typeof e.message === 'string') return e.message;
    return String(e);
  }

  function alertError(e, title) {
    return window.Dlg.alert(errorText(e), { title });
  }

  // A newer message cancels the pending clear of an older one.
  function showNote(text, clearAfterMs) {
    const note = $('note');
    clearTimeout(noteTimer);
    noteTimer = null;
    note.textContent = text;
    if (clearAfterMs) {
      noteTimer = setTimeout(() => {
        noteTimer = null;
        note.textContent = '';
      }, clearAfterMs);
    }
  }

  // ---- zoom ----

  function showZoom(factor) {
    const field = $('zoom_percent');
    field.value = String(Number((factor * 100).toPrecision(15)));
    field.setCustomValidity('');
    const select = $('zoom');
    const text = String(factor);
    const preset = Array.from(select.options).find((o) => o.value === text);
    select.value = preset ? preset.value : 'custom';
  }

  function readZoom() {
    const field = $('zoom_percent');
    const m = /^(\d+(?:[.,]\d+)?) *%?$/.exec(field.value.trim());
    const percent = m ? Number(m[1].replace(',', '.')) : NaN;
    if (!(percent >= 50 && percent <= 200)) {
      field.setCustomValidity(ZOOM_INVALID);
      field.reportValidity();
      return null;
    }
    return percent / 100;
  }

  function wireZoom() {
    const select = $('zoom');
    const field = $('zoom_percent');
    select.addEventListener('change', () => {
      if (select.value === 'custom') {
        field.focus();
        field.select();
        return;
      }
      const factor = Number(select.value);
      showZoom(factor);
      saveChanges({ zoom: factor });
    });
    field.addEventListener('input', () => field.setCustomValidity(''));
    // Enter blurs the field; the browser then reports the change.
    field.addEventListener('keydown', (e) => {
      if (e.key === 'Enter' && !e.isComposing) {
        e.preventDefault();
        field.blur();
      }
    });
    field.addEventListener('change', () => {
      const factor = readZoom();
      if (factor === null) return;
      showZoom(factor);
      saveChanges({ zoom: factor });
    });
  }

  // ---- settings ----

  function parseRetention(text) {
    let days = parseInt(text, 10);
    if (!Number.isFinite(days) || days === 0) days = DEFAULT_RETENTION;
    return Math.min(3650, Math.max(1, days));
  }

  function loadSettings() {
    return invoke('get_settings')
      .then((s) => {
        for (const key of BOOLS) $(key).checked = !!s[key];
        $('hotkey').value = s.hotkey || DEFAULT_HOTKEY;
        $('archive_retention_days').value = String(s.archive_retention_days || DEFAULT_RETENTION);
        showZoom(typeof s.zoom === 'number' && Number.isFinite(s.zoom) ? s.zoom : 1);
        $('hotkey_wayland_note').hidden = s.wayland !== true;
      })
      .catch(() => {});
  }

  function saveChanges(changes) {
    pendingSave = pendingSave.then(async () => {
      try {
        const settings = Object.assign({}, await invoke('get_settings'), changes);
        delete settings.wayland;  // the session's, not a setting
        const warning = await invoke('set_settings', { settings });
        if (typeof warning === 'string' && warning) {
          showNote('Saved with warning: ' + warning, WARNING_MS);
        } else {
          showNote('Saved ✓', SAVED_MS);
        }
      } catch (e) {
        showNote(errorText(e));
      }
    });
    return pendingSave;
  }

  function save() {
    const zoom = readZoom();
    if (zoom === null) return pendingSave;
    const changes = { zoom };
    for (const key of BOOLS) changes[key] = $(key).checked;
    changes.hotkey = $('hotkey').value.trim() || DEFAULT_HOTKEY;
    changes.archive_retention_days = parseRetention($('archive_retention_days').value);
    return saveChanges(changes);
  }

  // ---- accounts ----

  function loadAccounts() {
    return invoke('list_accounts')
      .then((accounts) => renderAccounts(accounts))
      .catch(() => {});
  }

  function smallButton(text, onClick) {
    const b = document.createElement('button');
    b.type = 'button';
    b.className = 'small';
    b.textContent = text;
    b.addEventListener('click', onClick);
    return b;
  }

  function renderAccounts(accounts) {
    const list = $('accounts-list');
    list.replaceChildren();
    const onlyOne = accounts.length === 1;
    for (const acct of accounts) {
      const row = document.createElement('div');
      row.className = 'account-row';
      row.dataset.id = acct.id;
      const name = document.createElement('span');
      name.className = 'account-name';
      name.textContent = acct.name;
      row.append(name);
      if (acct.unread > 0) {
        const badge = document.createElement('span');
        badge.className = 'badge';
        badge.textContent = String(acct.unread);
        row.append(badge);
      }
      const remove = smallButton('Remove', () => removeAccount(acct));
      remove.disabled = onlyOne;
      row.append(
        smallButton('Open', () => invoke('open_account', { id: acct.id }).catch(() => {})),
        smallButton('Rename', () => renameAccount(acct)),
        remove,
      );
      list.append(row);
    }
  }

  async function renameAccount(acct) {
    const name = await window.Dlg.prompt('', {
      title: 'Rename account',
      value: acct.name,
      okLabel: 'Rename',
      requiredMessage: 'An account needs a name.',
    });
    if (name === null || name === undefined || name === acct.name) return;
    try {
      await invoke('rename_account', { id: acct.id, name });
    } catch (e) {
      await alertError(e, 'Could not rename');
    }
    await loadAccounts();
  }

  async function removeAccount(acct) {
    const ok = await window.Dlg.confirm(
      'Its local session will be deleted, and you will need to scan the QR code again to use this number.',
      { title: 'Remove "' + acct.name + '"?', okLabel: 'Remove', danger: true },
    );
    if (!ok) return;
    try {
      await invoke('remove_account', { id: acct.id });
    } catch (e) {
      await alertError(e, 'Could not remove');
    }
    await loadAccounts();
  }

  async function addAccount() {
    const field = $('new_account_name');
    const name = field.value.trim();
    if (!name) return;
    try {
      await invoke('add_account', { name });
    } catch (e) {
      const text = errorText(e);
      if (text.includes('macOS 14')) {
        const note = $('macos-note');
        note.textContent = text;
        note.hidden = false;
        $('add_account').disabled = true;
        field.disabled = true;
      } else {
        await alertError(text, 'Could not add account');
      }
      return;
    }
    field.value = '';
    await loadAccounts();
  }

  function wireAccounts() {
    $('add_account').addEventListener('click', addAccount);
    $('new_account_name').addEventListener('keydown', (e) => {
      if (e.key === 'Enter' && !e.isComposing) {
        e.preventDefault();
        addAccount();
      }
    });
  }

  // ---- links and archive ----

  // Link handling exists on this platform, so the button is always offered.
  function wireLinks() {
    const button = $('use_for_whatsapp_links');
    button.hidden = false;
    button.addEventListener('click', async () => {
      button.disabled = true;
      try {
        await invoke('use_for_whatsapp_links');
        button.textContent = 'Cadrelle is the default for WhatsApp links';
      } catch (e) {
        await alertError(e, 'WhatsApp links');
      } finally {
        button.disabled = false;
      }
    });
  }

  function wireArchive() {
    $('open_archive').addEventListener('click', () => {
      invoke('open_archive').catch(() => {});
    });
  }

  // ---- app lock ----

  function loadLock() {
    return invoke('get_lock_status')
      .then((st) => {
        $('lock-disabled').hidden = !!st.enabled;
        $('lock-enabled').hidden = !st.enabled;
        if (!st.enabled) return;
        $('biometric_row').hidden = !st.biometric_available;
        $('biometric_label').textContent = 'Use ' + st.biometric_label;
        $('biometric_enabled').checked = !!st.biometric_enabled;
        $('lock_on_launch').checked = !!st.lock_on_launch;
        $('lock_on_hide').checked = !!st.lock_on_hide;
        $('idle_min').value = String(Math.round((Number(st.idle_secs) || 0) / 60));
      })
      .catch(() => {});
  }

  async function enableLock() {
    const pw1 = $('lock_pw1');
    const pw2 = $('lock_pw2');
    try {
      await invoke('set_app_lock_password', { new: pw1.value, confirm: pw2.value });
    } catch (e) {
      await alertError(e, 'Could not enable the lock');
      return;
    }
    pw1.value = '';
    pw2.value = '';
    await loadLock();
  }

  async function changePassword() {
    const current = await window.Dlg.prompt('', {
      title: 'Current password',
      password: true,
      okLabel: 'Continue',
      requiredMessage: 'Enter your current password.',
    });
    if (current === null || current === undefined) return;
    const next = await window.Dlg.prompt('At least 4 characters.', {
      title: 'New password',
      password: true,
      okLabel: 'Change',
      requiredMessage: 'Enter a new password.',
    });
    if (next === null || next === undefined) return;
    try {
      await invoke('change_app_lock_password', { current, new: next, confirm: next });
    } catch (e) {
      await alertError(e, 'Could not change the password');
      return;
    }
    await window.Dlg.alert('Your app-lock password has been changed.', { title: 'Password changed' });
  }

  async function disableLock() {
    const current = await window.Dlg.prompt('Enter your current password to turn the app lock off.', {
      title: 'Disable app lock',
      password: true,
      okLabel: 'Disable',
      danger: true,
      requiredMessage: 'Enter your current password.',
    });
    if (current === null || current === undefined) return;
    try {
      await invoke('disable_app_lock', { current });
    } catch (e) {
      await alertError(e, 'Could not disable the lock');
      return;
    }
    await loadLock();
  }

  async function changeBiometric() {
    const box = $('biometric_enabled');
    try {
      await invoke('set_biometric_enabled', { enabled: box.checked });
    } catch (e) {
      box.checked = !box.checked;
      await alertError(e, 'Could not change biometric unlock');
    }
    await loadLock();
  }

  async function saveLockOptions() {
    let minutes = parseInt($('idle_min').value, 10);
    if (!Number.isFinite(minutes) || minutes < 0) minutes = 0;
    try {
      await invoke('set_app_lock_options', {
        lockOnLaunch: $('lock_on_launch').checked,
        lockOnHide: $('lock_on_hide').checked,
        idleSecs: minutes * 60,
      });
    } catch (e) {
      await alertError(e, 'Could not save');
    }
  }

  function wireLock() {
    $('enable_lock').addEventListener('click', enableLock);
    $('lock_now').addEventListener('click', async () => {
      try {
        await invoke('lock_app');
      } catch (e) {
        await alertError(e, 'Could not lock');
      }
    });
    $('change_pw').addEventListener('click', changePassword);
    $('disable_lock').addEventListener('click', disableLock);
    $('biometric_enabled').addEventListener('change', changeBiometric);
    for (const id of ['lock_on_launch', 'lock_on_hide', 'idle_min']) {
      $(id).addEventListener('change', saveLockOptions);
    }
  }

  // ---- shortcut recorder ----

  const MODIFIER_KEYS = new Set(['Control', 'Shift', 'Alt', 'Meta']);

  function setHint(text) {
    const hint = $('hotkey_hint');
    hint.textContent = text;
    hint.hidden = !text;
  }

  function startRecording() {
    const button = $('record_hotkey');
    recordingHotkey = true;
    hotkeyPrev = $('hotkey').value;
    button.textContent = 'Press keys… (Esc to cancel)';
    button.classList.add('recording');
    setHint('');
    window.addEventListener('keydown', onRecordKey, true);
    window.addEventListener('blur', cancelRecording);
  }

  function stopRecording(restore) {
    const button = $('record_hotkey');
    recordingHotkey = false;
    window.removeEventListener('keydown', onRecordKey, true);
    window.removeEventListener('blur', cancelRecording);
    button.textContent = 'Record';
    button.classList.remove('recording');
    if (restore) $('hotkey').value = hotkeyPrev;
  }

  function cancelRecording() {
    setHint('');
    stopRecording(true);
  }

  function onRecordKey(e) {
    e.preventDefault();
    e.stopPropagation();
    if (MODIFIER_KEYS.has(e.key)) return;
    if (e.key === 'Escape') {
      cancelRecording();
      return;
    }
    const mods = { ctrl: e.ctrlKey, alt: e.altKey, shift: e.shiftKey, meta: e.metaKey };
    const accel = window.HotkeyFmt.comboToAccelerator(mods, e.code);
    if (!accel) {
      setHint('Unsupported key — try another.');
      return;
    }
    if (!window.HotkeyFmt.isValidCombo(mods, e.code)) {
      setHint('Add a modifier (Ctrl / Alt / Shift).');
      return;
    }
    $('hotkey').value = accel;
    setHint('');
    stopRecording(false);
  }

  function wireRecorder() {
    $('record_hotkey').addEventListener('click', () => {
      if (recordingHotkey) cancelRecording();
      else startRecording();
    });
  }

  // ---- start ----

  function start() {
    loadSettings();
    loadAccounts();
    loadLock();
    wireLock();
    wireAccounts();
    wireArchive();
    wireLinks();
    wireRecorder();
    wireZoom();
    $('save').addEventListener('click', save);
  }

  if (document.readyState === 'loading') {
    document.addEventListener('DOMContentLoaded', start);
  } else {
    start();
  }
})();
