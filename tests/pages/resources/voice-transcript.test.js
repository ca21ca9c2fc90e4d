'use strict';
const test = require('node:test');
const assert = require('node:assert');
const { pageWith, fakeInvoke, userClick, settle, closePages } = require('./load.js');

test.afterEach(closePages);

const GRANT = 'ab'.repeat(32);
const VOICE_MESSAGE = `
  <div role="row" id="voice">
    <button aria-label="Play voice message"><span data-icon="audio-play"></span></button>
    <audio src="blob:https://web.whatsapp.com/clip-1"></audio>
  </div>
  <div role="row" id="text">Hello</div>`;

function voicePage(answer, url) {
  const window = pageWith('voice-transcript.js', VOICE_MESSAGE, { url, grant: GRANT });
  const calls = fakeInvoke(window, answer);
  window.fetch = async (src) => ({
    ok: src === 'blob:https://web.whatsapp.com/clip-1',
    arrayBuffer: async () => new Uint8Array([1, 2, 3, 255]).buffer,
  });
  return { window, calls };
}

async function transcribe(window) {
  userClick(window.document.querySelector('#voice [data-orlenta="transcribe"]'));
  const output = window.document.querySelector('#voice [data-orlenta="transcript"]');
  for (let i = 0; i < 100 && output.textContent === 'Transcribing…'; ++i) await new Promise((r) => setTimeout(r, 5));
  return output.textContent;
}

test('voice messages get one transcribe button; other messages none', () => {
  const { window } = voicePage(() => Promise.resolve(''));
  assert.strictEqual(window.document.querySelectorAll('[data-orlenta="transcribe"]').length, 1);
  assert.ok(window.document.querySelector('#voice [data-orlenta="transcribe"]'));
});

test('the clip goes as padded base64 with the grant in the voice header', async () => {
  const { window, calls } = voicePage(() => Promise.resolve('Hello there'));
  assert.strictEqual(await transcribe(window), 'Hello there');
  assert.deepStrictEqual(calls, [{
    command: 'transcribe_voice',
    args: { audio: 'AQID/w==' },
    options: { headers: { 'x-orlenta-voice': GRANT } },
  }]);
});

test('a page script clicking the button sends nothing', async () => {
  const { window, calls } = voicePage(() => Promise.resolve('spent'));
  const button = window.document.querySelector('#voice [data-orlenta="transcribe"]');
  button.click();
  button.dispatchEvent(new window.MouseEvent('click', { bubbles: true }));
  await settle();
  assert.deepStrictEqual(calls, []);
  assert.strictEqual(window.document.querySelector('#voice [data-orlenta="transcript"]').textContent, '');
});

test('error codes are told in words', async () => {
  const cases = [
    ['quota', 'Your transcription quota is used up.'],
    ['key_missing', 'Add your transcription key file to transcribe voice messages.'],
    ['locked', 'Unlock Orlenta Archive to transcribe.'],
    ['something new', 'Transcription failed.'],
  ];
  for (const [code, words] of cases) {
    const { window } = voicePage(() => Promise.reject(code));
    assert.strictEqual(await transcribe(window), words, code);
  }
});

test('nothing is added outside the web client', () => {
  const { window } = voicePage(() => Promise.resolve(''), 'https://example.com/');
  assert.strictEqual(window.document.querySelector('[data-orlenta="transcribe"]'), null);
});
