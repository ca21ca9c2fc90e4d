// The page title carries the unread count; the native side reads it from there.
try {
  let lastTitle = '';
  const report = () => {
    const title = document.title;
    if (title === lastTitle) return;
    lastTitle = title;
    invoke('set_unread', { title });
  };
  const watch = () => {
    try {
      const el = document.querySelector('title');
      if (el) new MutationObserver(report).observe(el, { childList: true, characterData: true, subtree: true });
    } catch (e) {}
    setInterval(report, 2000);
    report();
  };
  if (document.readyState === 'loading') {
    document.addEventListener('DOMContentLoaded', watch);
  } else {
    watch();
  }
} catch (e) {}
