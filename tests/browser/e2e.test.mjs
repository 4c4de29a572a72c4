// The extension and the native host in headless Chromium, over pages served
// on 127.0.0.1: example pages run their script and show the report, pop-ups
// and automatic jumps are decided by the engine (the request log proves that
// blocked targets were never requested), a user's click goes through.
// Without a display the ask step's answer (block) stands.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import puppeteer from 'puppeteer-core';
import * as h from './harness.mjs';

let server;
let install;
let chrome;
let page; // a tab that stays on 127.0.0.1 between tests
const figures = { load: {}, decisions: [] };

before(async () => {
  server = await h.startServer();
  install = h.makeInstall();
  const env = { ...process.env };
  for (const name of ['DISPLAY', 'WAYLAND_DISPLAY', 'QT_QPA_PLATFORM']) delete env[name];
  chrome = await h.launchChromium(puppeteer, install, server.port, { env });
  page = await chrome.browser.newPage();
  await page.goto(`${server.origin}/plain.html`);
});

after(async () => {
  if (Object.keys(figures.load).length || figures.decisions.length) {
    const text = JSON.stringify(figures, null, 1);
    console.log(`kovra e2e figures: ${text}`);
    fs.mkdirSync(path.join(h.buildDir, 'e2e'), { recursive: true });
    fs.writeFileSync(path.join(h.buildDir, 'e2e/figures.json'), text);
  }
  await chrome?.browser.close();
  await server?.close();
  install?.remove();
});

// Milliseconds from the start of the navigation to the report shown (painted
// on screen: browser/extension/shown-time.js), and its stages: page committed,
// engine's reply in the service worker, report received and drawn by the
// page's renderer, and the page's own first paint, which the report cannot
// precede. Stages the run did not have are left out.
function stagesOf(shown) {
  const names = ['commit', 'options', 'reply', 'received', 'drawn', 'paint'];
  const stages = names.filter((n) => typeof shown.stages[n] === 'number').map((n) => `${n} ${Math.round(shown.stages[n])}`);
  return `${Math.round(shown.ms)} (${stages.join(', ')})`;
}

// The log entry of the report shown for url after since.
function reportShown(url, since) {
  return chrome.findLog((e) => e.type === 'report-shown' && e.url === url && e.at >= since);
}

// The report panel beside the page: its text and what its report holds,
// read through DevTools, which sees into the panel's closed shadow root
// where the page's own scripts cannot.
async function readPanel(tab) {
  const cdp = await tab.createCDPSession();
  try {
    const { root } = await cdp.send('DOM.getDocument', { depth: 0 });
    const { nodeId } = await cdp.send('DOM.querySelector', { nodeId: root.nodeId, selector: '#kovra-report-panel' });
    if (!nodeId) return null;
    const { node } = await cdp.send('DOM.describeNode', { nodeId, depth: 0, pierce: true });
    const shadow = node.shadowRoots?.[0];
    if (!shadow) return null;
    const { object } = await cdp.send('DOM.resolveNode', { backendNodeId: shadow.backendNodeId });
    const { result } = await cdp.send('Runtime.callFunctionOn', {
      objectId: object.objectId,
      returnByValue: true,
      functionDeclaration: `function () {
        const report = this.querySelector('.report');
        return { mode: this.mode, text: report.innerText, bold: report.querySelectorAll('b').length,
                 unsafe: report.querySelectorAll('script, img, iframe, [onerror], [src], [style]').length };
      }`,
    });
    return result.value;
  } finally {
    await cdp.detach().catch(() => {});
  }
}

async function reportPanel(tab) {
  return h.waitFor('the report panel', async () => {
    const panel = await readPanel(tab).catch(() => null);
    return panel?.text.includes('Script Finished') ? panel : null;
  });
}

