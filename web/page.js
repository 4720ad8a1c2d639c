// The page: files dropped or picked are handed to the program (the host's
// hdcprobe built to WebAssembly, createHdcprobe) by their names, each in a
// fresh run of its own, as `hdcprobe --identify NAME` and
// `hdcprobe --identify --format json NAME`; the report is
// `hdcprobe --fast [--bios B] [--option-rom R] /FILE /NOPAUSE`. What the program
// writes is shown as it wrote it; the report's screen is drawn from the
// simulated PC's own cells.
'use strict';

(function () {
  const $ = (id) => document.getElementById(id);
  const utf8 = new TextDecoder('utf-8');

  // One run of the program in a process of its own: the files put in its
  // working folder by name, its standard output and error as bytes, its
  // exit status, and the files it left.
  async function run(args, files) {
    const out = [], err = [];
    const program = await createHdcprobe({
      stdin: () => null,
      stdout: (b) => { if (b !== null) out.push(b & 0xff); },
      stderr: (b) => { if (b !== null) err.push(b & 0xff); },
      print: () => {},
      printErr: () => {},
      noExitRuntime: true,
    });
    const FS = program.FS;
    FS.mkdir('/files');
    FS.chdir('/files');
    for (const [name, bytes] of files) {
      const parts = name.split('/');
      let dir = '';
      for (const part of parts.slice(0, -1)) {
        dir += (dir ? '/' : '') + part;
        if (!FS.analyzePath(dir).exists) FS.mkdir(dir);
      }
      FS.writeFile(name, bytes);
    }
    const status = program.callMain(args);
    const read = (path) => (FS.analyzePath(path).exists ? FS.readFile(path) : null);
    // The archive members it read, by name.
    const members = {};
    const names = read('/members/names');
    if (names) {
      utf8.decode(names).split('\0').slice(0, -1).forEach((name, i) => { members[name] = read('/members/' + i); });
    }
    return {
      members,
      status,
      out: Uint8Array.from(out),
      err: utf8.decode(Uint8Array.from(err)),
      report: read('/files/HDCPROBE.TXT'),
      screenText: read('/screen.txt'),
      screenAttr: read('/screen.attr'),
    };
  }

  // The items the page knows: each dropped file by its name (a folder's
  // files by their path inside it), with its bytes.
  const items = [];
  // ROM images that the report can be given: a file, or a ZIP member.
  const images = [];

  function el(tag, attrs, ...children) {
    const e = document.createElement(tag);
    Object.assign(e, attrs || {});
    for (const c of children) e.append(c);
    return e;
  }

  // A file's identification: the text, the one-line errors, and the JSON
  // behind a button.
  // name is a file's, or EVEN+ODD for two chips, whose files are given;
  // bytes are what the program reads (of a pair, both interleaved).
  // arg is what the program is given: the name, or a folder whose walk
  // gives just that name's block.
  async function identify(name, files, bytes, pair = false, arg = name) {
    const text = await run(['--identify', '--', arg], files);
    const json = await run(['--identify', '--format', 'json', '--', arg], files);
    const card = el('div', { className: 'file' });
    card.dataset.name = name;
    card.dataset.status = String(text.status);
    card.append(el('h3', {}, name));
    const textPre = el('pre', { className: 'text' }, utf8.decode(text.out));
    const errPre = el('pre', { className: 'errors' }, text.err);
    const jsonPre = el('pre', { className: 'json', hidden: true }, utf8.decode(json.out));
    const toggle = el('button', { type: 'button', className: 'showJson' }, 'JSON');
    toggle.addEventListener('click', () => { jsonPre.hidden = !jsonPre.hidden; });
    card.append(textPre, errPre, toggle, jsonPre);
    $('nofiles').hidden = true;
    $('files').append(card);
    offerImages(name, bytes, json.out, json.members, pair);
  }

  // Every whole file or member that is a BIOS or an option ROM can be put
  // in the report's slots; the newest of each kind is chosen.
  function offerImages(name, bytes, jsonBytes, members, pair) {
    let results = [];
    try { results = JSON.parse(utf8.decode(jsonBytes)); } catch (e) { return; }
    for (const r of results) {
      if (r.offset !== null || (r.kind !== 'motherboard BIOS' && r.kind !== 'option ROM')) continue;
      const image = r.member === null ? bytes : members[r.member];
      const label = r.member === null ? name : name + ':' + r.member;
      if (!image) continue;
      const slot = r.kind === 'motherboard BIOS' ? $('bios') : $('rom');
      // Given to the report under its own name; a pair's, with no folders.
      const base = pair ? name.replace(/\//g, '_') : (r.member !== null ? r.member : name).split('/').pop();
      images.push({ label, base, bytes: image });
      const option = el('option', { value: String(images.length - 1) }, label);
      slot.append(option);
      slot.value = option.value;
    }
  }

  const colors = (a) => 'f' + (a & 15) + ((a >> 4) & 7 ? ' b' + ((a >> 4) & 7) : '');

  // The screen: each line's cells in runs of one colour.
  function drawScreen(textBytes, attr) {
    const pre = $('screenText');
    pre.textContent = '';
    const lines = utf8.decode(textBytes).split('\n');
    lines.pop();
    lines.forEach((line, row) => {
      const chars = Array.from(line);
      let from = 0;
      for (let col = 1; col <= chars.length; ++col) {
        const a = attr[row * 80 + from];
        if (col < chars.length && attr[row * 80 + col] === a) continue;
        pre.append(el('span', { className: colors(a) }, chars.slice(from, col).join('')));
        from = col;
      }
      pre.append('\n');
    });
    $('screen').hidden = false;
    pre.scrollTop = pre.scrollHeight;
  }

  let reportUrl = null;
  let reportRuns = 0;  // the latest run shows; one begun before it does not

  async function report() {
    const bios = $('bios').value === '' ? null : images[Number($('bios').value)];
    const rom = $('rom').value === '' ? null : images[Number($('rom').value)];
    if (!bios && !rom) return;
    const run1 = ++reportRuns;
    $('status').textContent = 'running the report ...';
    // Both by their own names, in folders of their own if those are one.
    const same = bios && rom && bios.base === rom.base;
    const files = [];
    const args = ['--fast'];
    if (bios) {
      const n = same ? 'bios/' + bios.base : bios.base;
      files.push([n, bios.bytes]);
      args.push('--bios', n);
    }
    if (rom) {
      const n = same ? 'rom/' + rom.base : rom.base;
      files.push([n, rom.bytes]);
      args.push('--option-rom', n);
    }
    // The report file too, as /FILE writes it.
    args.push('/FILE', '/NOPAUSE');
    const r = await run(args, files);
    if (run1 !== reportRuns) return;
    // The host's note that parts 4 and 5 come from the built-in machine's
    // profile, and any warning, as it gives them.
    const lines = r.err.split('\n').filter((l) => l !== '');
    $('note').textContent = lines.filter((l) => l.startsWith('hdcprobe: note: ')).join('\n');
    $('reportErrors').textContent = lines.filter((l) => !l.startsWith('hdcprobe: note: ')).join('\n');
    $('screen').dataset.status = String(r.status);
    if (r.screenText) drawScreen(r.screenText, r.screenAttr);
    else $('screen').hidden = true;
    if (reportUrl) URL.revokeObjectURL(reportUrl);
    reportUrl = null;
    const link = $('download');
    link.hidden = !r.report;
    if (r.report) {
      reportUrl = URL.createObjectURL(new Blob([r.report], { type: 'text/plain' }));
      link.href = reportUrl;
    }
    $('status').textContent = 'report done (exit status ' + r.status + ')';
    document.body.dataset.reportArgs = args.join(' ');
  }

  // A file's bytes as the program reads them: an archive whole, anything
  // else up to one byte over the largest image it looks at, which is all
  // it reads of a file to tell that it is too large. Of a large file, the
  // magic numbers of the archives the page opens tell which it is.
  const largestImage = 0x100000;
  const wholeUpTo = 64 << 20;
  const largestArchive = 512 << 20;
  async function contents(file) {
    if (file.size <= wholeUpTo) return new Uint8Array(await file.arrayBuffer());
    const h = new Uint8Array(await file.slice(0, 512).arrayBuffer());
    const zip = h[0] === 0x50 && h[1] === 0x4b && (h[2] === 3 || h[2] === 5 || h[2] === 7);
    const gzip = h[0] === 0x1f && h[1] === 0x8b;
    const tar = String.fromCharCode(...h.subarray(257, 262)) === 'ustar';
    const archive = zip || gzip || tar;
    return new Uint8Array(await file.slice(0, archive ? largestArchive : largestImage + 1).arrayBuffer());
  }

  // The chips that the program's walk of a folder pairs (two files of one
  // size side by side, neither named alone): each folder's own files
  // walked once, by the path of each pair's first file.
  async function pairsIn(taken) {
    const folders = new Map();
    for (const f of taken) {
      const cut = f.name.lastIndexOf('/');
      if (cut < 0) continue;
      const folder = f.name.slice(0, cut);
      if (!folders.has(folder)) folders.set(folder, []);
      folders.get(folder).push(f);
    }
    const pairs = new Map();
    for (const [folder, list] of folders) {
      if (list.length < 2) continue;
      const r = await run(['--identify', '--format', 'json', '--', folder], list.map((f) => [f.name, f.bytes]));
      let results = [];
      try { results = JSON.parse(utf8.decode(r.out)); } catch (e) { continue; }
      for (const x of results) {
        if (!x.paired_as) continue;
        const [first, second] = x.parts.map((n) => list.find((f) => f.name === n));
        if (first && second) pairs.set(first.name, { folder, first, second, interleaved: x.paired_as === 'even and odd chips' });
      }
    }
    return pairs;
  }

  // The image a pair is: even and odd bytes, or low and high halves.
  function joined(pair) {
    const a = pair.first.bytes, b = pair.second.bytes;
    const both = new Uint8Array(a.length * 2);
    if (pair.interleaved) {
      for (let i = 0; i < a.length; ++i) {
        both[2 * i] = a[i];
        both[2 * i + 1] = b[i];
      }
    } else {
      both.set(a);
      both.set(b, a.length);
    }
    return both;
  }

  // Files in the order given (a folder's in name order, as the program
  // walks one), one at a time.
  let queue = Promise.resolve();
  function take(list) {
    const sorted = list.slice().sort((a, b) => (a.name < b.name ? -1 : a.name > b.name ? 1 : 0));
    queue = queue.then(async () => {
      $('status').textContent = 'identifying ...';
      const taken = [];
      for (const f of sorted) taken.push({ name: f.name, bytes: await contents(f.file) });
      const pairs = await pairsIn(taken);
      const seconds = new Set(Array.from(pairs.values(), (p) => p.second.name));
      for (const { name, bytes } of taken) {
        items.push({ name, bytes });
        for (const id of ['even', 'odd']) $(id).append(el('option', { value: String(items.length - 1) }, name));
        $('pairUp').disabled = items.length === 0;
        const pair = pairs.get(name);
        if (pair) {
          // Shown as the walk of a folder holding just the two shows it.
          const files = [[pair.first.name, pair.first.bytes], [pair.second.name, pair.second.bytes]];
          await identify(pair.first.name + '+' + pair.second.name, files, joined(pair), true, pair.folder);
        } else if (!seconds.has(name)) {
          await identify(name, [[name, bytes]], bytes);
        }
      }
      document.body.dataset.identified = String(items.length);
      $('status').textContent = '';
      await report();
    });
    return queue;
  }

  // Two chips as one image: even bytes from the one, odd from the other.
  function pairUp() {
    const even = items[Number($('even').value)], odd = items[Number($('odd').value)];
    queue = queue.then(async () => {
      const both = new Uint8Array(even.bytes.length === odd.bytes.length ? even.bytes.length * 2 : 0);
      for (let i = 0; i < both.length / 2; ++i) {
        both[2 * i] = even.bytes[i];
        both[2 * i + 1] = odd.bytes[i];
      }
      const files = even.name === odd.name ? [[even.name, even.bytes]] : [[even.name, even.bytes], [odd.name, odd.bytes]];
      await identify(even.name + '+' + odd.name, files, both, true);
      document.body.dataset.pairs = String(Number(document.body.dataset.pairs || 0) + 1);
      await report();
    });
  }

  function fromInput(input) {
    const list = Array.from(input.files).map((file) => ({ name: file.webkitRelativePath || file.name, file }));
    input.value = '';
    return take(list);
  }

  // A dropped folder: its files by their paths inside it.
  async function walk(entry, path, list) {
    if (entry.isFile) {
      const file = await new Promise((ok, fail) => entry.file(ok, fail));
      list.push({ name: path + entry.name, file });
    } else if (entry.isDirectory) {
      const reader = entry.createReader();
      for (;;) {
        const batch = await new Promise((ok, fail) => reader.readEntries(ok, fail));
        if (batch.length === 0) break;
        for (const e of batch) await walk(e, path + entry.name + '/', list);
      }
    }
  }

  function start() {
    const drop = $('drop');
    drop.addEventListener('dragover', (e) => { e.preventDefault(); drop.classList.add('over'); });
    drop.addEventListener('dragleave', () => drop.classList.remove('over'));
    drop.addEventListener('drop', async (e) => {
      e.preventDefault();
      drop.classList.remove('over');
      const list = [];
      const entries = Array.from(e.dataTransfer.items || []).map((i) => i.webkitGetAsEntry && i.webkitGetAsEntry());
      if (entries.length && entries.every((x) => x)) {
        for (const entry of entries) await walk(entry, '', list);
      } else {
        for (const file of e.dataTransfer.files) list.push({ name: file.name, file });
      }
      take(list);
    });
    $('pick').addEventListener('change', () => fromInput($('pick')));
    $('pickFolder').addEventListener('change', () => fromInput($('pickFolder')));
    $('pairUp').addEventListener('click', pairUp);
    $('bios').addEventListener('change', report);
    $('rom').addEventListener('change', report);
    run(['--version'], []).then((r) => {
      $('version').textContent = utf8.decode(r.out).trim();
      document.body.dataset.ready = 'yes';
    }, (e) => {
      $('status').textContent = 'This browser cannot run the program (' + e + '): it needs WebAssembly.';
    });
  }

  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', start);
  else start();
})();
