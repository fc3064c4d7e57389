// quibweb in a real browser: headless Chromium through puppeteer-core, the
// page served from 127.0.0.1 by a server each test starts and stops (a
// port of its own, so each test starts with empty browser storage). The
// native programs of the CMake build are the reference: quibrun's GIF
// frames for the picture, its pool and log for the years, quibgfx's
// help and messages for the options and the form, quibplot's SVG for the
// charts.
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { execFileSync, spawnSync } = require('node:child_process');
const fs = require('node:fs');
const http = require('node:http');
const os = require('node:os');
const path = require('node:path');
const puppeteer = require('puppeteer-core');

const root = path.resolve(__dirname, '../..');
const page_dir = path.resolve(process.env.QUIBWEB_DIR || path.join(root, 'build-web'));
const bin_dir = path.resolve(process.env.QUIB_BUILD || path.join(root, 'build'));
const chromium = process.env.CHROMIUM || '/usr/bin/chromium';
const quibrun = path.join(bin_dir, 'quibrun');
const quibgfx = path.join(bin_dir, 'quibgfx');
const gifdump = path.join(bin_dir, 'quibgifdump');
const width = 640;
const height = 480;
// quibgfx's field and pool, which quibrun takes as options.
const gfxfield = ['-y60', '-g48'];

// The 16 colours as the programs define them.
const palette = fs
  .readFileSync(path.join(root, 'platform/palette.h'), 'utf8')
  .match(/0x[0-9A-Fa-f]{6}\b/g)
  .map((h) => parseInt(h, 16));
assert.equal(palette.length, 16);

let browser;
let scratch;

before(async () => {
  scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'quibweb-test-'));
  browser = await puppeteer.launch({
    executablePath: chromium,
    headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--disable-dev-shm-usage'],
  });
});

after(async () => {
  if (browser) await browser.close();
  fs.rmSync(scratch, { recursive: true, force: true });
});

// --- The page, served and opened ---

function serve(dir) {
  const types = { '.html': 'text/html', '.js': 'text/javascript' };
  const server = http.createServer((req, res) => {
    const name = new URL(req.url, 'http://127.0.0.1').pathname.replace(/\/$/, '/index.html');
    const file = path.join(dir, path.normalize(name));
    if (!file.startsWith(dir + path.sep)) {
      res.writeHead(403).end();
      return;
    }
    fs.readFile(file, (err, data) => {
      if (err) {
        res.writeHead(404).end();
        return;
      }
      res.writeHead(200, { 'Content-Type': types[path.extname(file)] || 'application/octet-stream' });
      res.end(data);
    });
  });
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () => resolve(server));
  });
}

// A page on a server of its own; closing it closes both. With quota, the
// browser's storage for the page holds that many bytes (set before the
// page opens its store, which takes the quota as it opens).
async function openpage(t, { quota } = {}) {
  const server = await serve(page_dir);
  const page = await browser.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.setViewport({ width: 1000, height: 700 });
  const origin = `http://127.0.0.1:${server.address().port}`;
  const downloads = fs.mkdtempSync(path.join(scratch, 'downloads-'));
  const cdp = await page.createCDPSession();
  await cdp.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads });
  if (quota !== undefined)
    await cdp.send('Storage.overrideQuotaForOrigin', { origin, quotaSize: quota });
  await page.goto(origin + '/');
  await page.evaluate(() => quibweb.ready);
  t.after(async () => {
    await page.close();
    await new Promise((resolve) => server.close(resolve));
    assert.deepEqual(errors, [], 'errors in the page');
  });
  return { page, downloads, cdp, origin };
}

// A second tab of the same page: the same store, the same locks.
async function secondtab(t, page) {
  const other = await browser.newPage();
  t.after(() => other.close());
  await other.goto(page.url());
  await other.evaluate(() => quibweb.ready);
  return other;
}

async function waitfor(page, fn, arg, timeout = 60000) {
  await page.waitForFunction(fn, { timeout, polling: 20 }, arg);
}

async function startrun(page, options) {
  await page.$eval('#options', (e, v) => (e.value = v), options);
  await page.click('#start');
  // Running, or already over (the click starts it at once).
  await waitfor(page, () => quibweb.state().alive || !quibweb.state().running);
}

// Held at the year-end pause of year n (pauses come only there without -sle),
// with that picture drawn.
async function heldattable(page, year) {
  await waitfor(page, (n) => {
    const s = quibweb.state();
    return s.holding && s.pauses === n + 1 && s.shown;
  }, year);
}

async function canvas(page) {
  const data = await page.$eval('#screen', (c) =>
    Array.from(c.getContext('2d').getImageData(0, 0, c.width, c.height).data));
  return Uint8Array.from(data);
}

async function stopandwait(page) {
  await page.keyboard.press('x');
  await page.evaluate(() => quibweb.finished());
}

async function downloaded(page, dir, button, name) {
  const file = path.join(dir, name);
  fs.rmSync(file, { force: true });
  await page.click(button);
  const end = Date.now() + 20000;
  while (!fs.existsSync(file)) {
    if (Date.now() > end) throw new Error('no download of ' + name);
    await new Promise((r) => setTimeout(r, 50));
  }
  // Chromium renames the finished download into place.
  return fs.readFileSync(file, 'utf8');
}

async function uploadfile(page, file) {
  const [chooser] = await Promise.all([page.waitForFileChooser(), page.click('#upload')]);
  await chooser.accept([file]);
}

// The upload's answer.
async function uploaded(page, file) {
  await page.evaluate(() => (document.getElementById('messages').textContent = ''));
  await uploadfile(page, file);
  await waitfor(page, () => document.getElementById('messages').textContent !== '', null, 20000);
  return messages(page);
}

// Over, with no more than a few seconds for a run that should not go on.
async function over(page) {
  await waitfor(page, () => !quibweb.state().running, null, 10000);
}

function messages(page) {
  return page.$eval('#messages', (e) => e.textContent);
}

