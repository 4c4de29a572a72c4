// Kovra's service worker: the one connection to the native host, the page
// runs, the navigation guard and the toolbar command.
//
// Requests to the host carry an id; replies are paired by id alone, since
// the host answers others while its intercept dialog waits. A report too
// long for one host message arrives in parts ({id, part, text}) before the
// reply that closes it; a page run's options ({id, stage: "options"}) come
// ahead of the run. The persistent port keeps the host, and the script
// manager windows it shows, alive; when the host goes away the next request
// starts a new one.

const HOST_NAME = 'com.kovra.engine';
const GATE_URL = chrome.runtime.getURL('gate.html');
const PANEL_URL = chrome.runtime.getURL('panel.html');
const GATE_RULE_ID = 1;
const FRAME_GATE_RULE_ID = 2;
const GRANT_MS = 10000;

let port = null;
let nextRequestId = 1;
const pending = new Map(); // request id -> {resolve, reject, parts}

// Events with times, read by the end-to-end tests and handy when debugging.
globalThis.kovraLog = [];
function log(entry) {
  kovraLog.push({ at: Date.now(), ...entry });
  if (kovraLog.length > 500) kovraLog.splice(0, kovraLog.length - 500);
}

function connect() {
  port = chrome.runtime.connectNative(HOST_NAME);
  const thisPort = port;
  port.onMessage.addListener(onHostMessage);
  port.onDisconnect.addListener(() => {
    const reason = chrome.runtime.lastError?.message || 'the native host closed';
    log({ type: 'host-disconnected', reason });
    if (port === thisPort) port = null;
    for (const request of pending.values()) request.reject(new Error(reason));
    pending.clear();
  });
}

function onHostMessage(message) {
  if (message.id === null || message.id === undefined) {
    log({ type: 'host-error', error: message.error });
    return;
  }
  const request = pending.get(message.id);
  if (!request) return;
  if (message.part) {
    request.parts.push(message.text);
    return;
  }
  if (message.stage) {
    request.onStage?.(message);
    return;
  }
  pending.delete(message.id);
  if (!message.ok) {
    request.reject(new Error(message.error));
    return;
  }
  if (request.parts.length && typeof message.report === 'string')
    message.report = request.parts.join('') + message.report;
  request.resolve(message);
}

function askHost(op, fields, onStage) {
  if (!port) connect();
  const id = nextRequestId++;
  return new Promise((resolve, reject) => {
    pending.set(id, { resolve, reject, parts: [], onStage });
    try {
      port.postMessage({ id, op, ...fields });
    } catch (error) {
      pending.delete(id);
      port = null;
      reject(error);
    }
  });
}

// ---- Page runs and reports ----------------------------------------------

const navigationStart = new Map(); // tabId -> time the top frame navigation began
const reports = new Map(); // key -> {tabId, url, script, report, start}
const tabReport = new Map(); // tabId -> key of the report for its current page
let nextReportKey = 1;

function isWebPage(url) {
  return /^https?:/i.test(url);
}

chrome.webNavigation.onBeforeNavigate.addListener((details) => {
  if (details.frameId === 0) navigationStart.set(details.tabId, details.timeStamp);
  else noteFrameHost(details.url);
});

// The run a page of a tab started; an older run's late options must not put
// a panel up over a newer page.
const currentRun = new Map(); // tabId -> key of the run for the page it shows

// The host's page run: options (with the time they came, or null when no
// script serves the page) and the closing reply.
function startHostRun(url) {
  let settleOptions;
  const options = new Promise((resolve) => { settleOptions = resolve; });
  const reply = askHost('page', { url }, (message) => settleOptions({ ...message, at: Date.now() }));
  reply.then(() => settleOptions(null), () => settleOptions(null));
  return { options, reply };
}

chrome.webNavigation.onCommitted.addListener((details) => {
  if (details.frameId !== 0) {
    noteFrameHost(details.url); // where a redirect took the frame
    return;
  }
  if (details.url.startsWith(GATE_URL)) {
    gateTransitions.set(details.tabId, details.transitionType);
    return;
  }
  tabReport.delete(details.tabId);
  currentRun.delete(details.tabId);
  if (isWebPage(details.url)) {
    lastPage.set(details.tabId, details.url);
    notePageHost(details.url);
    runPage(details.tabId, details.url, navigationStart.get(details.tabId) ?? details.timeStamp,
            details.timeStamp, startHostRun(details.url));
  }
  removeAllowRules(details.tabId);
});

