// Leaves no empty tab behind: the tab goes back to the page the link was clicked on, or
// closes when the link opened it.
'use strict';

async function closeThisTab() {
  try {
    if (history.length > 1) {
      history.back();
      return;
    }
    const tab = await chrome.tabs.getCurrent();
    if (tab) await chrome.tabs.remove(tab.id);
  } catch (e) {
    // the tab stays with its message
  }
}
