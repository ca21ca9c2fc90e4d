// The lock page: unlock with the password or biometrics, or reset after a forgotten
// password. One unlock attempt at a time.
'use strict';
(function () {
  const api = window.orlenta;

  const RESET_MESSAGE =
    'This logs out ALL accounts and removes the app lock. You will need to re-scan the ' +
    'WhatsApp QR code. Your chats stay on your phone.';

  let busy = false;
  let passwordField, unlockButton, biometricButton, errorLine;

  function showError(text) {
    errorLine.textContent = text;
  }

  // A rejected call carries the native side's error text.
  function errorText(error) {
    if (typeof error === 'string') return error;
    if (error && typeof error.message === 'string') return error.message;
    return String(error);
  }

  function setBusy(value) {
    busy = value;
    unlockButton.disabled = value;
    biometricButton.disabled = value;
  }

  async function unlockWithPassword() {
    if (busy) return;
    const password = passwordField.value;
    if (password === '') {
      showError('Enter your password.');
      return;
    }
    setBusy(true);
    showError('');
    try {
      const unlocked = await api.core.invoke('unlock_password', { password });
      if (!unlocked) {
        showError('Wrong password.');
        passwordField.value = '';
        passwordField.focus();
      }
    } catch (error) {
      showError(errorText(error));
    } finally {
      setBusy(false);
    }
  }

  async function unlockWithBiometrics() {
    if (busy) return;
    setBusy(true);
    showError('');
    try {
      const unlocked = await api.core.invoke('unlock_biometric');
      if (!unlocked) showError('Biometric authentication failed — enter your password.');
    } catch (error) {
      showError(errorText(error));
    } finally {
      setBusy(false);
    }
  }

  async function resetApplication(event) {
    event.preventDefault();
    const confirmed = await Dlg.confirm(RESET_MESSAGE, {
      title: 'Reset Orlenta Archive?',
      okLabel: 'Reset',
      danger: true,
    });
    if (!confirmed) return;
    try {
      await api.core.invoke('reset_app_lock');
    } catch (error) {
      showError(errorText(error));
    }
  }

  async function offerBiometrics() {
    let status;
    try {
      status = await api.core.invoke('get_lock_status');
    } catch (error) {
      return; // the password still works
    }
    if (!status || status.biometric_enabled !== true) return;
    biometricButton.textContent = 'Use ' + (status.biometric_label || 'biometrics');
    biometricButton.hidden = false;
    unlockWithBiometrics();
  }

  document.addEventListener('DOMContentLoaded', async () => {
    passwordField = document.getElementById('password');
    unlockButton = document.getElementById('unlock');
    biometricButton = document.getElementById('biometric');
    errorLine = document.getElementById('error');

    unlockButton.addEventListener('click', unlockWithPassword);
    passwordField.addEventListener('keydown', (event) => {
      if (event.key !== 'Enter') return;
      event.preventDefault();
      unlockWithPassword();
    });
    biometricButton.addEventListener('click', unlockWithBiometrics);
    document.getElementById('reset').addEventListener('click', resetApplication);

    await offerBiometrics();
    passwordField.focus();
  });
})();