// --- The native reference ---

function native(program, args, cwd) {
  return spawnSync(program, args, { cwd, encoding: 'utf8', timeout: 120000 });
}

// quibrun with quibgfx's field; the pool starts as the file holds it.
function quibrunyears(dir, args, years, pool = 'pool') {
  fs.mkdirSync(dir, { recursive: true });
  const r = native(quibrun, [...gfxfield, ...args, `-yrs${years}`, pool], dir);
  assert.equal(r.status, 0, r.stderr);
  return {
    pool: fs.readFileSync(path.join(dir, pool), 'utf8'),
    log: fs.readFileSync(path.join(dir, pool + '.log'), 'utf8'),
  };
}

function yearlines(log) {
  return log.split('\n').filter((l) => l.startsWith('year '));
}

// The log's last run: its header and year lines.
function lastrun(log) {
  const at = log.lastIndexOf('new run, options:');
  return log.slice(at);
}

// Whole frames of a recording as colour numbers, with their delays.
function gifframes(gif) {
  const out = execFileSync(gifdump, [gif], { maxBuffer: 1 << 30 });
  const header = out.indexOf(10);
  const [w, h, n] = out.subarray(0, header).toString().split(' ').map(Number);
  assert.deepEqual([w, h], [width, height]);
  const frames = [];
  let at = header + 1;
  for (let i = 0; i < n; i++) {
    const end = out.indexOf(10, at);
    const delay = Number(out.subarray(at, end).toString());
    frames.push({ delay, pixels: out.subarray(end + 1, end + 1 + w * h) });
    at = end + 1 + w * h;
  }
  return frames;
}

// The score tables are the frames shown for two seconds.
function tableframes(gif) {
  return gifframes(gif).filter((f) => f.delay === 200).map((f) => f.pixels);
}

function differingpixels(rgba, colours) {
  let differ = 0;
  for (let i = 0; i < width * height; i++) {
    const c = palette[colours[i]];
    const r = rgba[4 * i], g = rgba[4 * i + 1], b = rgba[4 * i + 2];
    if (r !== c >> 16 || g !== ((c >> 8) & 0xff) || b !== (c & 0xff) || rgba[4 * i + 3] !== 255)
      differ++;
  }
  return differ;
}

// --- The tests ---

test('a seeded run shows quibgfx\'s picture, stops on a key, and saves quibrun\'s pool and log',
  async (t) => {
    const { page, downloads } = await openpage(t);
    const ref = path.join(scratch, 'seeded');
    fs.mkdirSync(ref);
    const r = native(quibrun, [...gfxfield, '-rnd5', '-yrs4', '-gif1', 'pool'], ref);
    assert.equal(r.status, 0, r.stderr);
    const tables = tableframes(path.join(ref, 'pool.gif'));
    assert.equal(tables.length, 4);

    await page.evaluate(() => quibweb.hold(true));
    await startrun(page, '-rnd5');
    for (let year = 0; year < 4; year++) {
      await heldattable(page, year);
      if (year === 0 || year === 3) {
        const shown = await canvas(page);
        assert.equal(differingpixels(shown, tables[year]), 0, `the table of year ${year}`);
      }
      if (year < 3) await page.evaluate(() => quibweb.release());
    }
    // A key in the year's last pause: the year ends, and the run with it.
    await page.keyboard.press('x');
    await page.evaluate(() => {
      quibweb.hold(false);
      quibweb.release();
    });
    await page.evaluate(() => quibweb.finished());
    assert.match(await messages(page), /^Gene pool written to genepool\.\n$/);

    const want = quibrunyears(path.join(scratch, 'seeded-years'), ['-rnd5'], 4);
    const pool = await downloaded(page, downloads, '#download', 'genepool');
    const log = await downloaded(page, downloads, '#downloadlog', 'genepool.log');
    assert.equal(pool, want.pool);
    assert.equal(lastrun(log), 'new run, options: -rnd5\n' + yearlines(want.log).join('\n') + '\n');
    // The pool runs on in the native programs.
    fs.writeFileSync(path.join(ref, 'again'), pool);
    assert.equal(native(quibrun, [...gfxfield, '-yrs1', 'again'], ref).status, 0);
  });

test('an uploaded pool is run on from, and its log goes on', async (t) => {
  const { page, downloads } = await openpage(t);
  const dir = path.join(scratch, 'upload');
  // The page's first run on a pool of its own makes the log.
  await startrun(page, '-rnd9 -pau0 up');
  await waitfor(page, () => quibweb.state().years >= 1);
  await stopandwait(page);
  const first = await downloaded(page, downloads, '#downloadlog', 'up.log');
  const firstyears = yearlines(first).length;
  assert.equal(first, quibrunyears(path.join(dir, 'first'), ['-rnd9'], firstyears).log
    .replace('-y60 -g48 -rnd9 -yrs' + firstyears + ' pool', '-rnd9 -pau0 up'));

  // A native pool taken in, then run on in the page.
  const base = quibrunyears(path.join(dir, 'base'), ['-rnd7'], 2).pool;
  fs.mkdirSync(path.join(dir, 'in'));
  const basefile = path.join(dir, 'in', 'native.pool');
  fs.writeFileSync(basefile, base);
  await uploadfile(page, basefile);
  await waitfor(page, () => /is now gene pool up/.test(document.getElementById('messages').textContent));
  await startrun(page, '-rnd9 -pau0 up');
  await waitfor(page, () => quibweb.state().years >= 2);
  await stopandwait(page);
  const pool = await downloaded(page, downloads, '#download', 'up');
  const log = await downloaded(page, downloads, '#downloadlog', 'up.log');
  const years = yearlines(lastrun(log)).length;
  fs.mkdirSync(path.join(dir, 'on'));
  fs.writeFileSync(path.join(dir, 'on', 'pool'), base);
  const want = quibrunyears(path.join(dir, 'on'), ['-rnd9'], years);
  assert.equal(pool, want.pool);
  assert.ok(log.startsWith(first), 'the first run\'s lines stay');
  assert.deepEqual(yearlines(lastrun(log)), yearlines(want.log));
});

