// WebKit has no user-agent client hints; the web client expects desktop Chrome's,
// matching the window's fixed user agent.
try {
  if (!navigator.userAgentData) {
    const ua = navigator.userAgent || '';
    const platform = /Macintosh|Mac OS X/.test(ua) ? 'macOS' : /Windows/.test(ua) ? 'Windows' : 'Linux';
    const platformVersion = { macOS: '13.0.0', Windows: '10.0.0', Linux: '6.0.0' }[platform];
    const brands = () => [
      { brand: 'Chromium', version: '143' },
      { brand: 'Google Chrome', version: '143' },
      { brand: 'Not_A Brand', version: '24' },
    ];
    const fullVersionList = () => [
      { brand: 'Chromium', version: '143.0.0.0' },
      { brand: 'Google Chrome', version: '143.0.0.0' },
      { brand: 'Not_A Brand', version: '24.0.0.0' },
    ];
    const hints = {
      brands: brands(),
      mobile: false,
      platform,
      getHighEntropyValues() {
        return Promise.resolve({
          architecture: 'x86',
          bitness: '64',
          brands: brands(),
          fullVersionList: fullVersionList(),
          mobile: false,
          model: '',
          platform,
          platformVersion,
          uaFullVersion: '143.0.0.0',
          wow64: false,
        });
      },
      toJSON() {
        return { brands: brands(), mobile: false, platform };
      },
    };
    Object.defineProperty(navigator, 'userAgentData', { value: hints, configurable: true, enumerable: true });
  }
} catch (e) {}
