// Page load to report shown, for the 1 MB test page and an example page,
// with this tree's extension and, when given, a peer extension folder (an
// older build of it) measured in the same run: the loads alternate between
// the two browsers, in swapped order each round, so that a busy machine
// weighs on both alike. Not part of the test suite; run it by hand:
//
//   node measure-page-load.mjs [--rounds N] [--peer EXTENSION_FOLDER]
//
// Prints, per page and extension, the median and range of "shown" (the
// report painted on screen; see browser/extension/shown-time.js) and the
// medians of the stages, in milliseconds from the start of the navigation.
import puppeteer from 'puppeteer-core';
import * as h from './harness.mjs';

const args = process.argv.slice(2);
const option = (name, fallback) => {
  const at = args.indexOf(name);
  return at >= 0 ? args[at + 1] : fallback;
};
const rounds = Number(option('--rounds', 10));
const peer = option('--peer', null);

const median = (values) => {
  const sorted = values.filter((v) => typeof v === 'number').sort((a, b) => a - b);
  if (!sorted.length) return undefined;
  const mid = sorted.length >> 1;
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
};

const server = await h.startServer();
const env = { ...process.env };
for (const name of ['DISPLAY', 'WAYLAND_DISPLAY', 'QT_QPA_PLATFORM']) delete env[name];
const subjects = [{ name: 'this tree', extension: h.extensionDir }];
if (peer) subjects.push({ name: `peer ${peer}`, extension: peer });
try {
  for (const subject of subjects) {
    subject.install = h.makeInstall();
    subject.chrome = await h.launchChromium(puppeteer, subject.install, server.port, { env, extension: subject.extension });
    subject.page = await subject.chrome.browser.newPage();
    subject.samples = {};
  }
  const pages = [`${server.origin}/big.html`, `${server.origin}/news.html`];
  // Round 0 warms the hosts and is not counted.
  for (let round = 0; round <= rounds; ++round) {
    const order = round % 2 ? [...subjects].reverse() : subjects;
    for (const url of pages) {
      for (const subject of order) {
        const { page, chrome } = subject;
        await page.goto(`${server.origin}/plain.html`);
        const since = Date.now();
        await page.goto(url);
        const shown = await h.waitFor(`report of ${url}`, () =>
          chrome.findLog((e) => e.type === 'report-shown' && e.url === url && e.at >= since));
        if (round === 0) continue;
        (subject.samples[url] ||= []).push({ shown: shown.ms, ...shown.stages });
      }
    }
  }
  const lines = [];
  for (const url of pages) {
    for (const subject of subjects) {
      const samples = subject.samples[url];
      const shown = samples.map((s) => s.shown).sort((a, b) => a - b);
      const stages = {};
      for (const stage of ['commit', 'options', 'reply', 'ready', 'received', 'drawn', 'paint'])
        stages[stage] = median(samples.map((s) => s[stage]));
      lines.push(`${new URL(url).pathname} ${subject.name}: shown median ${Math.round(median(shown))} ms ` +
        `(${Math.round(shown[0])}-${Math.round(shown.at(-1))}, n=${shown.length}); stage medians ` +
        Object.entries(stages).filter(([, v]) => v !== undefined).map(([k, v]) => `${k} ${Math.round(v)}`).join(', '));
    }
    if (subjects.length === 2) {
      const ratio = median(subjects[0].samples[url].map((s) => s.shown)) / median(subjects[1].samples[url].map((s) => s.shown));
      lines.push(`${new URL(url).pathname} this tree / peer, medians: ${ratio.toFixed(2)}`);
    }
  }
  console.log(lines.join('\n'));
} finally {
  for (const subject of subjects) {
    await subject.chrome?.browser.close();
    subject.install?.remove();
  }
  await server.close();
}
