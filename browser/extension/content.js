// Kovra's content script (isolated world): shows the report panel beside
// the page (top frame), tells the service worker which links the user clicks
// (a user's own click is never put to the engine), and carries pop-ups that
// the page guard (page-guard.js, in the page's world, every frame) holds
// back to the engine.
(() => {
  const top = window.top === window;
  const PANEL_ID = 'kovra-report-panel';
  const PANEL_STYLE = `
    .panel { display: flex; flex-direction: column; height: 100%; font: 13px/1.4 "WenQuanYi Micro Hei", sans-serif;
             color: #222; background: #fff; text-align: left; }
    header { display: flex; align-items: center; gap: 8px; padding: 6px 10px; background: #2d4f7c; color: #fff; }
    .brand { font-weight: bold; }
    .script { flex: 1; opacity: 0.9; }
    button { background: none; border: 0; color: #fff; font-size: 18px; cursor: pointer; }
    .address { padding: 4px 10px; font-size: 11px; color: #555; border-bottom: 1px solid #ddd; word-break: break-all; }
    .report { flex: 1; overflow: auto; padding: 8px 10px; background: #fafafa; white-space: pre-wrap;
              overflow-wrap: anywhere; }
    .report font[color="White" i] { color: #2a7a2a; }
    .report font[color="Red" i] { color: #b00; }`;

  // The report beside the page is drawn by this script into a closed shadow
  // root: the page's scripts cannot reach into it (the host's shadowRoot is
  // null to them, and this world's DOM wrappers are not theirs) and the
  // page's style does not reach it. The report is made from page text and
  // only its sanitised copy is shown (report-sanitizer.js): nothing in it
  // can run or load. No document is loaded per page, which used to cost an
  // extension frame's start-up, most of the time from page load to report.
  let panel = null; // {host, key, script, address, report}

  function makePanel(key) {
    const host = document.createElement('div');
    host.id = PANEL_ID;
    host.style.cssText =
      'all:initial;position:fixed;top:0;right:0;width:380px;height:100vh;z-index:2147483647;' +
      'display:block;contain:strict;border-left:1px solid #999;background:#fff;box-shadow:-2px 0 6px rgba(0,0,0,.2);';
    const root = host.attachShadow({ mode: 'closed' });
    // A constructed sheet, which the page's style-src policy does not block.
    const sheet = new CSSStyleSheet();
    sheet.replaceSync(PANEL_STYLE);
    root.adoptedStyleSheets = [sheet];
    const make = (tag, className, text) => {
      const node = document.createElement(tag);
      if (className) node.className = className;
      if (text) node.textContent = text;
      return node;
    };
    const script = make('span', 'script');
    const close = make('button', '', '×');
    close.title = 'Close';
    close.addEventListener('click', () => hidePanel());
    const header = make('header');
    header.append(make('span', 'brand', 'Kovra'), script, close);
    const address = make('div', 'address', 'Running the script…');
    const report = make('div', 'report');
    const box = make('div', 'panel');
    box.append(header, address, report);
    root.append(box);
    // Clicks inside the closed root are hidden from the window's listener.
    root.addEventListener('click', onClick, true);
    root.addEventListener('auxclick', onClick, true);
    document.documentElement.appendChild(host);
    return { host, key, script, address, report };
  }

  function showPanel(key) {
    if (panel && panel.key === key && panel.host.isConnected) return;
    hidePanel();
    panel = makePanel(key);
  }

  function hidePanel() {
    panel?.host.remove();
    panel = null;
  }

  // Renderer times of this page's report, in milliseconds since the epoch:
  // when this script started and when the report arrived.
  const marks = { ready: top ? kovraNow() : 0 };

  function showReport(message) {
    // The report comes both as the answer to "hello" and as a message of its
    // own when the run ends after the page started; it is drawn once.
    if (panel?.reported === message.key && panel.host.isConnected) return;
    marks.received = kovraNow();
    showPanel(message.key);
    panel.reported = message.key;
    panel.script.textContent = message.script;
    panel.address.textContent = message.url;
    panel.report.replaceChildren(sanitizeReport(message.report));
    const key = message.key;
    whenReportShown((times) => {
      chrome.runtime.sendMessage({ kovra: 'shown', key, ...times, ...marks }).catch(() => {});
    });
  }

  if (top) {
    chrome.runtime.onMessage.addListener((message) => {
      if (message?.url !== location.href && message?.kovra !== 'hide') return;
      if (message.kovra === 'show') showPanel(message.key);
      if (message.kovra === 'report') showReport(message);
      if (message.kovra === 'hide') hidePanel();
    });

    // Messages sent before this script ran are lost; the worker tells where
    // this page's report stands.
    chrome.runtime.sendMessage({ kovra: 'hello', url: location.href }).then((reply) => {
      if (!reply?.key || (panel && panel.key === reply.key && reply.report === undefined)) return;
      if (reply.report !== undefined) showReport({ ...reply, url: location.href });
      else showPanel(reply.key);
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
