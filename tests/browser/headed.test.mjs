// The extension in a headed Chromium under Xvfb (run-e2e.sh starts it), where
// the native host inherits the display and the engine shows its windows: an
// undecided jump brings up the intercept dialog, and answering it (xdotool)
// lets the jump through or blocks it; the toolbar button and the shortcut
// open the script manager;
// a script saved there serves the next load.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import puppeteer from 'puppeteer-core';
import * as h from './harness.mjs';

const DIALOG_TITLE = '来自 Kovra Engine 的拦截报告！';
const MANAGER_TITLE = 'Kovra Script Manager';
const shots = process.env.KOVRA_SCREENSHOTS;

let server;
let install;
let chrome;
let page;

const xdotool = (...args) => execFileSync('xdotool', args, { encoding: 'utf8', timeout: 10000 }).trim();

// The X windows whose title contains text (xdotool exits 1 when none).
function windowsNamed(text) {
  try {
    return xdotool('search', '--onlyvisible', '--name', text).split('\n').filter(Boolean);
  } catch {
    return [];
  }
}

function screenshot(name) {
  if (!shots) return;
  fs.mkdirSync(shots, { recursive: true });
  execFileSync('import', ['-window', 'root', path.join(shots, name)], { timeout: 20000 });
}

// Clicks at a point of a window (its client area; Xvfb runs no window manager).
function clickIn(window, x, y) {
  xdotool('mousemove', '--window', window, String(x), String(y));
  xdotool('click', '1');
}

// An X input can be lost while a window is still being mapped: repeat the
// action (a few times, each with a bounded wait) until its effect shows.
async function repeatUntil(what, action, done, tries = 3, wait = 5000) {
  for (let attempt = 1; ; ++attempt) {
    await action();
    try {
      return await h.waitFor(what, done, wait);
    } catch (error) {
      if (attempt >= tries) throw error;
    }
  }
}

function pressShortcut() {
  const browserWindow = xdotool('search', '--onlyvisible', '--class', 'chromium').split('\n').filter(Boolean).pop();
  xdotool('windowfocus', '--sync', browserWindow);
  xdotool('key', '--clearmodifiers', 'alt+shift+k');
}

// The extension's pinned button, left of the extensions menu: 150 pixels
// from the right edge of the Chromium window, 62 from its top.
function clickToolbarButton() {
  const browserWindow = xdotool('search', '--onlyvisible', '--class', 'chromium').split('\n').filter(Boolean).pop();
  const geometry = Object.fromEntries(xdotool('getwindowgeometry', '--shell', browserWindow)
    .split('\n').map((line) => line.split('=')).map(([k, v]) => [k, Number(v)]));
  xdotool('mousemove', String(geometry.X + geometry.WIDTH - 150), String(geometry.Y + 62));
  xdotool('click', '1');
}

before(async () => {
  assert.ok(process.env.DISPLAY, 'run under Xvfb (tests/browser/run-e2e.sh)');
  server = await h.startServer();
  install = h.makeInstall();
  chrome = await h.launchChromium(puppeteer, install, server.port, {
    headless: false,
    env: { ...process.env, QT_QPA_PLATFORM: 'xcb', QT_FONT_DPI: '96', QT_SCALE_FACTOR: '1' },
  });
  const pages = await chrome.browser.pages();
  page = pages[0] || (await chrome.browser.newPage());
  await page.goto(`${server.origin}/plain.html`);
});

after(async () => {
  await chrome?.browser.close();
  await server?.close();
  install?.remove();
});

