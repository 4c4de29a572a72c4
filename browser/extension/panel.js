// One report: beside the page (embedded, put up by content.js before the
// script has finished) or as a page of its own when the script sends its
// result to a new page. The report is made from page text: it is rendered in
// a frame sandboxed without scripts, with a policy that loads nothing.
(() => {
  const key = location.hash.slice(1);
  const embedded = new URLSearchParams(location.search).has('embedded');
  document.body.classList.toggle('embedded', embedded);
  const address = document.getElementById('address');
  address.textContent = 'Running the script…';
  const port = chrome.runtime.connect({ name: `panel:${key}` });
  port.onMessage.addListener((data) => {
    if (data.missing) {
      address.textContent = 'This report is no longer available.';
      return;
    }
    document.getElementById('script').textContent = data.script;
    address.textContent = data.url;
    document.title = `Kovra: ${data.script}`;
    const frame = document.getElementById('report');
    frame.addEventListener('load', () => {
      chrome.runtime.sendMessage({ kovra: 'shown', key, at: Date.now() });
    }, { once: true });
    frame.srcdoc =
      '<!doctype html><meta charset="utf-8">' +
      '<meta http-equiv="Content-Security-Policy" content="default-src \'none\'; style-src \'unsafe-inline\'">' +
      '<style>body{font:13px/1.45 "WenQuanYi Micro Hei",sans-serif;white-space:pre-wrap;overflow-wrap:anywhere;' +
      'margin:8px;background:#fafafa}font[color=White]{color:#2a7a2a}font[color=Red]{color:#b00}</style>' +
      '<body>' + data.report + '</body>';
  });
  document.getElementById('close').addEventListener('click', () => {
    if (embedded) chrome.runtime.sendMessage({ kovra: 'close-panel' });
    else window.close();
  });
})();
