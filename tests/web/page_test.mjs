// The page in Debian's chromium, headless, against the host program on the
// same files: each file's identification text, its one-line errors, its
// exit status and its JSON byte for byte as `hdcprobe --identify` gives
// them; the report's screen (its text and the colour of every character)
// and HDCPROBE.TXT as `hdcprobe --fast /NOPAUSE` gives them with the same
// images; and no network request beyond the page's own two files.
//
//   node page_test.mjs HDCPROBE FORGE PAGE-FOLDER SOURCE-FOLDER [PICTURE.png]
//
// Skipped (77) without the page or the browser, unless HDCPROBE_REQUIRE_WEB
// is set. With PICTURE.png it also takes the picture of the page with a
// report on it.
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import { createRequire } from 'node:module';
import os from 'node:os';
import path from 'node:path';
import test from 'node:test';
import assert from 'node:assert/strict';
import { pathToFileURL } from 'node:url';
import zlib from 'node:zlib';

const [hdcprobe, forge, pageDir, sourceDir, picture] = process.argv.slice(2).map((a) => path.resolve(a));
const required = !!process.env.HDCPROBE_REQUIRE_WEB;

function skip(why) {
  if (required) {
    console.error(`page test: ${why}, and HDCPROBE_REQUIRE_WEB is set`);
    process.exit(1);
  }
  console.error(`page test skipped: ${why}`);
  process.exit(77);
}

const chromiumPath = (process.env.PATH || '').split(':').map((d) => path.join(d, 'chromium')).find((p) => {
  try { fs.accessSync(p, fs.constants.X_OK); return true; } catch { return false; }
});
if (!fs.existsSync(path.join(pageDir, 'hdcprobe.js'))) skip(`no page in ${pageDir} (scripts/web.sh builds it)`);
if (!chromiumPath) skip('no chromium on PATH');
const webRequire = createRequire(path.join(sourceDir, 'web', 'package.json'));
let chromium, fflate;
try {
  ({ chromium } = webRequire('playwright-core'));
  fflate = webRequire('fflate');
} catch {
  skip('no web/node_modules (scripts/web-deps.sh installs them)');
}

// The files: forged stand-ins, the real free ROMs the XT tests boot, a ZIP
// of two (one deflated, one stored), a ZIP with a damaged member, gzip
// files and tar archives, a text of an odd size, an empty file and one too
// large.
const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'hdcprobe-page-'));
const forged = spawnSync(forge, [dir]);
assert.equal(forged.status, 0, String(forged.stderr));
for (const rom of ['GLABIOS_0.2.6_8X.ROM', 'pcxtbios-3.1.bin', 'ide_xt-v2.0.0b3.bin'])
  fs.copyFileSync(path.join(sourceDir, 'xt', 'roms', rom), path.join(dir, rom));
const bytesOf = (name) => new Uint8Array(fs.readFileSync(path.join(dir, name)));
fs.writeFileSync(path.join(dir, 'set.zip'), fflate.zipSync({
  'roms/wdxt.bin': [bytesOf('wdxt.bin'), { level: 9 }],
  'xt-bios.bin': [bytesOf('xt-bios.bin'), { level: 0 }],
}, { mtime: new Date('2025-01-01T00:00:00Z') }));
const damaged = fflate.zipSync({ 'wd1002.bin': [bytesOf('wd1002.bin'), { level: 0 }] });
damaged[30 + 'wd1002.bin'.length + 100] ^= 0xff;
fs.writeFileSync(path.join(dir, 'damaged.zip'), damaged);
// gzip files with the name of what they hold and without, tar archives
// alone and inside one (a member's name over 100 characters among them),
// and gzip files damaged in their CRC-32 and cut short.
const when = new Date('2025-01-01T00:00:00Z');
fs.writeFileSync(path.join(dir, 'ide.gz'), fflate.gzipSync(bytesOf('ide_xt-v2.0.0b3.bin'), { filename: 'ide_xt.bin', mtime: when }));
fs.writeFileSync(path.join(dir, 'wdxt.bin.gz'), zlib.gzipSync(bytesOf('wdxt.bin')));
const inTar = fs.mkdtempSync(path.join(os.tmpdir(), 'hdcprobe-page-tar-'));
const long = 'a-folder-of-dumps-kept-since-the-nineties/' + 'x'.repeat(70) + '.bin';
fs.mkdirSync(path.join(inTar, path.dirname(long)), { recursive: true });
fs.copyFileSync(path.join(dir, 'at-bios.bin'), path.join(inTar, long));
fs.copyFileSync(path.join(dir, 'wd1002.bin'), path.join(inTar, 'wd1002.bin'));
const tarred = spawnSync('tar', ['--format=gnu', '--sort=name', '--mtime=2025-01-01', '-cf', path.join(dir, 'set.tar'),
                                 '-C', inTar, '.']);