describe('headed Chromium with the engine windows', () => {
  const dialogCases = [
    // btnOk "允许跳转" at (296, 7, 177, 41), btnCancel "阻止跳转" at (27, 7, 169, 41).
    { answer: 'allow', button: [296 + 88, 7 + 20], expect: 'allow' },
    { answer: 'block', button: [27 + 84, 7 + 20], expect: 'filter' },
  ];
  for (const [n, c] of dialogCases.entries()) {
    it(`an undecided jump shows the intercept dialog; "${c.answer}" ${c.expect === 'allow' ? 'lets it through' : 'blocks it'}`, async () => {
      const to = `http://www.undecided${n}.test/landing-asked`;
      const since = Date.now();
      await page.goto(`${server.origin}/guard/location.html?to=${encodeURIComponent(to)}`);
      const [dialog] = await h.waitFor('the intercept dialog', () => {
        const found = windowsNamed(DIALOG_TITLE);
        return found.length ? found : null;
      });
      if (n === 0) screenshot('browser-intercept-dialog.png');
      assert.ok(!server.requested(`www.undecided${n}.test`), 'nothing requested while the user decides');
      const d = await repeatUntil('the decision', () => clickIn(dialog, ...c.button), () =>
        chrome.findLog((e) => e.type === 'decision' && e.target === to && e.at >= since));
      assert.equal(d.decision, c.expect);
      assert.equal(d.asked, true);
      await h.waitFor('the dialog to close', () => windowsNamed(DIALOG_TITLE).length === 0);
      if (c.expect === 'allow') {
        await h.waitFor('the target to load', () => server.requested(`www.undecided${n}.test`, '/landing-asked'));
      } else {
        await h.waitFor('the tab to go back', () => page.url().startsWith(`${server.origin}/`));
        assert.ok(!server.requested(`www.undecided${n}.test`), 'a blocked target was requested');
      }
      await page.goto(`${server.origin}/plain.html`);
    });
  }

  const openers = [
    { how: 'toolbar button', page: 'news.html', press: clickToolbarButton },
    { how: 'shortcut', page: 'shop.html', press: pressShortcut },
  ];
  for (const o of openers) {
    it(`the ${o.how} opens the script manager for the page`, async () => {
      const url = `${server.origin}/${o.page}`;
      const since = Date.now();
      await page.goto(url);
      await page.bringToFront();
      await h.waitFor('the report', () =>
        chrome.findLog((e) => e.type === 'report-shown' && e.url === url && e.at >= since));
      if (o.page === 'news.html') screenshot('browser-report-panel.png');
      const before = new Set(windowsNamed(MANAGER_TITLE));
      await repeatUntil('the script manager', o.press, () => windowsNamed(MANAGER_TITLE).some((w) => !before.has(w)));
      const edit = await chrome.findLog((e) => e.type === 'edit' && e.url === url);
      assert.ok(edit.scriptId > 0, 'the manager opens the script that covers the page');
      if (o.page === 'news.html') {
        await new Promise((r) => setTimeout(r, 300));
        screenshot('browser-script-manager.png');
      }
    });
  }

  it('a script saved in the script manager serves the next load', async () => {
    const url = `${server.origin}/plain.html?saved`;
    await page.goto(url);
    await page.bringToFront();
    const before = new Set(windowsNamed(MANAGER_TITLE));
    const manager = await repeatUntil('a new script manager', pressShortcut,
      () => windowsNamed(MANAGER_TITLE).find((w) => !before.has(w)));
    const edit = await h.waitFor('the edit request', () => chrome.findLog((e) => e.type === 'edit' && e.url === url));
    assert.equal(edit.scriptId, 0, 'no script covers the page: a new one is set up');
    // The script memo, then the save button "保存" (window coordinates at 96 dpi).
    await new Promise((r) => setTimeout(r, 500)); // the new window takes input once mapped
    clickIn(manager, 200, 480);
    xdotool('key', '--clearmodifiers', 'ctrl+a');
    const script = [
      '[Script]', '[Header Message]', 'Name = saved_in_manager ;', "Match Url = '127.0.0.1:*/plain.html?saved' ;",
      'Need Result = True ;', '[/Header Message]', '[Script Content]', "result := 'saved in the manager';",
      '[/Script Content]', '[/Script]',
    ].join('\n');
    xdotool('type', '--delay', '2', script);
    await repeatUntil('the script file', () => clickIn(manager, 885, 390), () =>
      fs.readdirSync(path.join(install.engine, 'Scripts')).some((f) =>
        f.endsWith('.ks') && fs.readFileSync(path.join(install.engine, 'Scripts', f), 'latin1').includes('saved_in_manager')));
    const since = Date.now();
    await page.reload();
    const shown = await h.waitFor('the new script\'s report', () =>
      chrome.findLog((e) => e.type === 'report-shown' && e.url === url && e.at >= since));
    assert.equal(shown.script, 'saved_in_manager');
  });
});