test('a file that is no gene pool is refused and replaces nothing', async (t) => {
  const { page } = await openpage(t);
  const dir = path.join(scratch, 'refused');
  const good = quibrunyears(path.join(dir, 'good'), ['-rnd3'], 1).pool;
  fs.writeFileSync(path.join(dir, 'good.pool'), good);
  fs.writeFileSync(path.join(dir, 'notes.txt'), 'Shopping: lettuce, more lettuce\n');
  await uploadfile(page, path.join(dir, 'good.pool'));
  await waitfor(page, () => /is now gene pool genepool/.test(document.getElementById('messages').textContent));
  await uploadfile(page, path.join(dir, 'notes.txt'));
  await waitfor(page, () => /notes\.txt/.test(document.getElementById('messages').textContent));
  assert.equal(await messages(page), 'notes.txt: Not a gene pool file\n');
  assert.equal((await page.evaluate(() => quibweb.files('genepool'))).pool, good);
});

test('options the program refuses show quibgfx\'s message and run nothing', async (t) => {
  const { page } = await openpage(t);
  const cases = [
    ['-zz'],
    ['-x85'],
    ['-y65', '-x85'],
    ['-g2'],
    ['-pau61'],
    ['-el0'],
    ['one', 'two'],
  ];
  // The start's picture of the options the page opened with.
  const opening = await canvas(page);
  for (const args of cases) {
    const want = native(quibgfx, args, scratch);
    assert.equal(want.status, 1, args.join(' '));
    await page.evaluate(() => (document.getElementById('messages').textContent = ''));
    await startrun(page, args.join(' '));
    await page.evaluate(() => quibweb.finished());
    assert.equal(await messages(page), want.stdout + want.stderr, args.join(' '));
    const stored = await page.evaluate(() => quibweb.files('genepool'));
    assert.deepEqual(stored, { pool: null, log: null }, args.join(' '));
  }
  assert.deepEqual(await canvas(page), opening, 'nothing drawn');
  assert.equal((await page.evaluate(() => quibweb.state())).paints, 0, 'nothing drawn');

  // The help is quibgfx's, under the page's own name.
  const help = native(quibgfx, ['-h'], scratch);
  await page.evaluate(() => (document.getElementById('messages').textContent = ''));
  await startrun(page, '-h');
  await page.evaluate(() => quibweb.finished());
  assert.equal(await messages(page), help.stdout.replace(/^Usage: \S+/, 'Usage: quibweb'));
});

test('a reload in the middle of a run keeps the last completed year\'s pool', async (t) => {
  const { page } = await openpage(t);
  const cases = [
    // In the middle of a round, computing as fast as it goes.
    { options: '-rnd11 -pau0 fast', name: 'fast', seed: '-rnd11', hold: false },
    // In the pause after the table of year 2: that year's pool is not made yet.
    { options: '-rnd12 paused', name: 'paused', seed: '-rnd12', hold: true, years: 2 },
  ];
  for (const c of cases) {
    await page.evaluate((h) => quibweb.hold(h), c.hold);
    await startrun(page, c.options);
    if (c.hold) {
      for (let year = 0; year < c.years; year++) {
        await heldattable(page, year);
        await page.evaluate(() => quibweb.release());
      }
      await heldattable(page, c.years);
    } else {
      await waitfor(page, () => quibweb.state().years >= 3);
    }
    await page.reload();
    await page.evaluate(() => quibweb.ready);
    const kept = await page.evaluate((n) => quibweb.files(n), c.name);
    const years = yearlines(kept.log).length;
    if (c.years !== undefined) assert.equal(years, c.years, c.name);
    assert.ok(years >= 1, c.name);
    const want = quibrunyears(path.join(scratch, 'reload-' + c.name), [c.seed], years);
    assert.equal(kept.pool, want.pool, c.name);
    assert.deepEqual(yearlines(kept.log), yearlines(want.log), c.name);
    assert.match(await page.$eval('#status', (e) => e.textContent), /./);
  }
});

// The module's driver found the file's surplus at the start; the page asks
// it, and keeps the whole file as the stop would.
test('a reload in the middle of a run from a larger pool keeps that pool as its .bak', async (t) => {
  const { page } = await openpage(t);
  const dir = path.join(scratch, 'reload-larger');
  fs.mkdirSync(dir, { recursive: true });
  const made = native(quibrun, ['-rnd41', '-g60', '-yrs1', 'made'], dir);
  assert.equal(made.status, 0, made.stderr);
  const larger = fs.readFileSync(path.join(dir, 'made'), 'utf8');
  fs.writeFileSync(path.join(dir, 'larger.pool'), larger);
  await page.$eval('#options', (e) => (e.value = 'larger'));
  assert.equal(await uploaded(page, path.join(dir, 'larger.pool')),
    'larger.pool is now gene pool larger; Start goes on from it.\n');
  await startrun(page, '-rnd42 -pau0 larger');
  await waitfor(page, () => quibweb.state().years >= 2);
  await page.reload();
  await page.evaluate(() => quibweb.ready);
  const stored = await page.evaluate(() => quibweb.stored());
  assert.equal(stored['larger.bak'], larger);
  const years = yearlines(stored['larger.log']).length;
  assert.ok(years >= 1);
  const native_dir = path.join(dir, 'native');
  fs.mkdirSync(native_dir);
  fs.writeFileSync(path.join(native_dir, 'pool'), larger);
  assert.equal(stored.larger, quibrunyears(native_dir, ['-rnd42'], years).pool);
});