// The report beside the page is drawn by the content script of the page's
// top frame. The panel is put up as soon as the options say a report will
// come, while the script still runs; the report follows when the run ends.
// A content script that starts late asks with "hello" and is answered from
// the tab's current report.
function toTopFrame(tabId, message) {
  chrome.tabs.sendMessage(tabId, message, { frameId: 0 }).catch(() => {});
}

async function runPage(tabId, url, start, committed, run) {
  const key = String(nextReportKey++);
  currentRun.set(tabId, key);
  const current = () => currentRun.get(tabId) === key;
  const entry = { tabId, url, script: null, report: null, start,
                  stages: { commit: committed - start } };
  const options = await run.options;
  if (options) {
    entry.script = options.script;
    entry.stages.options = options.at - start;
    if (options.needResult && !options.newPage && current()) {
      reports.set(key, entry);
      tabReport.set(tabId, key);
      toTopFrame(tabId, { kovra: 'show', key, url });
    }
  }
  let reply;
  try {
    reply = await run.reply;
  } catch (error) {
    log({ type: 'page-error', tabId, url, error: String(error.message || error) });
    return;
  }
  log({ type: 'page', tabId, url, script: reply.script, needResult: reply.needResult,
        newPage: reply.newPage, hostMs: Date.now() - start });
  if (!reply.script || !reply.needResult || typeof reply.report !== 'string') {
    // A panel put up for a run that ended without a report goes again.
    if (tabReport.get(tabId) === key) {
      tabReport.delete(tabId);
      toTopFrame(tabId, { kovra: 'hide' });
    }
    return;
  }
  entry.script = reply.script;
  entry.report = reply.report;
  entry.stages.reply = Date.now() - start;
  reports.set(key, entry);
  if (reports.size > 50) reports.delete(reports.keys().next().value);
  if (reply.newPage) {
    chrome.tabs.create({ url: `${PANEL_URL}#${key}`, openerTabId: tabId });
    return;
  }
  if (tabReport.get(tabId) !== key) return; // the tab has moved on
  toTopFrame(tabId, { kovra: 'report', key, url, script: entry.script, report: entry.report });
}

// A report opened as a page of its own (panel.html) fetches it by key.
chrome.runtime.onConnect.addListener((panel) => {
  if (!panel.name.startsWith('panel:')) return;
  const entry = reports.get(panel.name.slice('panel:'.length));
  if (!entry || entry.report === null) panel.postMessage({ missing: true });
  else panel.postMessage({ script: entry.script, url: entry.url, report: entry.report });
});

// ---- The navigation guard -------------------------------------------------

const lastPage = new Map(); // tabId -> address of the page it shows
const gateTransitions = new Map(); // tabId -> how the navigation to the gate began
const grants = new Map(); // address -> time a user's click asked for it
const blockedLately = new Map(); // tabId -> {target, at}
let nextAllowRuleId = 1000;
const allowRules = new Map(); // tabId -> [rule ids]

// Every top-frame navigation that a page starts towards another site goes
// to the gate page first: blocking webRequest is gone in Manifest V3, and
// closing a tab afterwards is too late, the request has been sent. The rule
// names the hosts of the pages on show as initiators, so that addresses the
// user types (no initiator) never meet it. A frame of another host can move
// the top page too (its own host is then the initiator): a second rule sends
// every top-frame navigation that such a host starts to the gate, whatever
// its target, since the frame's host is not the page's. Frame hosts are
// noted when the frame's navigation begins, before its document can run.
const pageHosts = new Set();
const frameHosts = new Set();
let gateRuleUpdate = Promise.resolve();

function gateRule(id, initiators, condition) {
  return {
    id,
    priority: 1,
    action: { type: 'redirect', redirect: { regexSubstitution: `${GATE_URL}#\\0` } },
    condition: { regexFilter: '^https?://.*', resourceTypes: ['main_frame'], initiatorDomains: initiators,
                 ...condition },
  };
}

function updateGateRule() {
  const pages = pageHosts.size ? [...pageHosts] : ['kovra.invalid'];
  const frames = [...frameHosts].filter((host) => !pageHosts.has(host));
  const addRules = [gateRule(GATE_RULE_ID, pages, { domainType: 'thirdParty' })];
  if (frames.length) addRules.push(gateRule(FRAME_GATE_RULE_ID, frames, {}));
  gateRuleUpdate = gateRuleUpdate.then(() => chrome.declarativeNetRequest.updateSessionRules({
    removeRuleIds: [GATE_RULE_ID, FRAME_GATE_RULE_ID],
    addRules,
  })).catch((error) => log({ type: 'rule-error', error: String(error.message || error) }));
  return gateRuleUpdate;
}