describe('page runs', () => {
  const cases = [
    { page: 'news.html', script: 'news_front', expect: ['headlines\t', 'title\t'] },
    { page: 'shop.html', script: 'shop_list', expect: ['shop\t'] },
    { page: 'table.html', script: 'exchange_rates', expect: ['rows\t'] },
    { page: 'search.html', script: 'shop_search', expect: ['query\t'] },
  ];
  for (const c of cases) {
    it(`${c.page}: ${c.script} runs and its report is shown beside the page`, async () => {
      const url = `${server.origin}/${c.page}`;
      const times = [];
      // The first load warms the host's caches; the next three are measured.
      for (let round = 0; round < 4; ++round) {
        const since = Date.now();
        await page.goto(url);
        const shown = await h.waitFor(`report of ${c.page}`, () => reportShown(url, since));
        assert.equal(shown.script, c.script);
        if (round > 0) times.push(stagesOf(shown));
      }
      figures.load[c.page] = times;
      const { text } = await reportPanel(page);
      for (const piece of c.expect) assert.ok(text.includes(piece), `report lacks ${JSON.stringify(piece)}:\n${text}`);
    });
  }

  it('the report cannot run script, reach the page or load anything', async () => {
    const since = Date.now();
    await page.goto(`${server.origin}/hostile.html`);
    await h.waitFor('the hostile report', () => reportShown(`${server.origin}/hostile.html`, since));
    const panel = await reportPanel(page);
    assert.match(panel.text, /bold text/);
    assert.deepEqual({ mode: panel.mode, bold: panel.bold, unsafe: panel.unsafe }, { mode: 'closed', bold: 1, unsafe: 0 });
    assert.equal(await page.title(), 'hostile');
    assert.equal(await page.evaluate(() => window.ran), undefined);
    // The page's scripts cannot reach the panel or read the report.
    assert.deepEqual(await page.evaluate(() => {
      const host = document.getElementById('kovra-report-panel');
      return { root: host.shadowRoot, text: host.innerText, frames: window.frames.length };
    }), { root: null, text: '', frames: 0 });
    assert.ok(!server.requested('tracker.hostile.test'), 'the report loaded from the network');
  });

  it('a script that sends its result to a new page opens a report tab', async () => {
    const url = `${server.origin}/article.html`;
    const since = Date.now();
    const opened = chrome.browser.waitForTarget((t) => t.url().startsWith(`chrome-extension://${h.EXTENSION_ID}/panel.html#`), { timeout: h.WAIT_MS });
    await page.goto(url);
    const tab = await (await opened).page();
    const shown = await h.waitFor('article report', () => reportShown(url, since));
    assert.equal(shown.script, 'news_article');
    const text = await h.waitFor('report in the new tab', async () => {
      const t = await tab.evaluate(() => document.getElementById('report')?.innerText || '').catch(() => '');
      return t.includes('paragraphs') ? t : null;
    });
    assert.match(text, /author\t/);
    assert.equal(await page.$('#kovra-report-panel'), null, 'no panel beside the page');
    await tab.close();
  });

  it('nothing is shown for a page no script serves, or whose script wants no result', async () => {
    const cases = [
      { url: `${server.origin}/plain.html?nothing`, script: null },
      { url: `${server.origin}/guard/link.html?to=x`, script: 'guard_test' }, // Need Result = False
    ];
    for (const c of cases) {
      const since = Date.now();
      await page.goto(c.url);
      const run = await h.waitFor('the page run', () =>
        chrome.findLog((e) => e.type === 'page' && e.url === c.url && e.at >= since));
      assert.equal(run.script, c.script);
      assert.equal(await page.$('#kovra-report-panel'), null, c.url);
    }
  });

  it('a 1 MB page: its script runs and the report is shown', async () => {
    const url = `${server.origin}/big.html`;
    const times = [];
    let shown;
    for (let round = 0; round < 3; ++round) {
      // From a small page each time: leaving a 1 MB page is a cost of its own.
      await page.goto(`${server.origin}/plain.html`);
      const since = Date.now();
      await page.goto(url);
      shown = await h.waitFor('big report', () => reportShown(url, since));
      // Shown means on screen: not before the page first painted, nor
      // before the report reached the page.
      const { paint, received, drawn } = shown.stages;
      assert.ok(shown.ms >= paint && shown.ms >= received && shown.ms >= drawn, stagesOf(shown));
      if (round > 0) times.push(stagesOf(shown));
    }
    figures.load['big.html (1 MB)'] = times;
    const { text } = await reportPanel(page);
    assert.match(text, /title\tBig page 大页面/);
    assert.match(text, /first row\t商品 item/);
  });

  it('a report longer than one host message arrives whole', async () => {
    const url = `${server.origin}/big.html?whole`;
    const since = Date.now();
    await page.goto(url);
    const shown = await h.waitFor('the long report', () => reportShown(url, since), h.WAIT_MS * 2);
    assert.equal(shown.script, 'whole_page');
    assert.ok(shown.length > 1024 * 1024, `report of ${shown.length} characters`);
    const { text } = await reportPanel(page);
    assert.ok(text.split('商品 item').length > 10000, 'every row arrived');
  });
});

