// The native host alone, spoken to as Chromium does: bad frames, an
// oversize message, garbage JSON and a closed stdin give clear errors and no
// crash; a long report comes in parts that each fit the browser's limit.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import * as h from './harness.mjs';

let install;
let server;

before(async () => {
  install = h.makeInstall();
  server = await h.startServer();
});
after(async () => {
  await server?.close();
  install?.remove();
});

function frame(body) {
  const bytes = Buffer.isBuffer(body) ? body : Buffer.from(typeof body === 'string' ? body : JSON.stringify(body));
  const header = Buffer.alloc(4);
  header.writeUInt32LE(bytes.length);
  return Buffer.concat([header, bytes]);
}

// Writes the bytes, closes stdin, and collects the replies, stderr and the
// exit code (bounded).
function session(input) {
  const child = h.spawnHost(install.engine);
  const out = [];
  let err = '';
  child.stdout.on('data', (d) => out.push(d));
  child.stderr.on('data', (d) => { err += d; });
  child.stdin.on('error', () => {});
  child.stdin.end(Buffer.concat(input));
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => { child.kill('SIGKILL'); reject(new Error(`host hung; stderr: ${err}`)); }, h.WAIT_MS);
    child.on('exit', (code, signal) => {
      clearTimeout(timer);
      const bytes = Buffer.concat(out);
      const replies = [];
      const sizes = [];
      for (let at = 0; at < bytes.length;) {
        const size = bytes.readUInt32LE(at);
        sizes.push(size);
        replies.push(JSON.parse(bytes.subarray(at + 4, at + 4 + size).toString('utf8')));
        at += 4 + size;
      }
      resolve({ code, signal, replies, sizes, err });
    });
  });
}

describe('native host alone', () => {
  it('answers requests by id and ends cleanly when stdin closes', async () => {
    const r = await session([
      frame({ id: 1, op: 'ping' }),
      frame({ id: 'two', op: 'domain', url: 'http://www.example.com.cn/x' }),
      frame({ id: 3, op: 'check', parent: 'http://127.0.0.1:8000/news.html', target: 'http://ads.tracker.test/x' }),
    ]);
    assert.equal(r.code, 0, r.err);
    assert.deepEqual(r.replies.map((m) => m.id), [1, 'two', 3]);
    assert.equal(r.replies[0].display, false);
    assert.equal(r.replies[1].domain, 'example.com.cn');
    assert.equal(r.replies[2].decision, 'filter');
  });

  it('bad requests get an error reply and the host goes on', async () => {
    const cases = [
      { input: 'garbage', error: 'message is not valid JSON: invalid value at byte 0', id: null },
      { input: '', error: 'message is not valid JSON: unexpected end of JSON text at byte 0', id: null },
      { input: Buffer.from([0x22, 0xff, 0x22]), error: 'message is not valid JSON: invalid UTF-8 in string at byte 1', id: null },
      { input: { op: 'ping' }, error: 'request has no "id" (a whole number or a text)', id: null },
      { input: { id: 4, op: 'launch' }, error: 'unknown request "launch"', id: 4 },
      { input: { id: 5, op: 'page' }, error: 'request "page" needs the text "url"', id: 5 },
      { input: { id: 6, op: 'check', parent: 'http://a.test/' }, error: 'request "check" needs the text "target"', id: 6 },
    ];
    const r = await session([...cases.map((c) => frame(c.input)), frame({ id: 99, op: 'ping' })]);
    assert.equal(r.code, 0, r.err);
    for (const [i, c] of cases.entries()) {
      assert.deepEqual(r.replies[i], { id: c.id, ok: false, error: c.error });
      assert.ok(r.err.includes(c.error), `stderr names "${c.error}"`);
    }
    assert.equal(r.replies.at(-1).id, 99);
  });

  it('skips a message over the limit without holding it, then answers the next', async () => {
    const big = Buffer.alloc(2 * 1024 * 1024, 0x20);
    const r = await session([frame(big), frame({ id: 7, op: 'ping' })]);
    assert.equal(r.code, 0, r.err);
    assert.deepEqual(r.replies[0], { id: null, ok: false,
      error: 'message of 2097152 bytes exceeds the limit of 1048576 bytes; skipped' });
    assert.equal(r.replies[1].id, 7);
  });

  it('says what a closed stdin cut off and exits with an error', async () => {
    const cases = [
      { input: [Buffer.from([5, 0])], err: 'input ended inside a length header (2 of 4 bytes)' },
      { input: [Buffer.from([5, 0, 0, 0]), Buffer.from('ab')], err: 'input ended inside a message: 2 of 5 bytes' },
    ];
    for (const c of cases) {
      const r = await session(c.input);
      assert.equal(r.signal, null, 'no crash');
      assert.equal(r.code, 2);
      assert.match(r.err, new RegExp(c.err.replace(/[()]/g, '\\$&')));
    }
    const empty = await session([]);
    assert.equal(empty.code, 0, 'stdin closed between messages is a normal end');
  });

  it('a report over the browser limit comes in parts that each fit it', async () => {
    const r = await session([frame({ id: 8, op: 'page', url: `${server.origin}/big.html?whole`, runId: 8 })]);
    assert.equal(r.code, 0, r.err);
    // The script's options come first, before the script runs.
    assert.deepEqual(r.replies.shift(), { id: 8, ok: true, stage: 'options', script: 'whole_page',
      needResult: true, newPage: false });
    r.sizes.shift();
    assert.ok(r.replies.length >= 2, 'more than one message');
    for (const size of r.sizes) assert.ok(size <= 1024 * 1024, `message of ${size} bytes`);
    const last = r.replies.at(-1);
    assert.equal(last.script, 'whole_page');
    assert.equal(last.parts, r.replies.length);
    const report = r.replies.slice(0, -1).map((m) => m.text).join('') + last.report;
    assert.ok(report.startsWith('<!doctype html>'));
    assert.ok(report.includes('Big page 大页面'));
    assert.match(report, /Script Finished！/);
  });
});