function hostOf(url) {
  try {
    return isWebPage(url) ? new URL(url).hostname : '';
  } catch {
    return '';
  }
}

function notePageHost(url) {
  const host = hostOf(url);
  if (!host || pageHosts.has(host)) return;
  pageHosts.add(host);
  updateGateRule();
}

function noteFrameHost(url) {
  const host = hostOf(url);
  if (!host || frameHosts.has(host)) return;
  frameHosts.add(host);
  if (!pageHosts.has(host)) updateGateRule();
}

function escapeRegex(text) {
  return text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
}

// Lets one navigation of one tab pass the gate rule.
async function allowOnce(tabId, url) {
  const id = nextAllowRuleId++;
  const ids = allowRules.get(tabId) || [];
  ids.push(id);
  allowRules.set(tabId, ids);
  await chrome.declarativeNetRequest.updateSessionRules({
    addRules: [{
      id,
      priority: 2,
      action: { type: 'allow' },
      condition: { regexFilter: `^${escapeRegex(url)}$`, resourceTypes: ['main_frame'], tabIds: [tabId] },
    }],
  });
  setTimeout(() => removeAllowRules(tabId, [id]), GRANT_MS);
}

function removeAllowRules(tabId, only) {
  const ids = allowRules.get(tabId);
  if (!ids || !ids.length) return;
  const removing = only ? ids.filter((id) => only.includes(id)) : ids.slice();
  allowRules.set(tabId, ids.filter((id) => !removing.includes(id)));
  if (removing.length) chrome.declarativeNetRequest.updateSessionRules({ removeRuleIds: removing });
}

function takeGrant(url) {
  const at = grants.get(url);
  grants.delete(url);
  return at !== undefined && Date.now() - at < GRANT_MS;
}

async function parentOf(tabId) {
  if (lastPage.has(tabId)) return lastPage.get(tabId);
  const tab = await chrome.tabs.get(tabId).catch(() => null);
  if (tab && tab.openerTabId !== undefined && lastPage.has(tab.openerTabId))
    return lastPage.get(tab.openerTabId);
  return '';
}

// The engine's decision on one navigation: "allow", "filter" or
// "blacklist". A host that cannot be reached blocks nothing.
async function decide(kind, tabId, parent, target) {
  const started = performance.now();
  let decision = 'allow';
  let asked = false;
  try {
    const reply = await askHost('check', { parent, target, ask: true });
    decision = reply.decision;
    asked = reply.asked;
  } catch (error) {
    log({ type: 'check-error', error: String(error.message || error) });
  }
  log({ type: 'decision', kind, tabId, parent, target, decision, asked,
        ms: performance.now() - started });
  return decision;
}

chrome.webNavigation.onCreatedNavigationTarget.addListener((details) => {
  // A new tab opened by a page: its parent is the opener's page. Cross-site
  // targets meet the gate rule; this is the backstop that tells the gate
  // where the tab came from.
  const parent = lastPage.get(details.sourceTabId);
  if (parent && !lastPage.has(details.tabId)) lastPage.set(details.tabId, parent);
  log({ type: 'new-target', tabId: details.tabId, sourceTabId: details.sourceTabId, url: details.url });
});

// Navigations the user starts from the browser itself: typed addresses,
// bookmarks, reloads. The rule cannot tell them from page-started ones.
const USER_TRANSITIONS = new Set(['typed', 'auto_bookmark', 'generated', 'keyword', 'keyword_generated',
                                  'start_page', 'reload']);

async function onGate(tabId, target, firstEntry) {
  const parent = await parentOf(tabId);
  const transition = await gateTransition(tabId);
  const userClick = takeGrant(target);
  if (userClick || USER_TRANSITIONS.has(transition)) {
    log({ type: 'decision', kind: userClick ? 'user-click' : transition, tabId, parent, target,
          decision: 'allow', ms: 0 });
    await allowOnce(tabId, target);
    return { decision: 'allow' };
  }
  const decision = await decide('jump', tabId, parent, target);
  if (decision === 'allow') {
    await allowOnce(tabId, target);
    return { decision };
  }
  if (firstEntry) {
    chrome.tabs.remove(tabId).catch(() => {});
    return { decision, closed: true };
  }
  // A page that jumps again as soon as it is back would send the tab to and
  // fro; the second time the gate stays and says what it blocked.
  const last = blockedLately.get(tabId);
  const repeated = last && last.target === target && Date.now() - last.at < GRANT_MS;
  blockedLately.set(tabId, { target, at: Date.now() });
  return { decision, parent, stay: Boolean(repeated) };
}