test('other settings give quibrun\'s years too', async (t) => {
  const { page } = await openpage(t);
  const cases = [
    // More than 64 members, two rounds a month, two months a year.
    ['-rnd21', '-g100', '-x60', '-y40', '-d5', '-mon2'],
    // Brain inputs off, other thresholds and mutation speed, short months.
    ['-rnd22', '-MTV0', '-cof0', '-e10', '-h020', '-h130', '-ms50', '-day1'],
    // A field wider and taller than the screen.
    ['-rnd23', '-x200', '-y120', '-g30'],
  ];
  for (const [i, args] of cases.entries()) {
    const name = 'pool' + i;
    await startrun(page, [...args, '-pau0', name].join(' '));
    await waitfor(page, () => quibweb.state().years >= 2);
    await stopandwait(page);
    const kept = await page.evaluate((n) => quibweb.files(n), name);
    const years = yearlines(kept.log).length;
    const want = quibrunyears(path.join(scratch, 'settings-' + i), args, years);
    assert.equal(kept.pool, want.pool, args.join(' '));
    assert.deepEqual(yearlines(kept.log), yearlines(want.log), args.join(' '));
  }
});

test('a pool runs in one tab at a time', async (t) => {
  const { page } = await openpage(t);
  await startrun(page, '-rnd2 -pau0 shared');
  await waitfor(page, () => quibweb.state().years >= 1);
  const other = await secondtab(t, page);
  await startrun(other, '-rnd3 -pau0 shared');
  await other.evaluate(() => quibweb.finished());
  assert.equal(await messages(other), 'shared: In use by another run (in another tab)\n');
  // Another pool runs beside it, and the first once its run has ended.
  await startrun(other, '-rnd3 -pau0 elsewhere');
  await waitfor(other, () => quibweb.state().years >= 1);
  await stopandwait(other);
  await stopandwait(page);
  await startrun(other, '-rnd3 -pau0 shared');
  await waitfor(other, () => quibweb.state().years >= 1);
  await stopandwait(other);
  assert.match(await messages(other), /^Gene pool written to shared\.\n$/);
});

test('a pool is one however its name is written, and a name the store would lose runs nothing',
  async (t) => {
    const { page } = await openpage(t);
    // Files outside the page's folder, a folder, a name like the saves' own.
    const lost = ['/tmp/pond', '../pond', '/pond', 'pond/', 'sub/../pond', '.quibsave.pond'];
    for (const name of lost) {
      await startrun(page, '-rnd4 -pau0 ' + name);
      await over(page);
      assert.equal(await messages(page),
        `${name}: Can't be kept in this browser: a pool here is named without folders\n`, name);
    }
    assert.equal((await page.evaluate(() => quibweb.state())).runs, 0, 'nothing ran');
    assert.deepEqual(await page.evaluate(() => quibweb.stored()), {});

    await startrun(page, '-rnd4 -pau0 pond');
    await waitfor(page, () => quibweb.state().years >= 1);
    const other = await secondtab(t, page);
    for (const name of ['./pond', '/pools/pond', './/pond', '../pools/pond']) {
      await startrun(other, '-rnd5 -pau0 ' + name);
      await over(other);
      assert.equal(await messages(other), `${name}: In use by another run (in another tab)\n`,
        name);
    }
    await stopandwait(page);
    const first = yearlines((await page.evaluate(() => quibweb.files('pond'))).log).length;
    // Under another spelling the run goes on from the same pool and log.
    await startrun(other, '-rnd5 -pau0 ./pond');
    await waitfor(other, () => quibweb.state().years >= 1);
    await stopandwait(other);
    assert.equal(await messages(other), 'Gene pool written to ./pond.\n');
    const stored = await other.evaluate(() => quibweb.stored());
    assert.deepEqual(Object.keys(stored).sort(), ['pond', 'pond.log']);
    const dir = path.join(scratch, 'spelling');
    quibrunyears(dir, ['-rnd4'], first);
    const second = yearlines(lastrun(stored['pond.log'])).length;
    const want = quibrunyears(dir, ['-rnd5'], second);
    assert.equal(stored.pond, want.pool);
    assert.equal(yearlines(stored['pond.log']).length, first + second);
  });

test('files the store has no room for stay in the page, to download, until it has room',
  async (t) => {
    // Less than the empty store takes: nothing fits.
    const { page, downloads, cdp, origin } = await openpage(t, { quota: 1000 });
    const dir = path.join(scratch, 'full');
    await page.evaluate(() => quibweb.hold(true));
    await startrun(page, '-rnd6 full');
    for (let year = 0; year < 2; year++) {
      await heldattable(page, year);
      await page.evaluate(() => quibweb.release());
    }
    await heldattable(page, 2);
    // In the run: the last completed year's pool.
    const during = await downloaded(page, downloads, '#download', 'full');
    assert.equal(during, quibrunyears(path.join(dir, 'during'), ['-rnd6'], 2).pool);
    await page.keyboard.press('x');
    await page.evaluate(() => {
      quibweb.hold(false);
      quibweb.release();
    });
    await page.evaluate(() => quibweb.finished());
    assert.equal(await messages(page), 'Gene pool written to full.\n' +
      'full: Not stored in this browser (QuotaExceededError); this page holds its gene pool and ' +
      'log until they are: download them to keep them\n');
    assert.deepEqual(await page.evaluate(() => quibweb.stored()), {});
    const pool = await downloaded(page, downloads, '#download', 'full');
    const log = await downloaded(page, downloads, '#downloadlog', 'full.log');
    const want = quibrunyears(path.join(dir, 'end'), ['-rnd6'], 3);
    assert.equal(pool, want.pool);
    assert.deepEqual(yearlines(log), yearlines(want.log));

    // Room again: the next try stores them.
    await cdp.send('Storage.overrideQuotaForOrigin', { origin });
    await downloaded(page, downloads, '#download', 'full');
    assert.deepEqual(await page.evaluate(() => quibweb.files('full')), { pool, log });
    assert.match(await messages(page), /\nfull: Stored in this browser now\.\n$/);
  });

