// A report shown as a page of its own, when the script sends its result to
// a new page (a report beside the page is drawn by content.js). The report
// is made from page text: only a sanitised copy of it is shown
// (report-sanitizer.js).
(() => {
  const key = location.hash.slice(1);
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
    const report = document.getElementById('report');
    report.replaceChildren(sanitizeReport(data.report));
    whenReportShown((times) => chrome.runtime.sendMessage({ kovra: 'shown', key, ...times }));
  });
  document.getElementById('close').addEventListener('click', () => window.close());
})();