// The gate's commit is reported before its script runs, as a rule; allow a
// moment for the event all the same.
async function gateTransition(tabId) {
  for (let i = 0; i < 20 && !gateTransitions.has(tabId); ++i) await new Promise((r) => setTimeout(r, 10));
  const transition = gateTransitions.get(tabId) || '';
  gateTransitions.delete(tabId);
  return transition;
}

async function onPopup(tabId, parent, target) {
  const decision = await decide('popup', tabId, parent, target);
  if (decision === 'allow') {
    grants.set(target, Date.now());
    const tab = await chrome.tabs.create({ url: target, openerTabId: tabId });
    lastPage.set(tab.id, parent);
  }
  return { decision };
}

// ---- Messages from the content scripts, the gate and the panel -----------

chrome.runtime.onMessage.addListener((message, sender, sendResponse) => {
  const tabId = sender.tab?.id;
  switch (message?.kovra) {
    case 'hello': {
      const key = tabReport.get(tabId);
      const report = key && reports.get(key);
      if (!report || report.url !== message.url || sender.frameId !== 0) sendResponse({});
      else if (report.report === null) sendResponse({ key });
      else sendResponse({ key, script: report.script, report: report.report });
      return false;
    }
    case 'user-click':
      grants.set(message.url, Date.now());
      return false;
    case 'popup':
      onPopup(tabId, sender.tab?.url || lastPage.get(tabId) || '', message.url).then(sendResponse);
      return true;
    case 'gate':
      onGate(tabId, message.target, message.firstEntry).then(sendResponse);
      return true;
    case 'shown': {
      const report = reports.get(message.key);
      if (!report || typeof message.shown !== 'number') return false;
      const since = (time) => (typeof time === 'number' && time ? time - report.start : undefined);
      Object.assign(report.stages, { ready: since(message.ready), received: since(message.received),
                                     drawn: since(message.drawn), paint: since(message.painted) });
      log({ type: 'report-shown', tabId: report.tabId, url: report.url, script: report.script,
            ms: message.shown - report.start, length: report.report.length, stages: { ...report.stages } });
      return false;
    }
    default:
      return false;
  }
});

// ---- "Edit scripts for this page" -------------------------------------------

async function editScripts(tab) {
  if (!tab || !isWebPage(tab.url || '')) return;
  try {
    const reply = await askHost('edit', { url: tab.url });
    log({ type: 'edit', url: tab.url, scriptId: reply.scriptId, display: reply.display });
    if (!reply.display) {
      chrome.action.setBadgeText({ tabId: tab.id, text: '!' });
      chrome.action.setTitle({ tabId: tab.id, title: 'Kovra: the script manager needs a display' });
    }
  } catch (error) {
    log({ type: 'edit-error', error: String(error.message || error) });
  }
}

chrome.action.onClicked.addListener(editScripts);
chrome.commands.onCommand.addListener((command, tab) => {
  if (command === 'edit-scripts') editScripts(tab);
});

chrome.tabs.onRemoved.addListener((tabId) => {
  lastPage.delete(tabId);
  navigationStart.delete(tabId);
  tabReport.delete(tabId);
  currentRun.delete(tabId);
  blockedLately.delete(tabId);
  removeAllowRules(tabId);
});

updateGateRule();
// Start the host now, so that the first page does not wait for it.
askHost('ping', {}).then((reply) => log({ type: 'host', display: reply.display, pid: reply.pid }),
                         (error) => log({ type: 'host-error', error: String(error.message || error) }));

// Pages already on show when the worker starts (or starts again).
chrome.tabs.query({}).then((tabs) => {
  for (const tab of tabs) {
    if (tab.url && isWebPage(tab.url) && !lastPage.has(tab.id)) {
      lastPage.set(tab.id, tab.url);
      notePageHost(tab.url);
    }
    chrome.webNavigation.getAllFrames({ tabId: tab.id }).then((frames) => {
      for (const frame of frames || []) if (frame.frameId !== 0) noteFrameHost(frame.url);
    }, () => {});
  }
});