test('an upload keeps the pool it replaces and refuses a file with no genes', async (t) => {
  const { page } = await openpage(t);
  const dir = path.join(scratch, 'uploads');
  const pools = [31, 32, 33].map((seed) => {
    const pool = quibrunyears(path.join(dir, 'p' + seed), ['-rnd' + seed], 1).pool;
    fs.writeFileSync(path.join(dir, seed + '.pool'), pool);
    return pool;
  });
  fs.writeFileSync(path.join(dir, 'empty'), '');
  fs.writeFileSync(path.join(dir, 'blank'), ' \n\t\n');
  await page.$eval('#options', (e) => (e.value = 'up'));
  const cases = [
    ['31.pool', '31.pool is now gene pool up; Start goes on from it.'],
    ['32.pool', '32.pool is now gene pool up (the old one is kept as up.bak); Start goes on from it.'],
    ['33.pool',
      '33.pool is now gene pool up (the old one is kept as up.bak.1); Start goes on from it.'],
    // A run reads them as no pool at all.
    ['empty', 'empty: Not a gene pool file'],
    ['blank', 'blank: Not a gene pool file'],
  ];
  for (const [file, said] of cases)
    assert.equal(await uploaded(page, path.join(dir, file)), said + '\n', file);
  assert.deepEqual(await page.evaluate(() => quibweb.stored()),
    { up: pools[2], 'up.bak': pools[0], 'up.bak.1': pools[1] });
});

test('the pool an options line opens, and its size, are the program\'s to say', async (t) => {
  const { page } = await openpage(t);
  const poolof = (options) => page.evaluate((o) => quibweb.poolof(o), options);
  const opened = [
    ['', 'genepool', 48],
    ['-g12 pond', 'pond', 12],
    ['-g100 -x60 -g30 p', 'p', 30],
    ['-el3 ./deep/../pond -rnd4', './deep/../pond', 48],
  ];
  for (const [options, name, size] of opened)
    assert.deepEqual(await poolof(options), { name, size, why: '' }, options);
  // quibgfx refuses these before it opens a pool; the page says what it says.
  const refused = [['one', 'two'], ['-g2', 'p'], ['p', '-zz']];
  for (const args of refused) {
    const want = native(quibgfx, args, scratch);
    assert.equal(want.status, 1, args.join(' '));
    assert.deepEqual(await poolof(args.join(' ')),
      { name: null, size: 0, why: want.stderr.replace(/\n$/, '') }, args.join(' '));
  }
  assert.equal((await poolof('-h pond')).name, null);

  // Typed, the status says so at once; an upload then takes no pool.
  await page.$eval('#options', (e) => {
    e.value = 'one two';
    e.dispatchEvent(new Event('input'));
  });
  await waitfor(page, () =>
    document.getElementById('status').textContent === 'Need only one Filename.');
  const dir = path.join(scratch, 'asked');
  const good = quibrunyears(path.join(dir, 'good'), ['-rnd36'], 1).pool;
  fs.writeFileSync(path.join(dir, 'good.pool'), good);
  assert.equal(await uploaded(page, path.join(dir, 'good.pool')), ' Need only one Filename.\n');
  assert.deepEqual(await page.evaluate(() => quibweb.stored()), {});
});

test('an old pool is kept under the name the program gives it, or not replaced', async (t) => {
  const { page } = await openpage(t);
  const dir = path.join(scratch, 'kept');
  const pools = [37, 38].map((seed) =>
    quibrunyears(path.join(dir, 'p' + seed), ['-rnd' + seed], 1).pool);
  fs.writeFileSync(path.join(dir, 'new.pool'), pools[1]);
  // The pool and every name it can be kept under but up.bak.500: the first
  // upload takes that one, and the next finds none, as a run's start would.
  const names = ['up', 'up.bak', ...Array.from({ length: 999 }, (_, i) => 'up.bak.' + (i + 1))];
  await page.evaluate((names, pool) => new Promise((resolve, reject) => {
    const open = indexedDB.open('quibweb', 1);
    open.onsuccess = () => {
      const transaction = open.result.transaction('files', 'readwrite');
      const files = transaction.objectStore('files');
      const text = new TextEncoder();
      for (const name of names) files.put(text.encode(name === 'up' ? pool : name), name);
      transaction.oncomplete = () => resolve();
      transaction.onerror = () => reject(transaction.error);
    };
    open.onerror = () => reject(open.error);
  }), names.filter((n) => n !== 'up.bak.500'), pools[0]);
  await page.$eval('#options', (e) => (e.value = 'up'));
  assert.equal(await uploaded(page, path.join(dir, 'new.pool')),
    'new.pool is now gene pool up (the old one is kept as up.bak.500); Start goes on from it.\n');
  assert.equal(await uploaded(page, path.join(dir, 'new.pool')), 'up.bak.999: File exists\n');
  const stored = await page.evaluate(() => quibweb.stored());
  assert.equal(Object.keys(stored).length, names.length);
  assert.equal(stored.up, pools[1]);
  assert.equal(stored['up.bak.500'], pools[0]);
});

test('a run that reads fewer members than its pool file holds keeps the file as its stop will',
  async (t) => {
    const { page } = await openpage(t);
    const dir = path.join(scratch, 'wide');
    const wide = quibrunyears(path.join(dir, 'base'), ['-rnd39'], 1).pool;
    fs.writeFileSync(path.join(dir, 'wide.pool'), wide);
    await page.$eval('#options', (e) => (e.value = 'wide'));
    await uploaded(page, path.join(dir, 'wide.pool'));
    await startrun(page, '-g12 -rnd40 -pau0 wide');
    await waitfor(page, () => quibweb.state().years >= 1);
    await page.reload();
    await page.evaluate(() => quibweb.ready);
    const stored = await page.evaluate(() => quibweb.stored());
    assert.deepEqual(Object.keys(stored).sort(), ['wide', 'wide.bak', 'wide.log']);
    assert.equal(stored['wide.bak'], wide);
    const years = yearlines(stored['wide.log']).length;
    fs.mkdirSync(path.join(dir, 'on'));
    fs.writeFileSync(path.join(dir, 'on', 'pool'), wide);
    const want = native(quibrun, ['-y60', '-g12', '-rnd40', '-yrs' + years, 'pool'],
      path.join(dir, 'on'));
    assert.equal(want.stderr,
      'pool held 48 members, this run keeps 12; the old file is kept as pool.bak.\n');
    assert.equal(stored.wide, fs.readFileSync(path.join(dir, 'on', 'pool'), 'utf8'));
  });

