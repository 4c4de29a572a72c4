// Kovra's content script (isolated world): shows the report panel beside
// the page (top frame), tells the service worker which links the user clicks
// (a user's own click is never put to the engine), and carries pop-ups that
// the page guard (page-guard.js, in the page's world, every frame) holds
// back to the engine.
(() => {
  const top = window.top === window;
  const PANEL_ID = 'kovra-report-panel';

  // The panel is an extension frame: the page cannot reach into it, and it
  // renders in the extension's process. The report itself, made from page
  // text, is shown inside it in a frame sandboxed without scripts.
  function showPanel(key) {
    let frame = document.getElementById(PANEL_ID);
    if (!frame) {
      frame = document.createElement('iframe');
      frame.id = PANEL_ID;
      frame.setAttribute('title', 'Kovra report');
      frame.style.cssText =
        'all:initial;position:fixed;top:0;right:0;width:380px;height:100vh;z-index:2147483647;' +
        'border:0;border-left:1px solid #999;background:#fff;box-shadow:-2px 0 6px rgba(0,0,0,.2);';
      document.documentElement.appendChild(frame);
    }
    frame.src = `${chrome.runtime.getURL('panel.html')}?embedded#${key}`;
  }

  if (top) {
    chrome.runtime.onMessage.addListener((message) => {
      if (message?.kovra === 'show' && message.url === location.href) showPanel(message.key);
      if (message?.kovra === 'hide') document.getElementById(PANEL_ID)?.remove();
    });

    chrome.runtime.sendMessage({ kovra: 'hello', url: location.href }).then((reply) => {
      if (reply?.key) showPanel(reply.key);
    }, () => {});
  }

  function linkOf(event) {
    for (const node of event.composedPath()) {
      if (node instanceof HTMLAnchorElement || node instanceof HTMLAreaElement) return node.href ? node : null;
    }
    return null;
  }

  function opensNewWindow(link) {
    const target = (link.getAttribute('target') || '').toLowerCase();
    return target !== '' && !['_self', '_top', '_parent'].includes(target);
  }

  // Capture phase, so the page's own handlers cannot hide a click from us.
  function onClick(event) {
    const link = linkOf(event);
    if (!link) return;
    if (event.isTrusted) {
      chrome.runtime.sendMessage({ kovra: 'user-click', url: link.href }).catch(() => {});
      return;
    }
    // A script "clicking" a link that opens a window is a pop-up.
    if (opensNewWindow(link)) {
      event.preventDefault();
      event.stopImmediatePropagation();
      chrome.runtime.sendMessage({ kovra: 'popup', url: link.href }).catch(() => {});
    }
  }
  window.addEventListener('click', onClick, true);
  window.addEventListener('auxclick', onClick, true);

  // Pop-ups held back by the page guard.
  document.addEventListener('kovra-popup', (event) => {
    const url = event.detail?.url;
    if (typeof url === 'string') chrome.runtime.sendMessage({ kovra: 'popup', url }).catch(() => {});
  });
})();
