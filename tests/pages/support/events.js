'use strict';
// Dispatches an event that the page sees as a real user action (isTrusted true),
// which scripts cannot forge and jsdom does not offer.
const utils = require('jsdom/lib/jsdom/living/generated/utils.js');

function dispatchTrusted(target, event) {
  const impl = utils.implForWrapper(event);
  impl.isTrusted = true;
  return utils.implForWrapper(target)._dispatch(impl);
}

module.exports = { dispatchTrusted };