test('an upload to a pool in use, or too large for the store, replaces nothing', async (t) => {
  const { page } = await openpage(t);
  const dir = path.join(scratch, 'refusedupload');
  const good = quibrunyears(path.join(dir, 'good'), ['-rnd34'], 1).pool;
  fs.writeFileSync(path.join(dir, 'good.pool'), good);
  await startrun(page, '-rnd35 -pau0 busy');
  await waitfor(page, () => quibweb.state().years >= 1);
  const other = await secondtab(t, page);
  await other.$eval('#options', (e) => (e.value = 'busy'));
  assert.equal(await uploaded(other, path.join(dir, 'good.pool')),
    'busy: In use by another run (in another tab)\n');
  await stopandwait(page);
  const stored = await page.evaluate(() => quibweb.stored());
  assert.deepEqual(Object.keys(stored).sort(), ['busy', 'busy.log']);
  const years = yearlines(stored['busy.log']).length;
  assert.equal(stored.busy, quibrunyears(path.join(dir, 'busy'), ['-rnd35'], years).pool);

  // Room for a pool, not for twenty thousand values past its end.
  const small = (await openpage(t, { quota: 30000 })).page;
  let value = 0x2545;
  const big = Array.from({ length: 20000 }, () => {
    value = (value * 1103515245 + 12345) % 2147483648;
    return String(value % 100).padStart(2, '0');
  }).join(' ');
  fs.writeFileSync(path.join(dir, 'big.pool'), big + '\n');
  await small.$eval('#options', (e) => (e.value = 'roomy'));
  assert.equal(await uploaded(small, path.join(dir, 'good.pool')),
    'good.pool is now gene pool roomy; Start goes on from it.\n');
  assert.equal(await uploaded(small, path.join(dir, 'big.pool')),
    'big.pool: Too large for the room left in this browser\'s storage\n');
  assert.deepEqual(await small.evaluate(() => quibweb.stored()), { roomy: good });
});

test('Stop pressed while the run starts stops it as soon as it starts', async (t) => {
  const { page } = await openpage(t);
  await page.$eval('#options', (e) => (e.value = '-rnd8 -pau0 early'));
  const status = await page.evaluate(() => {
    document.getElementById('start').click();
    const shown = document.getElementById('status').textContent;
    document.getElementById('stop').click();
    return shown;
  });
  assert.equal(status, 'Starting…');
  await over(page);
  assert.equal(await messages(page), 'Gene pool written to early.\n');
  const kept = await page.evaluate(() => quibweb.files('early'));
  assert.deepEqual(yearlines(kept.log), []);
  assert.ok(kept.pool.length > 0);
});

// --- The page a class uses: the start's picture, the form, the charts ---

const quibplot = path.join(bin_dir, 'quibplot');

// Typed into the options line, as a person types.
async function typeoptions(page, options) {
  await page.$eval('#options', (e, v) => {
    e.value = v;
    e.dispatchEvent(new Event('input'));
  }, options);
}

// Typed into the form's input of an option (a number as text; a switch is
// clicked when it must change).
async function setinform(page, swi, value) {
  await page.$eval(`#set-${swi}`, (e, v) => {
    if (e.type === 'checkbox') {
      if (e.checked !== (v === '1')) e.click();
    } else {
      e.value = v;
      e.dispatchEvent(new Event('input'));
    }
  }, value);
}

async function forminput(page, swi) {
  return page.$eval(`#set-${swi}`, (e) => ({
    value: e.type === 'checkbox' ? (e.checked ? '1' : '0') : e.value,
    marked: e.getAttribute('aria-invalid') === 'true',
    said: e.parentNode.querySelector('.said').textContent,
  }));
}

// The start's picture of the options typed last is drawn.
async function startdrawn(page, before) {
  await waitfor(page, (n) => quibweb.state().starts > n, before);
}

function quibplotsvg(dir, name, text, args = []) {
  fs.mkdirSync(dir, { recursive: true });
  fs.writeFileSync(path.join(dir, name), text);
  const r = native(quibplot, [...args, '-o', '-', name], dir);
  assert.equal(r.status, 0, r.stderr);
  return r.stdout;
}

// A run chart's series read back from the SVG, through the tick labels of
// its axes: [year, top, avg, perc] for every point of the lines.
function chartpoints(svg) {
  const groups = [...svg.matchAll(/<g font-size="11" text-anchor="(end|middle)" fill="#333">\n([\s\S]*?)<\/g>/g)];
  const ticks = (g, coordinate) => [...g[2].matchAll(
    new RegExp(`${coordinate}1="([-\\d.]+)"[^>]*/><text x="[-\\d.]+" y="[-\\d.]+">(\\d+)</text>`, 'g'))]
    .map((m) => [Number(m[1]), Number(m[2])]);
  const scale = (t) => (p) => Math.round(
    t[0][1] + ((p - t[0][0]) * (t[t.length - 1][1] - t[0][1])) / (t[t.length - 1][0] - t[0][0]));
  const [scorey, percy] = groups.filter((g) => g[1] === 'end').map((g) => scale(ticks(g, 'y')));
  const yearx = scale(ticks(groups.filter((g) => g[1] === 'middle')[1], 'x'));
  const line = (name, y) => svg.match(new RegExp(`<polyline class="${name}" [^>]*points="([^"]*)"`))[1]
    .split(' ').map((p) => p.split(',').map(Number)).map(([px, py]) => [yearx(px), y(py)]);
  const top = line('top', scorey), avg = line('avg', scorey), perc = line('perc', percy);
  return top.map(([year, v], i) => [year, v, avg[i][1], perc[i][1]]);
}

