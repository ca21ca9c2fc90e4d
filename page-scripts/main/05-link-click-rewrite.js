// Links to other sites open through the new-window path, which the native side
// routes (WhatsApp links to an account window, the rest to the default browser).
// Link routing exists on every platform this program runs on, so the rewrite is
// always on.
try {
  document.addEventListener('click', (e) => {
    if (!e.isTrusted || e.defaultPrevented) return;
    const start = e.target instanceof Element ? e.target : e.target && e.target.parentElement;
    const link = start && start.closest('a[href], area[href]');
    if (!link || link.hasAttribute('download') || typeof link.href !== 'string') return;
    let url;
    try {
      url = new URL(link.href);
    } catch (err) {
      return;
    }
    if (url.origin === location.origin) return;
    if (url.protocol !== 'https:' && url.protocol !== 'http:') return;
    const target = (link.getAttribute('target') || '').toLowerCase();
    if (target === '' || target === '_self' || target === '_top' || target === '_parent') {
      link.setAttribute('target', '_blank');
    }
  }, true);
} catch (e) {}
