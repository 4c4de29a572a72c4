// Shared pieces of the browser tests: a page server on 127.0.0.1 that logs
// every request, an engine folder with the native host, and Chromium started
// with the extension in a throw-away profile.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

export const here = path.dirname(fileURLToPath(import.meta.url));
export const sourceDir = process.env.KOVRA_SOURCE_DIR || path.resolve(here, '../..');
export const buildDir = process.env.KOVRA_BUILD_DIR || path.join(sourceDir, 'build/default');
export const hostBinary = process.env.KOVRA_HOST_BINARY || path.join(buildDir, 'browser/kovra-native-host');
export const engineLibrary = process.env.KOVRA_ENGINE_LIBRARY || path.join(buildDir, 'engine/libKovraEngine.so');
export const extensionDir = process.env.KOVRA_EXTENSION_DIR || path.join(sourceDir, 'browser/extension');
export const HOST_NAME = 'com.kovra.engine';
export const EXTENSION_ID = 'ijcbhabjdomhabjhlnhohlleajlcpkhf';

// Every wait of the tests is bounded by this (a loaded 2-core machine is slow).
export const WAIT_MS = Number(process.env.KOVRA_E2E_WAIT_MS || 20000);

export async function waitFor(what, probe, timeout = WAIT_MS, every = 25) {
  const end = Date.now() + timeout;
  for (;;) {
    const value = await probe();
    if (value) return value;
    if (Date.now() > end) throw new Error(`timed out after ${timeout} ms waiting for ${what}`);
    await new Promise((r) => setTimeout(r, every));
  }
}

// ---- The page server -------------------------------------------------------

function bigPage() {
  const row = '<tr><td>商品 item</td><td>¥ 1,234.50</td><td>in stock</td></tr>\n';
  let body = '<!doctype html><html><head><meta charset="utf-8"><title>Big page 大页面</title></head><body><table>\n';
  while (body.length < 1024 * 1024) body += row;
  return body + '</table></body></html>\n';
}

// Pages that jump or open windows by themselves once loaded, each to the
// address in ?to=.
function guardPage(kind, to) {
  const quoted = JSON.stringify(to);
  const bodies = {
    location: `<script>addEventListener('load', () => setTimeout(() => { location.href = ${quoted}; }, 50));</script>`,
    meta: `<meta http-equiv="refresh" content="0; url=${to.replace(/"/g, '&quot;')}">`,
    redirect: `<script>addEventListener('load', () => setTimeout(() => { location.href = '/redirect?to=' + encodeURIComponent(${quoted}); }, 50));</script>`,
    popup: `<script>addEventListener('load', () => setTimeout(() => { window.open(${quoted}); }, 50));</script>`,
    blank: `<a id="l" target="_blank" href="${to.replace(/"/g, '&quot;')}">x</a><script>addEventListener('load', () => setTimeout(() => document.getElementById('l').click(), 50));</script>`,
    // The frame's own host is no page's; the sandbox lets it move the top
    // page without the user's activation.
    frame: `<iframe sandbox="allow-scripts allow-same-origin allow-top-navigation" src="http://ads.frame-host.test/frame-jump?to=${encodeURIComponent(to)}"></iframe>`,
    link: `<p><a id="l" href="${to.replace(/"/g, '&quot;')}">A link the user clicks</a></p>`,
  };
  return `<!doctype html><html><head><meta charset="utf-8"><title>${kind}</title>${kind === 'meta' ? bodies.meta : ''}</head>` +
    `<body><h1>Guarded page: ${kind}</h1>${kind === 'meta' ? '' : bodies[kind]}</body></html>`;
}

