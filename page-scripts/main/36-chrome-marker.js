// The web client looks for desktop Chrome's global chrome object.
try {
  if (window.chrome === undefined || window.chrome === null) {
    Object.defineProperty(window, 'chrome', {
      value: { app: { isInstalled: false }, runtime: {} },
      configurable: true,
      enumerable: true,
      writable: true,
    });
  }
} catch (e) {}
