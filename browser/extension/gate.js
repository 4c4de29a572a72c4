// The gate: a page-started navigation to another site lands here first (a
// session rule of the service worker sends it). The engine decides; the gate
// then continues to the target, or goes back (a new tab is closed instead).
(async () => {
  const target = location.hash.slice(1);
  document.getElementById('target').textContent = target;
  const firstEntry = history.length <= 1;
  const reply = await chrome.runtime.sendMessage({ kovra: 'gate', target, firstEntry });
  if (!reply || reply.decision === 'allow') {
    location.replace(target);
    return;
  }
  if (reply.closed) return;
  const status = document.getElementById('status');
  status.textContent =
    reply.decision === 'blacklist' ? 'Kovra blocked a jump to a black-listed address:' : 'Kovra blocked a jump to:';
  if (reply.stay || !reply.parent) {
    const link = document.getElementById('parent');
    link.href = reply.parent || 'about:blank';
    document.getElementById('back').hidden = false;
    return;
  }
  history.back();
})();
