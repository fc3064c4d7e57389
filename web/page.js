// quibweb's page: it starts quibgfx's run in the wasm module (quibweb.js)
// with the options typed in, shows its framebuffer in the canvas, hands it
// the keys, and keeps each gene pool and its log in the browser's
// IndexedDB under the pool's name. Every run gets a fresh module, its files
// copied in from the store as it starts and back as it ends; what the store
// can't take stays in the page, to download, until it can. Around the run:
// a form of the options line's settings, the start's picture before a run,
// and quibplot's charts of the run's years and of the pool it leaves.
'use strict';

(function () {
  const width = 640;
  const height = 480;
  const folder = '/pools';
  // The saves' temporary files and the runs' locks in the module's folder.
  const scratch = '.quibsave.';
  const $ = (id) => document.getElementById(id);
  const ui = {
    options: $('options'),
    speed: $('speed'),
    start: $('start'),
    stop: $('stop'),
    download: $('download'),
    upload: $('upload'),
    uploadfile: $('uploadfile'),
    downloadlog: $('downloadlog'),
    status: $('status'),
    screen: $('screen'),
    messages: $('messages'),
    hint: $('hint'),
    settings: $('settings'),
    yearchart: $('yearchart'),
    yearpicture: $('yearpicture'),
    yearsvg: $('yearsvg'),
    poolchart: $('poolchart'),
    poolpicture: $('poolpicture'),
    poolsvg: $('poolsvg'),
    member: $('member'),
    poolsaid: $('poolsaid'),
    main: $('main'),
  };
  const context = ui.screen.getContext('2d');

  // --- The store: one record per file, keyed by its name ---

  let database = null;

  function opendatabase() {
    return new Promise((resolve, reject) => {
      const request = indexedDB.open('quibweb', 1);
      request.onupgradeneeded = () => request.result.createObjectStore('files');
      request.onsuccess = () => resolve(request.result);
      request.onerror = () => reject(request.error);
    });
  }

  function storedfiles() {
    return new Promise((resolve, reject) => {
      const files = new Map();
      const request = database.transaction('files').objectStore('files').openCursor();
      request.onsuccess = () => {
        const cursor = request.result;
        if (!cursor) return resolve(files);
        files.set(cursor.key, new Uint8Array(cursor.value));
        cursor.continue();
      };
      request.onerror = () => reject(request.error);
    });
  }

  async function storedfile(name) {
    return (await storedfiles()).get(name) || null;
  }

  function storeerror(e) {
    return (e && e.name) || String(e);
  }

  // Put at once and committed at once: a page that is going away may not
  // get another turn.
  function store(entries) {
    if (!entries.length) return Promise.resolve();
    return new Promise((resolve, reject) => {
      const transaction = database.transaction('files', 'readwrite');
      const files = transaction.objectStore('files');
      for (const [name, data] of entries) files.put(data, name);
      transaction.oncomplete = () => resolve();
      transaction.onerror = () => reject(transaction.error);
      transaction.onabort = () => reject(transaction.error);
      if (transaction.commit) transaction.commit();
    });
  }

  // --- Messages and state ---

  function say(text) {
    ui.messages.textContent += text + '\n';
  }

  function split(line) {
    return line.trim().split(/\s+/).filter(Boolean);
  }

  function words() {
    return split(ui.options.value);
  }

  // The store's name of the pool the run would open as name: its file in
  // the module's folder however it is written (pond, ./pond, /pools/pond),
  // or null for any other file, which the store never sees. A step up is
  // taken only out of the folders the module surely has.
  function storename(name) {
    const parts = name.startsWith('/') ? [] : folder.split('/').filter(Boolean);
    const steps = name.split('/');
    if (['', '.', '..'].includes(steps[steps.length - 1])) return null;
    for (const step of steps) {
      if (step === '' || step === '.') continue;
      if (step !== '..') parts.push(step);
      else if (parts.length === 0 || parts.join('/') === folder.slice(1)) parts.pop();
      else return null;
    }
    if (parts.length !== 2 || parts[0] !== folder.slice(1) || parts[1].startsWith(scratch))
      return null;
    return parts[1];
  }

  function unkept(name) {
    return `${name}: Can't be kept in this browser: a pool here is named without folders`;
  }

  // --- What the program decides, asked of the module (app/webask.cpp) ---

  // Text in the module's heap, for a call that may come while the run
  // waits, when ccall's stack can't be had; the caller frees it.
  function heaptext(m, text) {
    const bytes = new TextEncoder().encode(text);
    const at = m._malloc(bytes.length + 1);
    m.HEAPU8.set(bytes, at);
    m.HEAPU8[at + bytes.length] = 0;
    return at;
  }

  // A string the module made for the page, read and freed (null for none).
  function taken(m, at) {
    if (!at) return null;
    const heap = m.HEAPU8;
    const text = new TextDecoder().decode(heap.subarray(at, heap.indexOf(0, at)));
    m._free(at);
    return text;
  }

  // The module's function fn asked about text; a string it makes is read
  // and freed (null for none).
  function ask(m, fn, text, string) {
    const at = heaptext(m, text);
    try {
      const answer = m[fn](at);
      return string ? taken(m, answer) : answer;
    } finally {
      m._free(at);
    }
  }

  // A module that runs nothing, made once, answers for the options typed;
  // what its parser says of them is kept, not shown.
  let asker = null;
  let parsersaid = '';
  // The same module once made, for the calls that can't wait: the form's,
  // the charts'.
  let helper = null;

  function askermodule() {
    if (!asker) {
      asker = createQuib({ page: {}, thisProgram: 'quibweb', print: () => {},
        printErr: (text) => (parsersaid += text + '\n') });
    }
    return asker;
  }

  // The gene pool a run with these options opens and its size; name is
  // null when the options end the run before, and why then says why.
  async function poolof(args) {
    const m = await askermodule();
    const words = args.join('\n');
    parsersaid = '';
    const name = ask(m, '_quibwebpoolname', words, true);
    if (name === null) {
      const why = parsersaid.replace(/\n$/, '') ||
        'No gene pool with these options: a run shows its help or version and ends';
      return { name, size: 0, why };
    }
    return { name, size: ask(m, '_quibwebpoolsize', words, false), why: '' };
  }

  function yearlines(log) {
    if (!log) return 0;
    return new TextDecoder().decode(log).split('\n').filter((l) => l.startsWith('year ')).length;
  }

  // --- The settings form, in step with the options line ---

  // The option table's rows (app/webask.cpp), by switch, each with its
  // input once the form is made.
  const rows = new Map();
  // What the parser made of the line, and what the start's picture found
  // wrong with it (a run's start refuses more than the parser), by the
  // line's words.
  let looked = { key: null, parse: null, startsaid: '' };

  function parseof(m, args) {
    return JSON.parse(ask(m, '_quibwebwords', args.join('\n'), true));
  }

  // A switch, on or off, for the rows that take 0 or 1; a number for the
  // others, typed as text so that whatever is typed reaches the line and
  // the program's own word on it.
  function makeform(m) {
    const table = JSON.parse(taken(m, m._quibwebtable())).rows;
    let group = null;
    for (const row of table) {
      if (!row.swi) {
        group = document.createElement('fieldset');
        const legend = document.createElement('legend');
        legend.textContent = row.group;
        group.append(legend);
        continue;
      }
      if (!group.parentNode) ui.settings.append(group);
      const box = document.createElement('div');
      box.className = 'setting';
      const input = document.createElement('input');
      input.id = 'set-' + row.swi;
      input.dataset.swi = row.swi;
      const onoff = row.min === 0 && row.max === 1;
      if (onoff) {
        input.type = 'checkbox';
      } else {
        input.type = 'text';
        input.inputMode = 'numeric';
        input.spellcheck = false;
        if (row.default >= row.min) input.placeholder = String(row.default);
      }
      const label = document.createElement('label');
      label.htmlFor = input.id;
      const swi = document.createElement('span');
      swi.className = 'swi';
      swi.textContent = '-' + row.swi;
      const range = document.createElement('span');
      range.className = 'range';
      range.textContent = onoff ? ' (on or off)' : ` (${row.min} to ${row.max})`;
      label.append(swi, ' ', row.meaning + '.', range);
      const said = document.createElement('div');
      said.className = 'said';
      box.append(input, label, said);
      group.append(box);
      rows.set(row.swi, { ...row, onoff, box, input, said });
      input.addEventListener(onoff ? 'change' : 'input', () =>
        setword(row.swi, onoff ? (input.checked ? '1' : '0') : input.value.trim()));
    }
  }

  // The line with the row's words replaced by one that sets text (in the
  // place of the last of them, or after the options before it), or by
  // none for the empty text and the program's default.
  function setword(swi, text) {
    const args = words();
    const parse = parseof(helper, args);
    const row = rows.get(swi);
    const word = text === '' || text === String(row.default) ? null : '-' + swi + text;
    const at = parse.words.map((w, i) => (w.swi === swi ? i : -1)).filter((i) => i >= 0);
    let line;
    if (at.length) {
      const last = at[at.length - 1];
      line = args.flatMap((w, i) =>
        i === last ? (word ? [word] : []) : at.includes(i) ? [] : [w]);
    } else if (word) {
      let after = -1;
      args.forEach((w, i) => {
        if (w.startsWith('-')) after = i;
      });
      line = [...args.slice(0, after + 1), word, ...args.slice(after + 1)];
    } else {
      line = args;
    }
    ui.options.value = line.join(' ');
    linechanged();
  }

  // What a row's input shows: the last word that sets it, else nothing
  // (the default); marked with the parser's word on every word of it that
  // can't be taken, or with the start's refusal where that names it.
  function showform() {
    const parse = looked.parse;
    for (const row of rows.values()) {
      const mine = parse ? parse.words.filter((w) => w.swi === row.swi) : [];
      const last = mine[mine.length - 1];
      const refused = mine.filter((w) => w.said !== undefined).map((w) => w.said.trim());
      const named = new RegExp(`(^|[^\\w-])-${row.swi}(?![\\w])`);
      if (looked.startsaid && named.test(looked.startsaid)) refused.push(looked.startsaid.trim());
      if (document.activeElement !== row.input) {
        if (row.onoff) {
          const v = last && last.taken !== undefined ? last.taken : row.default;
          row.input.checked = v === 1;
        } else {
          row.input.value = last ? last.value : '';
        }
      }
      row.box.classList.toggle('refused', refused.length > 0);
      row.input.setAttribute('aria-invalid', refused.length > 0 ? 'true' : 'false');
      row.said.textContent = [...new Set(refused)].join('\n');
    }
    showspeed();
  }

  // The value a row gets from the line: its last word the parser takes,
  // else the default.
  function valueof(swi) {
    const mine = looked.parse ? looked.parse.words.filter((w) => w.swi === swi) : [];
    const took = mine.filter((w) => w.taken !== undefined);
    return took.length ? took[took.length - 1].taken : rows.get(swi).default;
  }

  // The speed that the line's settings are, the one of most words that
  // agree; none where none does.
  function showspeed() {
    let best = '', most = 0;
    for (const option of ui.speed.options) {
      if (!option.value) continue;
      const set = parseof(helper, split(option.value)).words;
      if (set.length > most && set.every((w) => valueof(w.swi) === w.taken)) {
        best = option.value;
        most = set.length;
      }
    }
    ui.speed.value = best;
  }

  function speedchosen() {
    for (const w of parseof(helper, split(ui.speed.value)).words) setword(w.swi, w.value);
    showspeed();
  }

  // The options line changed (typed, or by the form): the form follows,
  // the status says what the store has of its pool, and the start's
  // picture is drawn again.
  function linechanged() {
    if (!helper) return; // the form is not there yet; it reads the line when it is
    const args = words();
    looked = { key: args.join('\n'), parse: parseof(helper, args), startsaid: '' };
    showform();
    localStorage.setItem('quibweb.options', ui.options.value);
    showstored();
    laterstart();
  }

  // --- The start's picture: the first day of the options in the line ---

  // A run of the options in a module of its own, on a copy of the pool
  // (files: the pool's file and data, if the store has it), with a pause
  // after every day: the first pause is the first day's picture, and the
  // run is left there. Resolves to the picture, or to null with what the
  // start said when it ends before.
  function startpicture(args, files) {
    return new Promise((resolve) => {
      let said = '';
      let opened = false;
      let done = false;
      let m = null;
      const finish = (picture) => {
        if (done) return;
        done = true;
        resolve({ picture, said });
      };
      const note = (text) => (said += text + '\n');
      const wake = (wakeUp) => {
        try {
          wakeUp();
        } catch (e) {
          if (!isexit(e)) finish(null);
        }
      };
      const page = {
        opened() {
          opened = true;
        },
        changed() {},
        closed() {},
        ended() {
          finish(null);
        },
        yield(wakeUp) {
          soon(() => wake(wakeUp));
        },
        pause(ms, keyends, wakeUp) {
          finish(opened ? copied(paint(m)) : null);
        },
      };
      createQuib({ page, thisProgram: 'quibweb', print: note, printErr: note,
        onAbort: () => finish(null) }).then((module) => {
        m = module;
        m.FS.mkdir(folder);
        m.FS.chdir(folder);
        for (const [file, data] of files) m.FS.writeFile(file, data);
        try {
          m.callMain([...args, '-sle1']);
        } catch (e) {
          if (!isexit(e)) finish(null);
        }
      }, () => finish(null));
    });
  }

  let startshown = Promise.resolve();
  let startwanted = 0; // the latest start's picture asked for
  let starttimer = 0;

  // Typing on draws the picture once the typing pauses.
  function laterstart() {
    clearTimeout(starttimer);
    const asked = ++startwanted;
    starttimer = setTimeout(() => showstart(asked), 150);
  }

  // The picture of the line's options, one at a time; a run, or options
  // typed since, keep the canvas from a picture that no longer is theirs.
  function showstart(asked) {
    startshown = startshown.then(async () => {
      if (asked !== startwanted || run) return;
      const key = looked.key;
      if (looked.parse.how !== 'read') {
        context.clearRect(0, 0, width, height);
        test.starts++;
        return;
      }
      // The snails' first steps are their genes'.
      const args = split(key.replace(/\n/g, ' '));
      const opens = await poolof(args);
      const store = opens.name && storename(opens.name);
      const files = [];
      if (store) {
        const held = unstored.get(store);
        const data = (held && held.files.get(store)) || (await storedfile(store));
        if (data) files.push([store, data]);
      }
      if (asked !== startwanted || run || looked.key !== key) return;
      const got = await startpicture(args, files);
      if (asked !== startwanted || run || looked.key !== key) return;
      looked.startsaid = got.picture ? '' : got.said;
      if (got.picture) context.putImageData(got.picture, 0, 0);
      else context.clearRect(0, 0, width, height);
      test.starts++;
      showform();
      if (looked.startsaid) ui.status.textContent = looked.startsaid.trim();
    });
    return startshown;
  }

  // --- Charts: quibplot's drawings (app/webplot.cpp) ---

  // An SVG text as the page shows it: scaled to the column.
  function showsvg(box, text) {
    const doc = new DOMParser().parseFromString(text, 'image/svg+xml');
    box.replaceChildren(document.importNode(doc.documentElement, true));
  }

  // The chart of a run's years, fed from the run's log as it grows: the
  // log's lines from where the run found its end.
  function chartfor(r, from) {
    return {
      from, handle: helper._quibwebchartopen(), name: r.name + '.log', years: 0, drawn: -Infinity,
      svg: null,
    };
  }

  let chart = null; // the last run's, until the next one starts
  let pool = null; // the pool file a stop left, its name and picture

  // The chart is drawn again at most this often: a fast run writes
  // thousands of year lines a second, and the drawing would slow it down.
  const chartms = 500;

  // The log's new bytes to the chart's reader, and the chart drawn again
  // if it has years it does not show (at once when the run has ended).
  function readlog(r, ended) {
    const fs = r.module.FS;
    const path = folder + '/' + r.pool + '.log';
    const c = r.chart;
    let size = c.from;
    try {
      size = fs.stat(path).size;
    } catch (e) {
      // no log (yet)
    }
    if (size > c.from) {
      const bytes = new Uint8Array(size - c.from);
      const stream = fs.open(path, 'r');
      fs.read(stream, bytes, 0, bytes.length, c.from);
      fs.close(stream);
      c.from = size;
      const at = helper._malloc(bytes.length);
      helper.HEAPU8.set(bytes, at);
      helper._quibwebchartfeed(c.handle, at, bytes.length);
      helper._free(at);
    }
    const years = helper._quibwebchartyears(c.handle);
    const now = performance.now();
    if (years === c.years || (!ended && now - c.drawn < chartms)) return;
    c.years = years;
    c.drawn = now;
    const name = heaptext(helper, c.name);
    c.svg = taken(helper, helper._quibwebchartsvg(c.handle, name));
    helper._free(name);
    showsvg(ui.yearpicture, c.svg);
    ui.yearchart.hidden = false;
  }

  function newchart(r) {
    if (chart) helper._quibwebchartclose(chart.handle);
    const before = r.files.get(r.pool + '.log');
    chart = r.chart = chartfor(r, before ? before.length : 0);
    ui.yearchart.hidden = true;
    ui.yearpicture.replaceChildren();
    ui.poolchart.hidden = true;
    ui.poolpicture.replaceChildren();
    pool = null;
  }

  // The pool's heat map and the brain of the member asked for, as
  // quibplot draws them.
  function drawpool() {
    if (!pool) return;
    const member = Number(ui.member.value);
    const name = heaptext(helper, pool.name);
    const at = helper._malloc(pool.data.length);
    helper.HEAPU8.set(pool.data, at);
    const svg = Number.isInteger(member) && member >= 0 ?
      taken(helper, helper._quibwebpoolsvg(at, pool.data.length, name, member)) : null;
    helper._free(at);
    helper._free(name);
    ui.poolchart.hidden = false;
    if (!svg) {
      ui.poolsaid.textContent =
        `${pool.name} has no member ${ui.member.value}: its members are 0 to ${pool.size - 1}`;
      return;
    }
    ui.poolsaid.textContent = '';
    pool.svg = svg;
    showsvg(ui.poolpicture, svg);
    test.pools++;
  }

  // After a run that got past its start: its last years, and the pool it
  // left.
  function drawend(r) {
    if (!r.chart || r.module._quibwebyears() < 0) return;
    readlog(r, true);
    const path = folder + '/' + r.pool;
    if (!r.module.FS.analyzePath(path).exists) return;
    pool = { data: r.module.FS.readFile(path), name: r.name, size: r.size, svg: null };
    ui.member.max = String(Math.max(0, r.size - 1));
    if (Number(ui.member.value) >= r.size) ui.member.value = '0';
    drawpool();
  }

  let run = null; // the run in progress, from Start until its end
  let uploading = false;
  // Pools whose newest files the store could not take, by store name: the
  // files, held in the page with the pool's lock until they are stored.
  const unstored = new Map();
  const test = { hold: false, runs: 0, paints: 0, starts: 0, pools: 0 };

  function setbusy(busy) {
    ui.start.disabled = busy;
    ui.options.disabled = busy;
    ui.speed.disabled = busy;
    ui.upload.disabled = busy;
    ui.stop.disabled = !busy;
    for (const row of rows.values()) row.input.disabled = busy;
    ui.hint.textContent = busy ?
      'Press any key, or Stop, to end the run: its gene pool is saved and drawn below.' :
      'Press Start (or Enter) to let the snails evolve; any key or Stop ends the run.';
  }

  async function showstored() {
    if (run || !database) return;
    const args = words();
    const asked = await poolof(args);
    // Another look follows for options typed since.
    if (run || words().join(' ') !== args.join(' ')) return;
    if (!asked.name) {
      ui.status.textContent = asked.why.trim();
      return;
    }
    // The start's refusal, where the picture found one, before the pool.
    const tell = (text) => {
      const refused = looked.key === args.join('\n') && looked.startsaid;
      ui.status.textContent = refused ? looked.startsaid.trim() : text;
    };
    const name = asked.name;
    const pool = storename(name);
    if (!pool) {
      tell(unkept(name));
      return;
    }
    const files = await storedfiles();
    if (run) return;
    const held = unstored.get(pool);
    if (held) for (const [file, data] of held.files) files.set(file, data);
    if (!files.has(pool)) {
      tell(`No gene pool ${name} in this browser yet: Start makes one.`);
      return;
    }
    const years = yearlines(files.get(pool + '.log'));
    const where = held ? 'held in this page' : 'kept in this browser';
    tell(`Gene pool ${name} is ${where}` +
      (files.has(pool + '.log') ? ` (its log has ${years} year lines)` : '') +
      ': Start goes on from it.');
  }

  // --- Showing the framebuffer: at most once an animation frame ---

  let picture = null; // a closed run's last picture, still to be drawn

  // The module's picture where it stands, until the module next runs.
  function paint(m) {
    const at = m._quibwebpicture();
    const pixels = new Uint8ClampedArray(m.HEAPU8.buffer, at, width * height * 4);
    return new ImageData(pixels, width, height);
  }

  function copied(picture) {
    return new ImageData(new Uint8ClampedArray(picture.data), width, height);
  }

  function frame() {
    if (run && run.alive && run.suspended) {
      run.module._quibwebframe();
      if (run.chart) readlog(run, false);
    }
    if (picture) {
      context.putImageData(picture, 0, 0);
      picture = null;
      test.paints++;
    } else if (run && run.alive && run.changed && run.suspended) {
      run.changed = false;
      context.putImageData(paint(run.module), 0, 0);
      test.paints++;
    }
    requestAnimationFrame(frame);
  }

  // Whole factors only, counted in the screen's own pixels, so every pixel
  // stays square; three lines of messages still fit below. The charts
  // under it are as wide.
  function fit() {
    const ratio = window.devicePixelRatio || 1;
    const top = ui.screen.getBoundingClientRect().top + window.scrollY;
    const roomx = (ui.main.clientWidth - 8) * ratio;
    const roomy = (window.innerHeight - top - 64) * ratio;
    const f = Math.max(1, Math.floor(Math.min(roomx / width, roomy / height)));
    for (const e of [ui.screen, ui.yearchart, ui.poolchart])
      e.style.width = (width * f) / ratio + 'px';
    ui.screen.style.height = (height * f) / ratio + 'px';
  }

  // --- The module's calls (web/library.js) ---

  // The run goes on in a task of its own, so that the browser draws and
  // takes input in between; a message comes back sooner than a timeout.
  const channel = new MessageChannel();
  let resumenext = null;
  channel.port1.onmessage = () => {
    const r = resumenext;
    resumenext = null;
    if (r) resume(r);
  };

  // The same for a start's picture, whose module goes on by itself.
  const later = new MessageChannel();
  const laters = [];
  later.port1.onmessage = () => laters.shift()();

  function soon(fn) {
    laters.push(fn);
    later.port2.postMessage(0);
  }

  function isexit(e) {
    return e === 'unwind' || (e && e.name === 'ExitStatus');
  }

  function resume(r) {
    const wake = r.wake;
    r.wake = null;
    r.suspended = false;
    r.pausing = null;
    try {
      wake();
    } catch (e) {
      if (!isexit(e)) failed(r, e);
    }
  }

  function suspend(r, wakeUp) {
    r.wake = wakeUp;
    r.suspended = true;
  }

  function pagefor(r) {
    return {
      opened() {
        r.changed = true;
        // Stop was pressed while the run was starting.
        if (r.key) r.module._quibwebkey();
      },
      changed() {
        r.changed = true;
      },
      closed() {
        // Drawn at the next frame, by when the module's memory may be gone.
        picture = copied(paint(r.module));
      },
      ended() {
        ended(r);
      },
      yield(wakeUp) {
        suspend(r, wakeUp);
        resumenext = r;
        channel.port2.postMessage(0);
      },
      pause(ms, keyends, wakeUp) {
        suspend(r, wakeUp);
        r.pauses++;
        r.pausing = { keyends, timer: 0 };
        if (test.hold) return; // until quibweb.release()
        if (keyends && r.key) {
          resumenext = r;
          channel.port2.postMessage(0);
          return;
        }
        r.pausing.timer = setTimeout(() => resume(r), ms);
      },
    };
  }

  // --- A run from Start to its end ---

  // One run at a time on a pool, in all of the page's tabs, as the
  // programs lock a pool for their run: the browser's lock on its store
  // name, held until the run's files are stored. Resolves to its release,
  // or to null while another run holds it.
  function lockpool(pool) {
    if (!navigator.locks) return Promise.resolve(() => {});
    return new Promise((resolve) => {
      navigator.locks.request('quibweb pool ' + pool, { ifAvailable: true }, (lock) => {
        if (!lock) return resolve(null);
        return new Promise((release) => resolve(release));
      });
    });
  }

  // The pool's lock and the files of it that only this page holds (whose
  // lock it already has), or null while another tab holds it.
  async function claim(pool, name) {
    const held = unstored.get(pool);
    if (held) {
      unstored.delete(pool);
      return held;
    }
    const unlock = await lockpool(pool);
    return unlock && { name, unlock, files: new Map() };
  }

  // The held files with entries over them go to the store, and the lock
  // with them; what the store refuses stays held, with the lock.
  async function settle(held, pool, entries) {
    const files = new Map(held.files);
    for (const [file, data] of entries) files.set(file, data);
    try {
      await store([...files]);
    } catch (e) {
      unstored.set(pool, { name: held.name, unlock: held.unlock, files });
      throw e;
    }
    held.unlock();
  }

  function notstored(name, e) {
    return `${name}: Not stored in this browser (${storeerror(e)}); this page holds its gene ` +
      'pool and log until they are: download them to keep them';
  }

  // Another try for the held files, whenever the store may have room.
  async function flush() {
    for (const [pool, held] of [...unstored]) {
      try {
        await store([...held.files]);
      } catch (e) {
        continue;
      }
      if (unstored.get(pool) !== held) continue; // a run or an upload has them now
      unstored.delete(pool);
      held.unlock();
      say(`${held.name}: Stored in this browser now.`);
    }
  }

  async function start() {
    if (run || uploading) return;
    const args = words();
    ui.messages.textContent = '';
    const r = {
      args, name: null, pool: null, module: null, files: new Map(), held: null, alive: false,
      suspended: false, wake: null, changed: false, pausing: null, pauses: 0, key: false,
      keptoriginal: false, size: 0, chart: null,
    };
    run = r;
    // The start's picture gives way.
    startwanted++;
    clearTimeout(starttimer);
    setbusy(true);
    ui.status.textContent = 'Starting…';
    try {
      // Options that end the run before it opens a pool touch no file: the
      // run says itself what it makes of them.
      const asked = await poolof(args);
      if (asked.name !== null) {
        r.name = asked.name;
        r.size = asked.size;
        r.pool = storename(r.name);
        if (!r.pool) {
          say(unkept(r.name));
          finish(r, []);
          return;
        }
        r.held = await claim(r.pool, r.name);
        if (!r.held) {
          say(`${r.name}: In use by another run (in another tab)`);
          finish(r, []);
          return;
        }
        r.files = await storedfiles();
        for (const [file, data] of r.held.files) r.files.set(file, data);
      }
      r.module = await createQuib({
        page: pagefor(r),
        thisProgram: 'quibweb',
        print: say,
        printErr: say,
        onAbort: (what) => failed(r, 'The run broke off: ' + what),
      });
    } catch (e) {
      failed(r, e);
      return;
    }
    const fs = r.module.FS;
    fs.mkdir(folder);
    fs.chdir(folder);
    for (const [file, data] of r.files) fs.writeFile(file, data);
    if (r.pool) newchart(r);
    r.alive = true;
    test.runs++;
    ui.status.textContent =
      `Running${r.name ? ' on gene pool ' + r.name : ''}: any key or Stop ends it.`;
    try {
      r.module.callMain(args);
    } catch (e) {
      if (!isexit(e)) failed(r, e);
    }
  }

  // What the run changed goes back to the store.
  function changedfiles(r) {
    const fs = r.module.FS;
    const entries = [];
    for (const file of fs.readdir(folder)) {
      if (file === '.' || file === '..' || file.startsWith(scratch)) continue;
      const path = folder + '/' + file;
      if (!fs.isFile(fs.stat(path).mode)) continue;
      const data = fs.readFile(path);
      const before = r.files.get(file);
      if (!before || before.length !== data.length || before.some((b, i) => b !== data[i]))
        entries.push([file, data]);
    }
    return entries;
  }

  function ended(r) {
    r.alive = false;
    drawend(r);
    finish(r, changedfiles(r));
  }

  function failed(r, e) {
    r.alive = false;
    say('The page failed: ' + String(e && e.message ? e.message : e));
    finish(r, []);
  }

  function finish(r, entries) {
    if (run !== r) return;
    if (r.pausing && r.pausing.timer) clearTimeout(r.pausing.timer);
    const stored = r.held ? settle(r.held, r.pool, entries) : Promise.resolve();
    r.done = stored.catch((e) => say(notstored(r.name, e))).then(() => {
      if (run === r) run = null;
      setbusy(false);
      showstored();
    });
  }

  // The pool of the last completed year and the log that goes with it,
  // kept while the run goes on: the page is hidden or going away, or a
  // download asks for it. Resolves to what it kept, stored or, when the
  // store refused it, held in the page with the run's files.
  async function keep(r) {
    const kept = new Map();
    if (!r || !r.alive || !r.suspended || !r.pool) return kept;
    const fs = r.module.FS;
    // Not through ccall, which waits for the run's end while it waits.
    const logbytes = r.module._quibwebsnapshot();
    const at = '/kept';
    if (logbytes === -2) return kept;
    kept.set(r.pool, fs.readFile(at));
    fs.unlink(at);
    if (logbytes >= 0) {
      const log = fs.readFile(folder + '/' + r.pool + '.log');
      kept.set(r.pool + '.log', log.slice(0, logbytes));
    }
    // A pool file with more than this run reads is kept as the stop keeps
    // it, under the name the stop will give it.
    let original = r.module._quibwebsurplus() && !r.keptoriginal && r.files.has(r.pool);
    if (original) {
      const bak = ask(r.module, '_quibwebkeptname', r.pool, true);
      original = bak !== null && storename(bak);
      if (original) kept.set(original, r.files.get(r.pool));
    }
    try {
      await store([...kept]);
      if (original) r.keptoriginal = true;
    } catch (e) {
      for (const [file, data] of kept) r.held.files.set(file, data);
    }
    return kept;
  }

  function key() {
    const r = run;
    if (!r) return;
    // Before the module is there, the key waits for the run's window.
    r.key = true;
    if (!r.alive) return;
    r.module._quibwebkey();
    if (r.pausing && r.pausing.keyends && !test.hold) {
      clearTimeout(r.pausing.timer);
      resume(r);
    }
  }

  // Shift, Alt or the like alone are no key: switching windows must not
  // end the run.
  const modifiers = new Set(['Shift', 'Control', 'Alt', 'AltGraph', 'Meta', 'OS', 'CapsLock',
    'NumLock', 'ScrollLock', 'Fn', 'FnLock', 'Hyper', 'Super', 'Symbol', 'SymbolLock']);

  document.addEventListener('keydown', (e) => {
    if (!run || !run.alive || modifiers.has(e.key)) return;
    key();
  });

  // --- Files in and out ---

  function offer(data, name) {
    const url = URL.createObjectURL(new Blob([data], { type: 'application/octet-stream' }));
    const a = document.createElement('a');
    a.href = url;
    a.download = name;
    document.body.appendChild(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(url), 10000);
  }

  // The newest copy of a file: the run's, the page's, or the store's.
  async function download(suffix, what) {
    let name = run && run.name;
    if (!name) {
      const asked = await poolof(words());
      if (!asked.name) {
        say(asked.why);
        return;
      }
      name = asked.name;
    }
    const pool = storename(name);
    if (!pool) {
      say(unkept(name));
      return;
    }
    const file = pool + suffix;
    await flush();
    let data = run && run.pool === pool ? (await keep(run)).get(file) : null;
    const held = unstored.get(pool) || (run && run.pool === pool && run.held);
    if (!data && held) data = held.files.get(file);
    if (!data) data = await storedfile(file);
    if (!data) {
      say(`No ${what} ${file} in this browser yet.`);
      return;
    }
    offer(data, file);
  }

  // The file is looked at as a run looks at its pool before it starts;
  // what a run would refuse replaces nothing, and the pool it replaces is
  // kept beside it.
  async function upload(file) {
    if (run || uploading) return;
    uploading = true;
    try {
      const asked = await poolof(words());
      ui.messages.textContent = '';
      if (!asked.name) {
        say(asked.why);
        return;
      }
      const name = asked.name;
      const pool = storename(name);
      if (!pool) {
        say(unkept(name));
        return;
      }
      const held = await claim(pool, name);
      if (!held) {
        say(`${name}: In use by another run (in another tab)`);
        return;
      }
      try {
        await take(file, name, pool, held, asked.size);
      } finally {
        if (held.files.size) unstored.set(pool, held);
        else held.unlock();
      }
    } finally {
      uploading = false;
    }
    showstored();
    if (!run) laterstart();
  }

  // size: the members of the pool a run with the options typed reads.
  async function take(file, name, pool, held, size) {
    const data = new Uint8Array(await file.arrayBuffer());
    const checker = await createQuib({ page: {}, thisProgram: 'quibweb', print: say, printErr: say });
    checker.FS.mkdir(folder);
    checker.FS.chdir(folder);
    checker.FS.writeFile(pool, data);
    const why = checker.ccall('quibwebpoolcheck', 'string', ['string', 'number'], [pool, size]);
    if (why) {
      say(`${file.name}: ${why}`);
      return;
    }
    const files = await storedfiles();
    for (const [f, d] of held.files) files.set(f, d);
    const entries = new Map(held.files);
    entries.set(pool, data);
    const old = files.get(pool);
    let bak = null;
    if (old) {
      // The name the module gives finds the store's files where a run's
      // start would find them: only their names count.
      for (const f of files.keys()) if (f !== pool) checker.FS.writeFile(f, new Uint8Array(0));
      bak = storename(ask(checker, '_quibwebkeptname', pool, true) || '');
      if (!bak) return; // the module said why
      entries.set(bak, old);
    }
    try {
      await store([...entries]);
    } catch (e) {
      if (storeerror(e) === 'QuotaExceededError')
        say(`${file.name}: Too large for the room left in this browser's storage`);
      else say(`${file.name}: Not stored in this browser (${storeerror(e)})`);
      return;
    }
    held.files.clear();
    say(`${file.name} is now gene pool ${name}` + (old ? ` (the old one is kept as ${bak})` : '') +
      '; Start goes on from it.');
  }

  // --- Wiring ---

  ui.start.addEventListener('click', start);
  ui.stop.addEventListener('click', key);
  ui.download.addEventListener('click', () => download('', 'gene pool'));
  ui.downloadlog.addEventListener('click', () => download('.log', 'run log'));
  ui.upload.addEventListener('click', () => ui.uploadfile.click());
  ui.uploadfile.addEventListener('change', () => {
    const file = ui.uploadfile.files[0];
    ui.uploadfile.value = '';
    if (file) upload(file).catch((e) => say(String(e)));
  });
  ui.options.addEventListener('keydown', (e) => {
    if (e.key === 'Enter') start();
  });
  ui.options.addEventListener('input', linechanged);
  ui.speed.addEventListener('change', speedchosen);
  // Enter in the form starts the run, as in the line.
  ui.settings.addEventListener('submit', (e) => {
    e.preventDefault();
    start();
  });
  ui.member.addEventListener('input', drawpool);
  // Named as quibplot names the picture of a file.
  const svgname = (name) => name.split('/').pop() + '.svg';
  ui.yearsvg.addEventListener('click', () => {
    if (chart && chart.svg) offer(chart.svg, svgname(chart.name));
  });
  ui.poolsvg.addEventListener('click', () => {
    if (pool && pool.svg) offer(pool.svg, svgname(pool.name));
  });
  document.addEventListener('visibilitychange', () => {
    if (document.visibilityState !== 'hidden') return;
    keep(run);
    flush();
  });
  window.addEventListener('pagehide', () => keep(run));
  // Files only the page holds go with it: the browser asks first.
  window.addEventListener('beforeunload', (e) => {
    if (unstored.size || (run && run.held && run.held.files.size)) e.preventDefault();
  });
  window.addEventListener('resize', fit);

  // The options are remembered for the next visit.
  ui.options.value = localStorage.getItem('quibweb.options') || '';
  setbusy(false);
  fit();
  requestAnimationFrame(frame);

  // For the tests and the benchmark: the state of the run, and pauses held
  // until released. Ready once the form and the start's picture are there.
  const ready = opendatabase().then(async (db) => {
    database = db;
    helper = await askermodule();
    makeform(helper);
    const args = words();
    looked = { key: args.join('\n'), parse: parseof(helper, args), startsaid: '' };
    showform();
    await showstored();
    await showstart(++startwanted);
  });
  window.quibweb = {
    ready,
    test,
    start,
    key,
    // The pool an options line opens, its size, or why none.
    poolof: (options) => poolof(options.split(/\s+/).filter(Boolean)),
    state() {
      const r = run;
      return {
        running: !!r,
        alive: !!(r && r.alive),
        years: r && r.alive && r.suspended ? r.module._quibwebyears() : -1,
        pauses: r ? r.pauses : 0,
        holding: !!(r && r.pausing && test.hold),
        shown: !!(r && r.alive && !r.changed),
        paints: test.paints,
        runs: test.runs,
        // Start's pictures drawn, the years the chart shows, pool pictures drawn.
        starts: test.starts,
        chartyears: chart ? chart.years : 0,
        pools: test.pools,
      };
    },
    // The charts' SVG as the download buttons give it.
    charts() {
      return { years: chart && chart.svg, pool: pool && pool.svg };
    },
    // Pauses wait for release() while held.
    hold(on) {
      test.hold = on;
    },
    release() {
      if (run && run.pausing) resume(run);
    },
    async files(name) {
      const files = await storedfiles();
      const text = (k) => (files.has(k) ? new TextDecoder().decode(files.get(k)) : null);
      return { pool: text(name), log: text(name + '.log') };
    },
    // The whole store, as text by name.
    async stored() {
      const files = await storedfiles();
      return Object.fromEntries([...files].map(([k, v]) => [k, new TextDecoder().decode(v)]));
    },
    async finished() {
      while (run) await new Promise((r) => setTimeout(r, 20));
    },
  };
})();
