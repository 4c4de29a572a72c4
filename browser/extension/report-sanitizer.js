// The report is an HTML fragment made from page text. It is shown as a
// copy that keeps only formatting elements, text and web links: parsing
// with DOMParser is inert (nothing runs, nothing loads), and the copy holds
// no script, no event handler, no style and nothing that loads. The
// extension page's own policy forbids inline script as a second wall.

const REPORT_ELEMENTS = {
  a: ['href', 'title'], b: [], big: [], blockquote: [], br: [], caption: [], code: [], dd: [], div: [],
  dl: [], dt: [], em: [], font: ['color', 'size'], h1: [], h2: [], h3: [], h4: [], h5: [], h6: [],
  hr: [], i: [], li: [], ol: [], p: [], pre: [], s: [], small: [], span: [], strong: [], sub: [],
  sup: [], table: [], tbody: [], td: ['colspan', 'rowspan'], tfoot: [], th: ['colspan', 'rowspan'],
  thead: [], tr: [], u: [], ul: [],
};
// Elements whose content is no report text.
const DROPPED_ELEMENTS = new Set(['script', 'style', 'template', 'iframe', 'frame', 'object', 'embed',
  'noscript', 'title', 'head', 'svg', 'math', 'select', 'textarea', 'button', 'input']);

function copyReportNodes(from, to) {
  for (const node of from.childNodes) {
    if (node.nodeType === Node.TEXT_NODE) {
      to.append(node.data);
      continue;
    }
    if (node.nodeType !== Node.ELEMENT_NODE) continue;
    const name = node.localName;
    if (DROPPED_ELEMENTS.has(name)) continue;
    const attributes = REPORT_ELEMENTS[name];
    if (!attributes) {
      copyReportNodes(node, to); // unknown element: its text stays
      continue;
    }
    const copy = document.createElement(name);
    for (const attribute of attributes) {
      const value = node.getAttribute(attribute);
      if (value === null) continue;
      if (attribute === 'href') {
        if (!/^https?:\/\//i.test(value.trim())) continue;
        copy.setAttribute('target', '_blank');
        copy.setAttribute('rel', 'noopener noreferrer');
      }
      if (attribute === 'color' && !/^#?[0-9a-z]{1,20}$/i.test(value)) continue;
      copy.setAttribute(attribute, value);
    }
    copyReportNodes(node, copy);
    to.append(copy);
  }
}

// A document fragment with the safe copy of the report.
function sanitizeReport(html) {
  const parsed = new DOMParser().parseFromString(`<!doctype html><body>${html}`, 'text/html');
  const fragment = document.createDocumentFragment();
  copyReportNodes(parsed.body, fragment);
  return fragment;
}
