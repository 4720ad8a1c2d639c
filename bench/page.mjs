// The page's figures beside the native program's, on the same files: the
// page's size, the time from loading it to its program being ready, to the
// first identification and to a whole report, each the median of a few
// runs in Debian's chromium, headless.
//
//   node page.mjs HDCPROBE PAGE-FOLDER SOURCE-FOLDER BIOS ROM
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import { createRequire } from 'node:module';
import os from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import zlib from 'node:zlib';

const [hdcprobe, pageDir, sourceDir, bios, rom] = process.argv.slice(2).map((a) => path.resolve(a));
const { chromium } = createRequire(path.join(sourceDir, 'web', 'package.json'))('playwright-core');
const chromiumPath = (process.env.PATH || '').split(':').map((d) => path.join(d, 'chromium')).find((p) => fs.existsSync(p));
const runs = 5;

const figure = (what, value) => console.log(`  ${what.padEnd(62)} ${value}`);
const median = (xs) => xs.slice().sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const ms = (x) => `${x.toFixed(0)} ms`;

const script = fs.readFileSync(path.join(pageDir, 'hdcprobe.js'));
const html = fs.readFileSync(path.join(pageDir, 'index.html'));
figure('the page: index.html and hdcprobe.js', `${html.length + script.length} bytes`);
figure('  gzip-compressed, as a web server would send them',
       `${zlib.gzipSync(html, { level: 9 }).length + zlib.gzipSync(script, { level: 9 }).length} bytes`);

const browser = await chromium.launch({
  executablePath: chromiumPath, headless: true, chromiumSandbox: process.getuid() !== 0,
  args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
         '--disable-component-update', '--disable-sync'],
});
const ready = [], first = [], report = [];
const reportArgs = `--fast --bios ${path.basename(bios)} --option-rom ${path.basename(rom)} /FILE /NOPAUSE`;
for (let i = 0; i < runs; ++i) {
  const context = await browser.newContext();
  const page = await context.newPage();
  const t0 = Date.now();
  await page.goto(pathToFileURL(path.join(pageDir, 'index.html')).href);
  await page.waitForSelector('body[data-ready="yes"]');
  ready.push(Date.now() - t0);
  await page.setInputFiles('#pick', [rom]);
  await page.waitForSelector('body[data-identified="1"]');
  first.push(Date.now() - t0);
  await page.setInputFiles('#pick', [bios]);
  await page.waitForFunction((a) => document.body.dataset.reportArgs === a, reportArgs);
  report.push(Date.now() - t0);
  await context.close();
}
await browser.close();

function native(args) {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'hdcprobe-bench-'));
  const times = [];
  for (let i = 0; i < runs; ++i) {
    const t0 = process.hrtime.bigint();
    const r = spawnSync(hdcprobe, args, { cwd: work, stdio: ['ignore', 'ignore', 'ignore'] });
    times.push(Number(process.hrtime.bigint() - t0) / 1e6);
    if (r.status !== 0) throw new Error(`${hdcprobe} ${args.join(' ')}: status ${r.status}`);
  }
  fs.rmSync(work, { recursive: true });
  return median(times);
}

const name = (p) => path.basename(p);
figure('the page: loading it until its program is ready', ms(median(ready)));
figure(`  and then the first result (${name(rom)} identified)`, ms(median(first)));
figure(`  and then a whole report (with ${name(bios)} too)`, ms(median(report)));
figure(`the native program: --identify ${name(rom)}`, ms(native(['--identify', rom])));
figure('  a whole report, --fast /FILE /NOPAUSE with both', ms(native(['--fast', '--bios', bios, '--option-rom', rom,
                                                                       '/FILE', '/NOPAUSE'])));
