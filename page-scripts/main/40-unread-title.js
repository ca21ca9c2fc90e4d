// The page title carries the unread count; the native side reads it from there.
// One report at a time, and a title counts as told only once the native side has taken it:
// a report that failed is sent again on the next tick, and a title that changed while a
// report was on its way follows it, so the last title always wins.
try {
  let told = '';
  let sending = false;
  const report = () => {
    const title = document.title;
    if (sending || title === told) return;
    sending = true;
    invoke('set_unread', { title }).then((answer) => {
      sending = false;
      if (answer === undefined) return;  // failed: the next tick tries again
      told = title;
      report();
    });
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