assert.equal(tarred.status, 0, String(tarred.stderr));
fs.writeFileSync(path.join(dir, 'set.tgz'), zlib.gzipSync(fs.readFileSync(path.join(dir, 'set.tar'))));
fs.rmSync(inTar, { recursive: true });
const badCrc = zlib.gzipSync(bytesOf('wdxt.bin'));
badCrc[badCrc.length - 8] ^= 1;
fs.writeFileSync(path.join(dir, 'bad-crc.gz'), badCrc);
fs.writeFileSync(path.join(dir, 'cut.gz'), badCrc.subarray(0, badCrc.length >> 1));
// The two chips of the AT BIOS, and a chip that is not the other's size.
const at = bytesOf('at-bios.bin');
fs.writeFileSync(path.join(dir, 'at-even.bin'), at.filter((_, i) => i % 2 === 0));
fs.writeFileSync(path.join(dir, 'at-odd.bin'), at.filter((_, i) => i % 2 === 1));
const files = fs.readdirSync(dir).sort();
const pairs = [['at-even.bin', 'at-odd.bin'], ['at-even.bin', 'wdxt.bin']];

const clock = '2025-03-04 05:06:07';

// The host program in a folder of copies of the files, and of members
// unpacked as named: { member: file it was packed from }.
function host(args, unpacked = {}) {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'hdcprobe-page-run-'));
  for (const f of files) fs.copyFileSync(path.join(dir, f), path.join(work, f));
  for (const [member, f] of Object.entries(unpacked)) fs.copyFileSync(path.join(dir, f), path.join(work, member));
  const r = spawnSync(hdcprobe, args, { cwd: work, stdio: ['ignore', 'pipe', 'pipe'] });
  const report = path.join(work, 'HDCPROBE.TXT');
  const result = { status: r.status, out: r.stdout, err: r.stderr.toString(),
                   report: fs.existsSync(report) ? fs.readFileSync(report) : null };
  fs.rmSync(work, { recursive: true });
  return result;
}

