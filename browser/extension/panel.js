// A report as a page of its own, for scripts that send their result to a
// new page. The report is made from page text: it is rendered in a frame
// sandboxed without scripts, with a policy that loads nothing.
(async () => {
  const key = location.hash.slice(1);
  const data = await chrome.runtime.sendMessage({ kovra: 'report', key });
  if (!data) {
    document.getElementById('address').textContent = 'This report is no longer available.';
    return;
  }
  document.getElementById('script').textContent = data.script;
  document.getElementById('address').textContent = data.url;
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
  document.getElementById('close').addEventListener('click', () => {
    window.close();
  });
})();