export async function startServer() {
  const log = [];
  const pages = path.join(sourceDir, 'examples/pages');
  const big = bigPage();
  const server = http.createServer((req, res) => {
    const url = new URL(req.url, `http://${req.headers.host}`);
    log.push({ host: url.hostname, path: url.pathname, search: url.search, at: Date.now() });
    const send = (status, type, body, headers = {}) => {
      res.writeHead(status, { 'content-type': type, 'cache-control': 'no-store', ...headers });
      res.end(body);
    };
    // A frame of another host that sends the top page elsewhere once loaded.
    if (url.pathname === '/frame-jump') {
      const quoted = JSON.stringify(url.searchParams.get('to') || '');
      return send(200, 'text/html; charset=utf-8',
        `<title>frame</title><p>A frame</p><script>addEventListener('load', () => setTimeout(() => { top.location.href = ${quoted}; }, 50));</script>`);
    }
    if (url.hostname !== '127.0.0.1') return send(200, 'text/html; charset=utf-8', `<title>${url.hostname}</title><h1>Landed on ${url.hostname}${url.pathname}</h1>`);
    const to = url.searchParams.get('to') || '';
    if (url.pathname === '/redirect') return send(302, 'text/plain', '', { location: to });
    if (url.pathname === '/hostile.html') return send(200, 'text/html; charset=utf-8', '<title>hostile</title><p>page</p>');
    if (url.pathname === '/big.html') return send(200, 'text/html; charset=utf-8', big);
    if (url.pathname === '/plain.html') return send(200, 'text/html; charset=utf-8', '<title>plain</title><p>No script serves this page.</p>');
    const guard = url.pathname.match(/^\/guard\/(\w+)\.html$/);
    if (guard) return send(200, 'text/html; charset=utf-8', guardPage(guard[1], to));
    if (req.method === 'POST' && url.pathname === '/search') {
      let posted = '';
      req.on('data', (d) => { posted += d; });
      req.on('end', () => send(200, 'text/html; charset=utf-8',
        '<table class="results"><tr><td>键盘 keyboard</td><td>199.00</td></tr><tr><td>鼠标 mouse</td><td>59.00</td></tr></table>'));
      return undefined;
    }
    const file = path.join(pages, path.basename(url.pathname));
    if (url.pathname.endsWith('.html') && fs.existsSync(file)) return send(200, 'text/html; charset=utf-8', fs.readFileSync(file));
    return send(404, 'text/plain', 'not found');
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const port = server.address().port;
  return {
    port,
    log,
    origin: `http://127.0.0.1:${port}`,
    requested: (host, p) => log.some((e) => e.host === host && (!p || e.path === p)),
    close: () => new Promise((resolve) => { server.closeAllConnections(); server.close(resolve); }),
  };
}

// ---- The engine folder -----------------------------------------------------

// A navigation-guard script for the /guard/ pages and a script that returns a
// whole big page, beside the example scripts.
const guardScript = [
  '[Name]', '\tguard_test', '', '', '',
  '[Url Match]', '', '\t[Match it]\t127.0.0.1:*/guard/*', '', '[/Url Match]', '', '', '',
  '[Navigate2 Set]', '', '\t[ExUrl]\t\tDefault', '\t[Allow]\t\t*.allowed.test', '\t[Filter]\t*.filtered.test', '', '[/Navigate2 Set]',
  '', '', '', '', '', '',
  '[Script]', '', '  [Header Message]', '    Name = guard_test ;', "    Match Url = '127.0.0.1:*/guard/*' ;",
  '    Need Result = False ;', '    Result to New Page = False ;', '  [/Header Message]', '',
  '  [Script Content]', "    result := 'guarded';", '  [/Script Content]', '', '[/Script]', '',
].join('\r\n');

// A page script with its header; body lines and declarations as given.
function pageScript(name, match, body, { declare = [], newPage = false } = {}) {
  return [
    '[Name]', `\t${name}`, '', '', '',
    '[Url Match]', '', `\t[Match it]\t${match}`, '', '[/Url Match]', '', '', '',
    '[Script]', '', '  [Header Message]', `    Name = ${name} ;`, `    Match Url = '${match}' ;`,
    '    Need Result = True ;', `    Result to New Page = ${newPage ? 'True' : 'False'} ;`, '  [/Header Message]', '',
    '  [Define Variant]', ...declare.map((d) => `    ${d}`), '  [/Define Variant]', '',
    '  [Script Content]', ...body.map((b) => `    ${b}`), '  [/Script Content]', '', '[/Script]', '',
  ].join('\r\n');
}

const testScripts = {
  // What a script does with a big page: a few fields out of 1 MB.
  'big_page.ks': pageScript('big_page', '127.0.0.1:*/big.html', [
    "idHttp( 'Get' , url , result );",
    'page := result;',
    "title := copyqs_htm(page, 'title');",
    "n := posrignchar(page, '');",
    "p := posa(page, 1, '<tr>');",
    "q := posa(page, p, '</tr>');",
    'first := copyqi(page, p, q);',
    'first := trimhtm(first);',
    "result := 'title' + tab + title + return + 'length' + tab + fninttostr(n) + return + 'first row' + tab + first;",
  ], { declare: ['page:string;', 'title:string;', 'first:string;', 'n:integer;', 'p:integer;', 'q:integer;'] }),
  // A report longer than one host message.
  'whole_page.ks': pageScript('whole_page', '127.0.0.1:*/big.html?whole', ["idHttp( 'Get' , url , result );"]),
  // A report that tries to run script and to load from the network.
  'hostile_report.ks': pageScript('hostile_report', '127.0.0.1:*/hostile.html', [
    'result := \'<script>parent.document.title = "pwned"; window.ran = 1;</script>' +
      '<img src="http://tracker.hostile.test/pixel" onerror="window.ran = 2">' +
      '<b>bold</b> text\';',
  ]),
};

// A folder with the host, the engine and its Scripts, as tools/browser.sh
// installs them, and a Chromium profile whose NativeMessagingHosts names it.
export function makeInstall() {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), 'kovra-e2e-'));
  const engine = path.join(root, 'engine');
  fs.mkdirSync(path.join(engine, 'Scripts'), { recursive: true });
  fs.copyFileSync(hostBinary, path.join(engine, 'kovra-native-host'));
  fs.chmodSync(path.join(engine, 'kovra-native-host'), 0o755);
  fs.copyFileSync(engineLibrary, path.join(engine, 'libKovraEngine.so'));
  const examples = path.join(sourceDir, 'examples/Scripts');
  for (const name of fs.readdirSync(examples)) {
    if (name.endsWith('.ks') || name === 'BlackList.ini') fs.copyFileSync(path.join(examples, name), path.join(engine, 'Scripts', name));
  }
  fs.writeFileSync(path.join(engine, 'Scripts/guard_test.ks'), guardScript);
  for (const [name, text] of Object.entries(testScripts)) fs.writeFileSync(path.join(engine, 'Scripts', name), text);
  const profile = path.join(root, 'profile');
  const hosts = path.join(profile, 'NativeMessagingHosts');
  fs.mkdirSync(hosts, { recursive: true });
  // No translation bubble over the Chinese example pages.
  fs.mkdirSync(path.join(profile, 'Default'), { recursive: true });
  // The extension's toolbar button pinned, as a user would pin it.
  fs.writeFileSync(path.join(profile, 'Default/Preferences'), JSON.stringify({
    translate: { enabled: false }, extensions: { pinned_extensions: [EXTENSION_ID] } }));
  fs.writeFileSync(path.join(hosts, `${HOST_NAME}.json`), JSON.stringify({
    name: HOST_NAME,
    description: 'Kovra engine (tests)',
    path: path.join(engine, 'kovra-native-host'),
    type: 'stdio',
    allowed_origins: [`chrome-extension://${EXTENSION_ID}/`],
  }));
  return { root, engine, profile, remove: () => fs.rmSync(root, { recursive: true, force: true }) };
}

