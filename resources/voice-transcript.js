// Voice messages to text. Runs inside a wrapper that passes the application's grant for
// this run as `voiceGrant`; transcribe_voice refuses calls without it.
// Every voice message gets a "Transcribe" button; the clip goes to the application as
// base64 and the text (or what went wrong) appears under the message.
'use strict';
if (location.origin !== 'https://web.whatsapp.com') return;

const PAGE = {
  // The play button of a voice message, and the message around it.
  voicePlay: 'button[aria-label="Play voice message"], span[data-icon="audio-play"], span[data-icon="ptt-play"]',
  message: '[role="row"], .message-in, .message-out',
};
const CLIP_WAIT_MS = 4000;

const ERROR_TEXTS = {
  forbidden: 'Transcription is not available in this window.',
  locked: 'Unlock Orlenta Archive to transcribe.',
  unsupported_audio: 'This voice message could not be read.',
  too_large: 'This voice message is too long to transcribe.',
  busy: 'Other transcriptions are running. Try again in a moment.',
  key_missing: 'Add your transcription key file to transcribe voice messages.',
  key_invalid: 'The transcription key was refused. Check your key file.',
  network: 'The transcription service could not be reached.',
  timeout: 'The transcription service took too long. Try again.',
  service: 'The transcription service had a problem. Try again later.',
  no_speech: 'No speech was found in this voice message.',
  model_access: 'Your key has no access to the transcription model.',
  rate_limit: 'Too many transcriptions at once. Try again in a minute.',
  quota: 'Your transcription quota is used up.',
};

function invokeCommand(command, args, options) {
  const invoke = window.orlenta?.core?.invoke;
  if (typeof invoke !== 'function') return Promise.reject('unavailable');
  return invoke(command, args, options);
}

// Standard base64 with padding, built in slices so long clips do not overflow the stack.
function toBase64(bytes) {
  let binary = '';
  for (let i = 0; i < bytes.length; i += 0x8000)
    binary += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
  return btoa(binary);
}

// The web client plays clips through media elements it may keep out of the page; note
// the source of whatever starts playing.
let lastPlayed = null;
const originalPlay = HTMLMediaElement.prototype.play;
HTMLMediaElement.prototype.play = function play(...args) {
  const src = this.currentSrc || this.src;
  if (src && src.startsWith('blob:')) lastPlayed = { media: this, src, at: Date.now() };
  return originalPlay.apply(this, args);
};

async function clipUrl(message) {
  const inPage = message.querySelector('audio[src^="blob:"]');
  if (inPage) return inPage.src;
  // Start the clip so the web client loads it, then stop it again.
  const clickedAt = Date.now();
  message.querySelector(PAGE.voicePlay)?.closest('button, [role="button"]')?.click();
  const started = Date.now();
  while (Date.now() - started < CLIP_WAIT_MS) {
    if (lastPlayed && lastPlayed.at >= clickedAt) {
      try {
        lastPlayed.media.pause();
      } catch (_) {}
      return lastPlayed.src;
    }
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  return null;
}

async function transcribe(message, output) {
  output.textContent = 'Transcribing…';
  try {
    const url = await clipUrl(message);
    if (!url) throw 'unsupported_audio';
    const response = await fetch(url);
    if (!response.ok) throw 'unsupported_audio';
    const audio = toBase64(new Uint8Array(await response.arrayBuffer()));
    const text = await invokeCommand('transcribe_voice', { audio }, { headers: { 'x-orlenta-voice': voiceGrant } });
    output.textContent = String(text);
  } catch (error) {
    output.textContent = ERROR_TEXTS[String(error?.message ?? error)] || 'Transcription failed.';
  }
}

function addButton(message) {
  if (message.hasAttribute('data-orlenta-voice')) return;
  message.setAttribute('data-orlenta-voice', '');
  const button = document.createElement('button');
  button.type = 'button';
  button.textContent = 'Transcribe';
  button.setAttribute('data-orlenta', 'transcribe');
  Object.assign(button.style, {
    margin: '4px 0 0', background: 'transparent', border: '0', padding: '0', cursor: 'pointer',
    color: '#25d366', font: '600 12px system-ui, sans-serif',
  });
  const output = document.createElement('div');
  output.setAttribute('data-orlenta', 'transcript');
  output.setAttribute('aria-live', 'polite');
  Object.assign(output.style, { font: '13px system-ui, sans-serif', whiteSpace: 'pre-wrap' });
  button.addEventListener('click', (event) => {
    event.stopPropagation();
    // Only the user's own click spends their transcription key, never a page script's.
    if (!event.isTrusted || button.disabled) return;
    button.disabled = true;
    transcribe(message, output).finally(() => {
      button.disabled = false;
    });
  });
  message.append(button, output);
}

function scan() {
  for (const play of document.querySelectorAll(PAGE.voicePlay)) {
    const message = play.closest(PAGE.message);
    if (message) addButton(message);
  }
}

let scheduled = false;
function scheduleScan() {
  if (scheduled) return;
  scheduled = true;
  setTimeout(() => {
    scheduled = false;
    scan();
  }, 250);
}

function start() {
  scan();
  new MutationObserver(scheduleScan).observe(document.body, { childList: true, subtree: true });
}
if (document.body) start();
else document.addEventListener('DOMContentLoaded', start, { once: true });