// Every character that is not a blank, with its colour: from the host's
// coloured output (ANSI foreground codes back to the PC's colours), and
// from the page's screen (a class per colour).
const ansi = [30, 34, 32, 36, 31, 35, 33, 37, 90, 94, 92, 96, 91, 95, 93, 97];
function hostColours(text) {
  const out = [];
  let colour = 7;
  for (const line of text.split('\n')) {
    const row = [];
    for (let i = 0; i < line.length;) {
      const m = /^\x1b\[(\d+)m/.exec(line.slice(i));
      if (m) {
        colour = m[1] === '39' ? 7 : ansi.indexOf(Number(m[1]));
        i += m[0].length;
        continue;
      }
      const ch = String.fromCodePoint(line.codePointAt(i));
      if (ch !== ' ') row.push(ch + colour);
      i += ch.length;
    }
    out.push(row.join(' '));
  }
  while (out.length && out[out.length - 1] === '') out.pop();
  return out;
}

let browser;
const requests = [];

test('the page against the host program', async (t) => {
  browser = await chromium.launch({
    executablePath: chromiumPath,
    headless: true,
    // The browser's own sandbox, except as root, where it cannot start.
    chromiumSandbox: process.getuid() !== 0,
    args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
           '--disable-component-update', '--disable-sync'],
  });
  const context = await browser.newContext({ acceptDownloads: true, timezoneId: 'UTC', viewport: { width: 1000, height: 1400 } });
  await context.clock.setFixedTime(new Date(clock.replace(' ', 'T') + 'Z'));
  context.on('request', (r) => requests.push(r.url()));
  // Generous waits: the test runs beside the others on a loaded machine.
  context.setDefaultTimeout(120000);
  const page = await context.newPage();
  const problems = [];
  page.on('pageerror', (e) => problems.push(String(e)));
  page.on('console', (m) => { if (m.type() === 'error') problems.push(m.text()); });
  const url = pathToFileURL(path.join(pageDir, 'index.html')).href;
  await page.goto(url);
  await page.waitForSelector('body[data-ready="yes"]');

  await page.setInputFiles('#pick', files.map((f) => path.join(dir, f)));
  await page.waitForSelector(`body[data-identified="${files.length}"]`);

  await t.test('each file: the text, the errors, the status and the JSON of --identify', async () => {
    const cards = await page.$$eval('.file', (cs) => cs.map((c) => ({
      name: c.dataset.name, status: Number(c.dataset.status), text: c.querySelector('.text').textContent,
      err: c.querySelector('.errors').textContent, json: c.querySelector('.json').textContent })));
    assert.deepEqual(cards.map((c) => c.name), files);
    for (const c of cards) {
      const text = host(['--identify', c.name]);
      assert.ok(Buffer.from(c.text).equals(text.out), `${c.name}: the text differs\npage:\n${c.text}\nhost:\n${text.out}`);
      assert.equal(c.err, text.err, `${c.name}: the errors differ`);
      assert.equal(c.status, text.status, `${c.name}: the exit status differs`);
      const json = host(['--identify', '--format', 'json', c.name]);
      assert.ok(Buffer.from(c.json).equals(json.out), `${c.name}: the JSON differs\npage:\n${c.json}\nhost:\n${json.out}`);
    }
    // What a person sees: the JSON a click away.
    const first = page.locator('.file').first();
    assert.equal(await first.locator('.json').isVisible(), false);
    await first.locator('.showJson').click();
    assert.equal(await first.locator('.json').isVisible(), true);
  });

  // Dropped as a person drops a file on the page.
  await t.test('a file dropped on the page', async () => {
    const before = await page.locator('.file').count();
    const bytes = Array.from(bytesOf('wd1002.bin'));
    await page.evaluate((b) => {
      const dt = new DataTransfer();
      dt.items.add(new File([Uint8Array.from(b)], 'dropped.bin'));
      const drop = document.getElementById('drop');
      drop.dispatchEvent(new DragEvent('dragover', { dataTransfer: dt, bubbles: true, cancelable: true }));
      drop.dispatchEvent(new DragEvent('drop', { dataTransfer: dt, bubbles: true, cancelable: true }));
    }, bytes);
    const card = page.locator('.file[data-name="dropped.bin"]');
    await card.waitFor();
    assert.equal(await page.locator('.file').count(), before + 1);
    const work = fs.mkdtempSync(path.join(os.tmpdir(), 'hdcprobe-page-drop-'));
    fs.copyFileSync(path.join(dir, 'wd1002.bin'), path.join(work, 'dropped.bin'));
    const r = spawnSync(hdcprobe, ['--identify', 'dropped.bin'], { cwd: work });
    fs.rmSync(work, { recursive: true });
    assert.ok(Buffer.from(await card.locator('.text').textContent()).equals(r.stdout));
  });

  // A form that needs libarchive: the page says in one line that it cannot
  // open it, with the program's exit status for a file that cannot be read.
  await t.test('a 7z archive: one line of its own', async () => {
    const seven = path.join(os.tmpdir(), `hdcprobe-page-${process.pid}.7z`);
    fs.writeFileSync(seven, Buffer.concat([Buffer.from('377abcaf271c0004', 'hex'), Buffer.alloc(200, 0x41)]));
    await page.setInputFiles('#pick', [seven]);
    await page.waitForSelector(`body[data-identified="${files.length + 2}"]`);
    const name = path.basename(seven);
    const card = page.locator(`.file[data-name="${name}"]`);
    assert.equal(await card.locator('.errors').textContent(), `hdcprobe: ${name}: a 7z archive: the page cannot open 7z `
                 + 'files; unpack it first, or give it to hdcprobe --identify\n');
    assert.equal(await card.locator('.text').textContent(), '');
    const r = spawnSync(hdcprobe, ['--identify', seven]);
    assert.equal(Number(await card.getAttribute('data-status')), r.status);
    fs.rmSync(seven);
  });

  await t.test('two chips as a pair: as --identify EVEN+ODD', async () => {
    await page.click('#pair summary');
    for (const [even, odd] of pairs) {
      const name = even + '+' + odd;
      await page.selectOption('#even', { label: even });
      await page.selectOption('#odd', { label: odd });
      await page.click('#pairUp');
      const card = page.locator(`.file[data-name="${name}"]`);
      await card.waitFor();
      const shown = await card.evaluate((c) => ({ status: Number(c.dataset.status),
        text: c.querySelector('.text').textContent, err: c.querySelector('.errors').textContent,
        json: c.querySelector('.json').textContent }));
      const text = host(['--identify', name]), json = host(['--identify', '--format', 'json', name]);
      assert.ok(Buffer.from(shown.text).equals(text.out), `${name}: the text differs\npage:\n${shown.text}\nhost:\n${text.out}`);
      assert.equal(shown.err, text.err, `${name}: the errors differ`);
      assert.equal(shown.status, text.status, `${name}: the exit status differs`);
      assert.ok(Buffer.from(shown.json).equals(json.out), `${name}: the JSON differs`);
    }
  });

  await t.test('two chips side by side in a picked folder: as the program walks that folder', async () => {
    const top = fs.mkdtempSync(path.join(os.tmpdir(), 'hdcprobe-page-folder-'));
    const chips = path.join(top, 'chips');
    fs.mkdirSync(chips);
    for (const f of ['at-even.bin', 'at-odd.bin', 'odd.txt']) fs.copyFileSync(path.join(dir, f), path.join(chips, f));
    await page.setInputFiles('#pickFolder', chips);
    const name = 'chips/at-even.bin+chips/at-odd.bin';
    const card = page.locator(`.file[data-name="${name}"]`);
    await card.waitFor();
    await page.locator('.file[data-name="chips/odd.txt"]').waitFor();
    assert.equal(await page.locator('.file[data-name="chips/at-odd.bin"]').count(), 0, 'the second chip has a card of its own');
    const shown = await card.evaluate((c) => ({ status: Number(c.dataset.status),
      text: c.querySelector('.text').textContent, json: c.querySelector('.json').textContent }));
    // The host on a folder of the two chips alone gives just the pair's block.
    fs.rmSync(path.join(chips, 'odd.txt'));
    const text = spawnSync(hdcprobe, ['--identify', 'chips'], { cwd: top });
    const json = spawnSync(hdcprobe, ['--identify', '--format', 'json', 'chips'], { cwd: top });
    fs.rmSync(top, { recursive: true });
    assert.ok(Buffer.from(shown.text).equals(text.stdout), `${name}: the text differs\npage:\n${shown.text}\nhost:\n${text.stdout}`);
    assert.equal(shown.status, text.status);
    assert.ok(Buffer.from(shown.json).equals(json.stdout), `${name}: the JSON differs`);
    assert.match(shown.text, /joined as even and odd chips/);
  });

  const cases = [
    { bios: 'xt-bios.bin', rom: 'wdxt.bin' },
    { bios: 'pcxtbios-3.1.bin', rom: 'ide_xt-v2.0.0b3.bin' },
    { bios: 'GLABIOS_0.2.6_8X.ROM', rom: null },
    { bios: null, rom: 'unknown.bin' },
    { bios: 'set.zip:xt-bios.bin', rom: 'set.zip:roms/wdxt.bin' },
    { bios: 'GLABIOS_0.2.6_8X.ROM', rom: 'ide.gz:ide_xt.bin', unpacked: { 'ide_xt.bin': 'ide_xt-v2.0.0b3.bin' } },
    { bios: null, rom: 'set.tgz:./wd1002.bin' },
    { bios: 'at-even.bin+at-odd.bin', rom: 'wdxt.bin', unpacked: { 'at-even.bin+at-odd.bin': 'at-bios.bin' } },
  ];
  for (const c of cases) {
    await t.test(`the report with ${c.bios || 'the built-in BIOS'} and ${c.rom || 'the built-in ROM'}`, async () => {
      await page.selectOption('#bios', c.bios ? { label: c.bios } : { value: '' });
      await page.selectOption('#rom', c.rom ? { label: c.rom } : { value: '' });
      const base = (s) => s.split(':').pop().split('/').pop();
      const args = ['--fast'];
      if (c.bios) args.push('--bios', base(c.bios));
      if (c.rom) args.push('--option-rom', base(c.rom));
      args.push('/FILE', '/NOPAUSE');
      await page.waitForFunction((a) => document.body.dataset.reportArgs === a, args.join(' '));
      const shown = await page.evaluate(() => ({
        screen: document.getElementById('screenText').innerText,
        colours: Array.from(document.getElementById('screenText').childNodes).map((n) =>
          n.nodeType === 1 ? [n.className, n.textContent] : [null, n.textContent]),
        note: document.getElementById('note').textContent,
        errors: document.getElementById('reportErrors').textContent,
        status: Number(document.getElementById('screen').dataset.status),
      }));
      // Members by their names: the host reads them unpacked.
      const hostArgs = ['--clock', clock, ...args];
      const plain = host(hostArgs, c.unpacked);
      // Blanks at the ends of lines and below the last one are not seen.
      const lines = (s) => s.replace(/[ \n]+$/, '').split('\n').map((l) => l.replace(/ +$/, ''));
      assert.deepEqual(lines(shown.screen), lines(plain.out.toString()), 'the screen differs');
      assert.equal(shown.status, plain.status);
      const noteLines = plain.err.split('\n').filter((l) => l.startsWith('hdcprobe: note: '));
      assert.equal(shown.note, noteLines.join('\n'));
      assert.ok(shown.note.includes('parts 4 and 5 follow the profile of the built-in machine'));
      assert.equal(shown.errors, plain.err.split('\n').filter((l) => l && !l.startsWith('hdcprobe: note: ')).join('\n'));
      // Colours: each character's, as the host's coloured output gives it.
      const pageRows = [[]];
      for (const [cls, text] of shown.colours) {
        const colour = cls === null ? 7 : Number(/f(\d+)/.exec(cls)[1]);
        for (const ch of text) {
          if (ch === '\n') pageRows.push([]);
          else if (ch !== ' ') pageRows[pageRows.length - 1].push(ch + colour);
        }
      }
      const pageColours = pageRows.map((r) => r.join(' '));
      while (pageColours.length && pageColours[pageColours.length - 1] === '') pageColours.pop();
      assert.deepEqual(pageColours, hostColours(host(['--color', 'always', ...hostArgs], c.unpacked).out.toString()), 'the colours differ');
      // HDCPROBE.TXT as the host writes it.
      const [download] = await Promise.all([page.waitForEvent('download'), page.click('#download')]);
      assert.equal(download.suggestedFilename(), 'HDCPROBE.TXT');
      const got = fs.readFileSync(await download.path());
      assert.ok(got.equals(plain.report), 'HDCPROBE.TXT differs');
    });
  }

  await t.test('no request beyond the page and its script, and no error', () => {
    const own = new Set([url, pathToFileURL(path.join(pageDir, 'hdcprobe.js')).href]);
    assert.deepEqual(requests.filter((u) => !own.has(u) && !u.startsWith('blob:')), []);
    assert.deepEqual(problems, []);
  });

  // The front page's picture: a fresh page given a BIOS and a controller
  // ROM, as a person would give them.
  if (picture) {
    const fresh = await context.newPage();
    await fresh.goto(url);
    await fresh.waitForSelector('body[data-ready="yes"]');
    await fresh.setInputFiles('#pick', ['xt-bios.bin', 'wdxt.bin'].map((f) => path.join(dir, f)));
    await fresh.waitForFunction(() => document.body.dataset.reportArgs === '--fast --bios xt-bios.bin --option-rom wdxt.bin /FILE /NOPAUSE');
    await fresh.screenshot({ path: picture, fullPage: true });
  }
});

test.after(async () => {
  if (browser) await browser.close();
  fs.rmSync(dir, { recursive: true, force: true });
});
