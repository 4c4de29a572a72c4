// Kovra's content script (isolated world): shows the report panel beside
// the page (top frame), tells the service worker which links the user clicks
// (a user's own click is never put to the engine), and carries pop-ups that
// the page guard (page-guard.js, in the page's world, every frame) holds
// back to the engine.
(() => {
  const top = window.top === window;
  const PANEL_ID = 'kovra-report-panel';

  // The report is made from page text: it is shown in a frame sandboxed
  // without scripts and with a policy that loads nothing, inside a closed
  // shadow root, so it can neither run script nor reach the page.
  function showPanel(data) {
    document.getElementById(PANEL_ID)?.remove();
    const host = document.createElement('div');
    host.id = PANEL_ID;
    host.style.cssText =
      'all:initial;position:fixed;top:0;right:0;width:380px;height:100vh;z-index:2147483647;';
    const root = host.attachShadow({ mode: 'closed' });
    root.innerHTML =
      '<style>:host{all:initial}.p{display:flex;flex-direction:column;height:100%;background:#fff;' +
      'border-left:1px solid #999;box-shadow:-2px 0 6px rgba(0,0,0,.2);font:13px sans-serif;color:#222}' +
      'header{display:flex;align-items:center;gap:8px;padding:6px 10px;background:#2d4f7c;color:#fff}' +
      'b{font-weight:bold}span{flex:1}button{background:none;border:0;color:#fff;font-size:18px;cursor:pointer}' +
      'iframe{flex:1;border:0;width:100%}</style>' +
      '<div class="p"><header><b>Kovra</b><span></span><button title="Close">×</button></header>' +
      '<iframe sandbox></iframe></div>';
    root.querySelector('span').textContent = data.script;
    root.querySelector('button').addEventListener('click', () => host.remove());
    const frame = root.querySelector('iframe');
    frame.addEventListener('load', () => {
      chrome.runtime.sendMessage({ kovra: 'shown', key: data.key, at: Date.now() }).catch(() => {});
    }, { once: true });
    frame.srcdoc = reportDocument(data.report);
    document.documentElement.appendChild(host);
  }

  function reportDocument(report) {
    return '<!doctype html><meta charset="utf-8">' +
      '<meta http-equiv="Content-Security-Policy" content="default-src \'none\'; style-src \'unsafe-inline\'">' +
      '<style>body{font:13px/1.45 "WenQuanYi Micro Hei",sans-serif;white-space:pre-wrap;overflow-wrap:anywhere;' +
      'margin:8px}font[color=White]{color:#2a7a2a}font[color=Red]{color:#b00}</style><body>' + report + '</body>';
  }

  if (top) {
    chrome.runtime.onMessage.addListener((message) => {
      if (message?.kovra === 'show' && message.url === location.href) showPanel(message);
      if (message?.kovra === 'hide') document.getElementById(PANEL_ID)?.remove();
    });

    chrome.runtime.sendMessage({ kovra: 'hello', url: location.href }).then((reply) => {
      if (reply?.report !== undefined) showPanel(reply);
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
