'use strict';
// A small in-memory stand-in for the native side of the settings page.

const DEFAULT_SETTINGS = {
  close_to_tray: true,
  start_minimized: false,
  autostart: false,
  hotkey_enabled: true,
  hotkey: 'CmdOrCtrl+Shift+W',
  notifications: true,
  archive_enabled: false,
  archive_retention_days: 30,
  zoom: 1,
};

function makeBackend({ settings = {}, accounts = [{ id: 'default', name: 'Default', order: 0, unread: 0, open: true }], lock = { enabled: false } } = {}) {
  const state = {
    settings: { ...DEFAULT_SETTINGS, ...settings },
    accounts: accounts.map((a) => ({ ...a })),
    lock: { ...lock },
    setSettingsAnswer: null,
  };
  const handlers = {
    get_settings: () => ({ ...state.settings }),
    set_settings: ({ settings: s }) => {
      state.settings = { ...s };
      return state.setSettingsAnswer;
    },
    list_accounts: () => state.accounts.map((a) => ({ ...a })),
    get_lock_status: () => ({ ...state.lock }),
    open_archive: () => null,
    open_account: () => null,
  };
  return { state, handlers };
}

module.exports = { makeBackend, DEFAULT_SETTINGS };