describe('navigation guard', () => {
  // Each case uses its own landing path, so the request log tells exactly
  // whether that target was requested.
  const target = (host, name) => `http://${host}/landing-${name}`;
  const guardUrl = (kind, to) => `${server.origin}/guard/${kind}.html?to=${encodeURIComponent(to)}`;

  async function decision(to, since) {
    return h.waitFor(`the decision on ${to}`, () =>
      chrome.findLog((e) => e.type === 'decision' && e.target === to && e.at >= since));
  }

  const jumps = [
    { kind: 'location', host: 'www.allowed.test', expect: 'allow' },
    { kind: 'location', host: 'ads.filtered.test', expect: 'filter' },
    { kind: 'meta', host: 'win.bad-site.test', expect: 'blacklist' },
    { kind: 'meta', host: 'www.allowed.test', expect: 'allow' },
    { kind: 'redirect', host: 'ads.filtered.test', expect: 'filter' },
    { kind: 'location', host: 'www.undecided.test', expect: 'filter' }, // no display: the ask step blocks
    // Started by a frame of another host than the page's.
    { kind: 'frame', host: 'www.undecided.test', expect: 'filter' },
    { kind: 'frame', host: 'ads.filtered.test', expect: 'filter' },
    { kind: 'frame', host: 'www.allowed.test', expect: 'allow' },
  ];
  for (const [n, c] of jumps.entries()) {
    it(`${c.kind} jump to ${c.host}: ${c.expect}`, async () => {
      const to = target(c.host, `jump${n}`);
      const since = Date.now();
      await page.goto(guardUrl(c.kind, to));
      const d = await decision(to, since);
      assert.equal(d.decision, c.expect);
      figures.decisions.push({ kind: `${c.kind} jump`, ms: Math.round(d.ms * 10) / 10 });
      if (c.expect === 'allow') {
        await h.waitFor('the target to load', () => page.url() === to);
        assert.ok(server.requested(c.host, `/landing-jump${n}`));
      } else {
        // Back from the gate (a meta refresh replaced its page, so back is the
        // page before); the target never reached the network.
        await h.waitFor('the tab to go back', () => page.url().startsWith(`${server.origin}/`));
        assert.ok(!server.requested(c.host, `/landing-jump${n}`), 'a blocked target was requested');
      }
      await page.goto(`${server.origin}/plain.html`);
    });
  }

  const popups = [
    { kind: 'popup', host: 'www.allowed.test', expect: 'allow' },
    { kind: 'popup', host: 'ads.filtered.test', expect: 'filter' },
    { kind: 'popup', host: 'x.casino-ads.test', expect: 'blacklist' },
    { kind: 'blank', host: 'www.undecided.test', expect: 'filter' },
    { kind: 'blank', host: 'www.allowed.test', expect: 'allow' },
  ];
  for (const [n, c] of popups.entries()) {
    it(`${c.kind === 'blank' ? 'scripted target=_blank click' : 'window.open'} to ${c.host}: ${c.expect}`, async () => {
      const to = target(c.host, `popup${n}`);
      const since = Date.now();
      const tabsBefore = (await chrome.browser.pages()).length;
      await page.goto(guardUrl(c.kind, to));
      const d = await decision(to, since);
      assert.equal(d.kind, 'popup');
      assert.equal(d.decision, c.expect);
      figures.decisions.push({ kind: c.kind, ms: Math.round(d.ms * 10) / 10 });
      if (c.expect === 'allow') {
        const opened = await h.waitFor('the pop-up tab', async () =>
          (await chrome.browser.pages()).find((p) => p.url() === to));
        await h.waitFor('the pop-up to load', () => server.requested(c.host, `/landing-popup${n}`));
        await opened.close();
      } else {
        // Give a wrongly opened window time to show up before looking.
        await page.goto(`${server.origin}/plain.html?after-popup${n}`);
        assert.ok(!server.requested(c.host, `/landing-popup${n}`), 'a blocked pop-up was requested');
        assert.equal((await chrome.browser.pages()).length, tabsBefore);
      }
      await page.goto(`${server.origin}/plain.html`);
    });
  }

  it("a user's click on a cross-host link goes through without asking", async () => {
    const to = target('www.undecided.test', 'click');
    await page.goto(guardUrl('link', to));
    await Promise.all([page.waitForNavigation({ timeout: h.WAIT_MS }), page.click('#l')]);
    await h.waitFor('the target to load', () => page.url() === to);
    assert.ok(server.requested('www.undecided.test', '/landing-click'));
    const d = await chrome.findLog((e) => e.type === 'decision' && e.target === to);
    assert.equal(d?.kind, 'user-click', 'the click was not put to the engine');
    await page.goto(`${server.origin}/plain.html`);
  });
});

describe('native host restarts', () => {
  it('a host that went away is started again by the next request', async () => {
    const first = await chrome.findLog((e) => e.type === 'host');
    process.kill(first.pid, 'SIGKILL');
    await h.waitFor('the extension to notice', () => chrome.findLog((e) => e.type === 'host-disconnected'));
    const url = `${server.origin}/shop.html`;
    const since = Date.now();
    await page.goto(url);
    const shown = await h.waitFor('a report from a new host', () => reportShown(url, since));
    assert.equal(shown.script, 'shop_list');
  });
});