function yearvalues(lines) {
  return lines.map((l) => l.split(/\s+/).filter((w) => /^\d+$/.test(w)).map(Number));
}

test('the page opens on the first day of the options, and says what to press', async (t) => {
  const { page } = await openpage(t);
  const dir = path.join(scratch, 'opening');
  // The snails' first step is their genes': a pool the store holds is the
  // one the picture starts from.
  const evolved = quibrunyears(path.join(dir, 'evolved'), ['-rnd7'], 3).pool;
  fs.writeFileSync(path.join(dir, 'evolved.pool'), evolved);
  await page.$eval('#options', (e) => (e.value = 'evolved'));
  await uploaded(page, path.join(dir, 'evolved.pool'));
  const cases = [
    { options: '-rnd5', args: ['-rnd5'] },
    { options: '-rnd6 -x40 -y30 -d5 pond', args: ['-rnd6', '-x40', '-y30', '-d5'] },
    { options: '-rnd6 evolved', args: ['-rnd6'], pool: evolved },
  ];
  for (const [i, c] of cases.entries()) {
    const at = path.join(dir, 'case' + i);
    fs.mkdirSync(at);
    if (c.pool) fs.writeFileSync(path.join(at, 'pool'), c.pool);
    const r = native(quibrun, [...gfxfield, ...c.args, '-yrs1', '-gif1', 'pool'], at);
    assert.equal(r.status, 0, r.stderr);
    const first = gifframes(path.join(at, 'pool.gif'))[0];
    // Remembered from the last visit, it is the first thing shown.
    await page.evaluate((o) => localStorage.setItem('quibweb.options', o), c.options);
    await page.reload();
    await page.evaluate(() => quibweb.ready);
    assert.equal(differingpixels(await canvas(page), first.pixels), 0, c.options);
    assert.match(await page.$eval('#hint', (e) => e.textContent), /^Press Start/);
    assert.equal((await page.evaluate(() => quibweb.state())).runs, 0, 'nothing ran');
  }
  // Options typed on: the picture follows, and a start refused shows none.
  let before = (await page.evaluate(() => quibweb.state())).starts;
  await typeoptions(page, '-rnd5');
  await startdrawn(page, before);
  const first = gifframes(path.join(dir, 'case0', 'pool.gif'))[0];
  assert.equal(differingpixels(await canvas(page), first.pixels), 0);
  before = (await page.evaluate(() => quibweb.state())).starts;
  await typeoptions(page, '-x85');
  await startdrawn(page, before);
  assert.ok((await canvas(page)).every((v) => v === 0), 'no picture');
  assert.deepEqual(Object.keys(await page.evaluate(() => quibweb.stored())), ['evolved']);
});

test('the form and the options line agree on every option, both ways, and on refusals',
  async (t) => {
    const { page } = await openpage(t);
    // Every option of quibgfx's help, with its sentence.
    const help = native(quibgfx, ['-h'], scratch).stdout;
    const rows = [...help.matchAll(/^ -(\S+)\s*: (.*?)(?: \((-?\d+)\))?\.$/gm)]
      .map((m) => ({ swi: m[1], meaning: m[2], def: m[3] === undefined ? null : m[3] }));
    assert.equal(rows.length, 20);
    const form = await page.$$eval('#settings input[data-swi]', (all) => all.map((e) => ({
      swi: e.dataset.swi, label: e.parentNode.querySelector('label').textContent,
      onoff: e.type === 'checkbox', placeholder: e.placeholder,
    })));
    assert.deepEqual(form.map((f) => f.swi), rows.map((r) => r.swi));
    for (const [i, row] of rows.entries()) {
      const f = form[i];
      assert.ok(f.label.startsWith(`-${row.swi} ${row.meaning}.`), f.label);
      const [, lo, hi] = f.label.match(/\((-?\d+) to (\d+)\)$/) || [null, '0', '1'];
      if (!f.onoff) assert.equal(f.placeholder, row.def ?? '', row.swi);
      const def = row.def === null ? null : Number(row.def);
      const good = f.onoff ? String(1 - def) : String(Number(lo) + 1 === def ? Number(lo) : Number(lo) + 1);
      // The line sets the form.
      const other = row.swi === 'rnd' ? '-g12' : '-rnd3';
      await typeoptions(page, `${other} -${row.swi}${good} pond`);
      assert.deepEqual(await forminput(page, row.swi), { value: good, marked: false, said: '' }, row.swi);
      // The form sets the line, in place of the option's word, and a
      // default takes the word away.
      await setinform(page, row.swi, f.onoff ? String(def) : String(hi));
      assert.equal(await page.$eval('#options', (e) => e.value),
        f.onoff ? `${other} pond` : `${other} -${row.swi}${hi} pond`, row.swi);
      await typeoptions(page, 'pond');
      await setinform(page, row.swi, good);
      assert.equal(await page.$eval('#options', (e) => e.value), `-${row.swi}${good} pond`, row.swi);
      // A value quibgfx refuses, typed in either: its message, and the
      // option's input marked.
      const refused = f.onoff ? ['2', '-1'] : [String(Number(hi) + 1), String(Number(lo) - 1), 'many'];
      for (const [k, value] of refused.entries()) {
        const word = `-${row.swi}${value}`;
        const want = native(quibgfx, [word], scratch);
        assert.equal(want.status, 1, word);
        if (f.onoff || k % 2) await typeoptions(page, word);
        else {
          await typeoptions(page, '');
          await setinform(page, row.swi, value);
          assert.equal(await page.$eval('#options', (e) => e.value), word);
        }
        await waitfor(page, (s) => document.getElementById('status').textContent === s,
          want.stderr.trim());
        assert.deepEqual(await forminput(page, row.swi),
          { value: f.onoff ? String(def) : value, marked: true, said: want.stderr.trim() }, word);
      }
    }
    // Refused by the start rather than the parser: the options it names.
    const grid = native(quibgfx, ['-x85'], scratch);
    assert.equal(grid.status, 1);
    await typeoptions(page, '-x85');
    await waitfor(page, (s) => document.getElementById('status').textContent === s, grid.stderr.trim());
    for (const swi of ['x', 'd']) assert.equal((await forminput(page, swi)).marked, true, swi);
    assert.equal((await forminput(page, 'y')).marked, false);
    // The speed is the line's too.
    await typeoptions(page, '-rnd3 pond');
    await page.select('#speed', '-sle0 -pau0');
    assert.equal(await page.$eval('#options', (e) => e.value), '-rnd3 -pau0 pond');
    assert.equal((await forminput(page, 'pau')).value, '0');
    await typeoptions(page, '-sle3');
    assert.equal(await page.$eval('#speed', (e) => e.value), '-sle3');
    await waitfor(page, () => document.getElementById('status').textContent ===
      'No gene pool genepool in this browser yet: Start makes one.');
  });