// ---- Chromium --------------------------------------------------------------

export const chromiumArgs = (profile, headless, port, extension = extensionDir) => [
  `--user-data-dir=${profile}`,
  ...(headless ? ['--headless=new'] : []),
  '--no-sandbox', '--disable-gpu', '--disable-dev-shm-usage', '--no-first-run', '--no-default-browser-check',
  '--disable-background-networking', '--disable-component-update', '--disable-sync',
  '--disable-default-apps', '--disable-domain-reliability', '--disable-client-side-phishing-detection',
  '--disable-features=DisableLoadExtensionCommandLineSwitch,Translate,TranslateUI,OptimizationHints,MediaRouter',
  '--lang=en-US', '--disable-translate',
  // Test sites keep the default port in their addresses (block-list entries
  // are hosts without a port) and reach the page server.
  `--host-resolver-rules=MAP *.test 127.0.0.1:${port}`,
  `--disable-extensions-except=${extension}`,
  `--load-extension=${extension}`,
  '--window-size=1280,900',
  '--test-type', // no info bar about the test flags over the page
];

export async function launchChromium(puppeteer, install, port, { headless = true, env, extension } = {}) {
  const browser = await puppeteer.launch({
    executablePath: process.env.KOVRA_CHROMIUM || '/usr/bin/chromium',
    headless: false, // the flag list says which mode
    pipe: true,
    ignoreDefaultArgs: true,
    args: [...chromiumArgs(install.profile, headless, port, extension), 'about:blank'],
    env: env || process.env,
    protocolTimeout: WAIT_MS * 3,
    defaultViewport: null,
  });
  try {
    const workerTarget = await browser.waitForTarget(
      (t) => t.type() === 'service_worker' && t.url().startsWith(`chrome-extension://${EXTENSION_ID}/`),
      { timeout: WAIT_MS });
    const worker = await workerTarget.worker();
    // The worker may be caught before its script has run: no log yet.
    const kovraLog = () => worker.evaluate(() => globalThis.kovraLog || []);
    const findLog = (pred) => kovraLog().then((entries) => entries.find(pred));
    await waitFor('the native host to answer', () => findLog((e) => e.type === 'host'));
    return { browser, worker, kovraLog, findLog };
  } catch (error) {
    await browser.close();
    throw error;
  }
}

// Spawns the host alone with the given environment.
export function spawnHost(engineFolder, env = {}) {
  return spawn(path.join(engineFolder, 'kovra-native-host'), [`chrome-extension://${EXTENSION_ID}/`], {
    env: { PATH: process.env.PATH, ...env },
    stdio: ['pipe', 'pipe', 'pipe'],
  });
}
