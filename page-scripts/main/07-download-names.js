// The engine reads a link's download name through a header parser that refuses line
// breaks; it then drops the name and loads the file as a page in place of the web client.
// Line breaks in the name the page gives become "_", as the native side cleans the rest.
try {
  for (const LinkElement of [window.HTMLAnchorElement, window.HTMLAreaElement]) {
    const proto = LinkElement && LinkElement.prototype;
    const own = proto && Object.getOwnPropertyDescriptor(proto, 'download');
    if (!own || typeof own.set !== 'function') continue;
    Object.defineProperty(proto, 'download', {
      ...own,
      set(value) {
        own.set.call(this, typeof value === 'string' ? value.replace(/[\r\n]/g, '_') : value);
      },
    });
  }
} catch (e) {}
