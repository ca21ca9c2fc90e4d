// Main page script of the account windows. The pieces of this folder are joined in
// file-name order into one script with one shared scope; this file and
// 90-origin-guard-close.js wrap them all, so nothing runs unless the page is the
// web client itself (not a redirect to another site, not a local error page).
(function () {
  'use strict';
  const WEB_CLIENT_ORIGIN = 'https://web.whatsapp.com';
  if (window.top !== window || location.origin !== WEB_CLIENT_ORIGIN) return;