test('the chart draws the log\'s years as they come, as quibplot draws them', async (t) => {
  const { page, downloads } = await openpage(t);
  const dir = path.join(scratch, 'chart');
  const years = 4;
  const want = yearlines(quibrunyears(path.join(dir, 'ref'), ['-rnd5'], years).log);
  await page.evaluate(() => quibweb.hold(true));
  await startrun(page, '-rnd5');
  for (let year = 0; year < years; year++) {
    await heldattable(page, year);
    await waitfor(page, (n) => quibweb.state().chartyears === n, year + 1);
    const shown = (await page.evaluate(() => quibweb.charts())).years;
    const lines = want.slice(0, year + 1);
    assert.equal(shown, quibplotsvg(path.join(dir, 'y' + year), 'genepool.log',
      'new run, options: -rnd5\n' + lines.join('\n') + '\n'), `year ${year}`);
    if (year > 0) assert.deepEqual(chartpoints(shown), yearvalues(lines), `year ${year}`);
    // As shown in the page.
    const drawn = await page.evaluate(() => {
      const e = document.querySelector('#yearpicture polyline.top');
      return e && e.getAttribute('points');
    });
    assert.equal(drawn, year ? shown.match(/<polyline class="top" [^>]*points="([^"]*)"/)[1] : null);
    await page.evaluate(() => quibweb.release());
  }
  await page.keyboard.press('x');
  await page.evaluate(() => {
    quibweb.hold(false);
    quibweb.release();
  });
  await page.evaluate(() => quibweb.finished());
  // The download is the chart of the run's part of the log.
  await startrun(page, '-rnd7 -pau0');
  await waitfor(page, () => quibweb.state().years >= 3);
  await stopandwait(page);
  const log = await downloaded(page, downloads, '#downloadlog', 'genepool.log');
  const svg = await downloaded(page, downloads, '#yearsvg', 'genepool.log.svg');
  assert.equal(svg, quibplotsvg(path.join(dir, 'second'), 'genepool.log', lastrun(log)));
  assert.deepEqual(chartpoints(svg), yearvalues(yearlines(lastrun(log))));
});

test('a run of more years than the chart has pixels is thinned as quibplot thins it',
  async (t) => {
    const { page, downloads } = await openpage(t);
    await startrun(page, '-rnd8 -pau0 -x20 -y20 -g6 -day1 long');
    await waitfor(page, () => quibweb.state().chartyears > 1000, null, 120000);
    await stopandwait(page);
    const log = await downloaded(page, downloads, '#downloadlog', 'long.log');
    const years = yearlines(log).length;
    const svg = (await page.evaluate(() => quibweb.charts())).years;
    assert.equal(svg, quibplotsvg(path.join(scratch, 'long'), 'long.log', log));
    const points = svg.match(/<polyline class="top" [^>]*points="([^"]*)"/)[1].split(' ').length;
    assert.ok(points < years, `${points} points for ${years} years`);
    assert.match(svg, /more years than pixels/);
  });

test('after a stop the pool picture is quibplot\'s, byte for byte, for any member', async (t) => {
  const { page, downloads } = await openpage(t);
  const dir = path.join(scratch, 'poolpicture');
  for (const [options, name] of [['-rnd9 -pau0', 'genepool'], ['-rnd10 -pau0 -g12 ./pond', 'pond']]) {
    const before = (await page.evaluate(() => quibweb.state())).pools;
    await startrun(page, options);
    await waitfor(page, () => quibweb.state().years >= 2);
    await stopandwait(page);
    assert.equal((await page.evaluate(() => quibweb.state())).pools, before + 1, options);
    const pool = await downloaded(page, downloads, '#download', name);
    const svg = await downloaded(page, downloads, '#poolsvg', name + '.svg');
    const asnamed = options.split(' ').pop().replace(/^-.*/, 'genepool');
    fs.mkdirSync(dir, { recursive: true });
    assert.equal(svg, quibplotsvg(dir, asnamed, pool), options);
    await page.$eval('#member', (e) => {
      e.value = '5';
      e.dispatchEvent(new Event('input'));
    });
    assert.equal((await page.evaluate(() => quibweb.charts())).pool,
      quibplotsvg(dir, asnamed, pool, ['-m', '5']), options);
    await page.$eval('#member', (e) => {
      e.value = '0';
      e.dispatchEvent(new Event('input'));
    });
  }
  // quibplot's word for a member the pool lacks.
  await page.$eval('#member', (e) => {
    e.value = '12';
    e.dispatchEvent(new Event('input'));
  });
  const lacks = native(quibplot, ['-m', '12', '-o', '-', './pond'], dir);
  assert.equal(lacks.status, 1);
  assert.equal(await page.$eval('#poolsaid', (e) => e.textContent),
    lacks.stderr.replace(/^quibplot: /, '').trim());
});
