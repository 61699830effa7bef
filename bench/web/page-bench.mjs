// The web page converting a large file in headless Chromium: input megabytes
// per second, and how far the tab's memory rises above the idle page while
// it runs. Usage:
//   node bench/web/page-bench.mjs [MiB] [dir...]      a float stereo WAV (256 MiB by default)
//   node bench/web/page-bench.mjs -R [minutes] [dir...] the resampling mode on a 48 kHz 24-bit
//                                                       stereo WAV (10 minutes by default), beside
//                                                       the native converter's -R
// (build-wasm/web must be built). Each further directory holds another build
// of the page, measured in the same run after this one, so that the two
// compare under the same load.
import { openSync, writeSync, closeSync, readFileSync, mkdtempSync, rmSync, statSync } from 'node:fs';
import { execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import os, { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { root, serve, launch, hidePickers, downloaded } from '../../tests/web/browser.mjs';
import { wav, nativeCli } from '../../tests/web/fixtures.mjs';

const resampling = process.argv[2] === '-R';
const args = process.argv.slice(resampling ? 3 : 2);
const dir = mkdtempSync(join(tmpdir(), 'vorn-web-bench-'));
const input = join(dir, resampling ? 'large-48k-24bit-stereo.wav' : 'large-float-stereo.wav');
const what = resampling ? `${Number(args[0] ?? 10)} min 48 kHz 24-bit stereo, -R` : 'float stereo';

if (resampling) {
  // A chord in both channels, written a second at a time.
  const rate = 48000;
  const frames = Number(args[0] ?? 10) * 60 * rate;
  const fd = openSync(input, 'w');
  const header = Buffer.alloc(44);
  header.write('RIFF', 0);
  header.writeUInt32LE(36 + frames * 6, 4);
  header.write('WAVEfmt ', 8);
  header.writeUInt32LE(16, 16);
  header.writeUInt16LE(1, 20);
  header.writeUInt16LE(2, 22);
  header.writeUInt32LE(rate, 24);
  header.writeUInt32LE(rate * 6, 28);
  header.writeUInt16LE(6, 32);
  header.writeUInt16LE(24, 34);
  header.write('data', 36);
  header.writeUInt32LE(frames * 6, 40);
  writeSync(fd, header);
  const second = Buffer.alloc(rate * 6);
  for (let i = 0; i < rate; ++i) {
    second.writeIntLE(Math.round(Math.sin(2 * Math.PI * 440 * i / rate) * 0.4 * 8388607), i * 6, 3);
    second.writeIntLE(Math.round(Math.sin(2 * Math.PI * 660 * i / rate) * 0.4 * 8388607), i * 6 + 3, 3);
  }
  for (let left = frames; left > 0; left -= rate) writeSync(fd, second, 0, Math.min(left, rate) * 6);
  closeSync(fd);
} else {
  const dataBytes = Number(args[0] ?? 256) * 1024 * 1024 - 44;
  // A sine in both channels, written a MiB at a time.
  const fd = openSync(input, 'w');
  const header = wav({ channels: 2, samples: new Float32Array(0) });
  header.writeUInt32LE(36 + dataBytes, 4);
  header.writeUInt32LE(dataBytes, 40);
  writeSync(fd, header);
  const block = new Float32Array(256 * 1024);
  for (let i = 0; i < block.length; ++i) block[i] = Math.sin(Math.floor(i / 2) / 7) * 0.8;
  for (let left = dataBytes; left > 0; left -= block.byteLength) {
    writeSync(fd, new Uint8Array(block.buffer, 0, Math.min(left, block.byteLength)));
  }
  closeSync(fd);
}
const inputMB = statSync(input).size / 1e6;
const hash = (bytes) => createHash('sha256').update(bytes).digest('hex');
const nativeStarted = performance.now();
execFileSync(nativeCli, ['-q', ...(resampling ? ['-R'] : []), input, join(dir, 'native.wav')], { stdio: 'ignore' });
const nativeSeconds = (performance.now() - nativeStarted) / 1000;
console.log(`native converter${resampling ? ' -R' : ''}: ${nativeSeconds.toFixed(2)} s, ` +
            `${(inputMB / nativeSeconds).toFixed(0)} MB/s of input`);
const expected = hash(readFileSync(join(dir, 'native.wav')));

// A process that has ended (a spare renderer, say) counts nothing.
const kib = (pid, field) => {
  try {
    const line = readFileSync(`/proc/${pid}/status`, 'utf8').split('\n').find((l) => l.startsWith(field + ':'));
    return line ? Number(line.split(/\s+/)[1]) : 0;
  } catch {
    return 0;
  }
};

async function measure(webDir) {
  const site = await serve(webDir);
  const chromium = await launch();
  try {
    const page = await chromium.browser.newPage();
    const cdp = await chromium.browser.target().createCDPSession();
    const downloads = join(dir, 'downloads');
    await cdp.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads });
    await hidePickers(page);
    await page.goto(site.url);
    await page.waitForSelector('body[data-ready]');
    const { processInfo } = await cdp.send('SystemInfo.getProcessInfo');
    const renderers = processInfo.filter((p) => p.type === 'renderer').map((p) => p.id);
    const browserPid = processInfo.find((p) => p.type === 'browser').id;
    // CPU seconds of every browser process: on a shared machine the wall clock
    // also counts other programs' turns.
    const ticks = () => processInfo.reduce((sum, p) => {
      try {
        const fields = readFileSync(`/proc/${p.id}/stat`, 'utf8').split(') ')[1].split(' ');
        return sum + Number(fields[11]) + Number(fields[12]);
      } catch { return sum; }
    }, 0);
    const rendererRss = (field = 'VmRSS') => renderers.reduce((sum, pid) => sum + kib(pid, field), 0);
    // The renderer's own program pages (file-backed) against its heaps.
    const split = () => ({ file: rendererRss('RssFile'), anon: rendererRss('RssAnon') });
    await new Promise((resolve) => setTimeout(resolve, 500));
    const idle = rendererRss();
    const idleSplit = split();
    const idleBrowser = kib(browserPid, 'VmRSS');

    const idleNow = () => page.waitForFunction(() => !document.body.classList.contains('busy') && !document.querySelector('dialog[open]'), { polling: 10, timeout: 0 });
    const [chooser] = await Promise.all([page.waitForFileChooser(), page.click('#OpeninputWAVfile1')]);
    await chooser.accept([input]);
    // The stereo notice, or the refusal and the question.
    await page.waitForSelector('#notice[open]');
    await page.click('#noticeOk');
    if (resampling) {
      await page.waitForSelector('#question[open]');
      await page.click('#questionYes');
    }
    await idleNow();
    await page.click('#SelectoutputWAVfile1');
    await page.waitForSelector('#SaveDialog1[open]');
    await page.$eval('#saveName', (name) => { name.value = 'bench-out.wav'; });
    await page.click('#saveOk');
    await idleNow();

    let peak = idle, peakSplit = idleSplit, peakBrowser = idleBrowser;
    const sampler = setInterval(() => {
      const now = rendererRss();
      if (now > peak) [peak, peakSplit] = [now, split()];
      peakBrowser = Math.max(peakBrowser, kib(browserPid, 'VmRSS'));
    }, 20);
    const started = performance.now();
    const startTicks = ticks();
    await page.click('#Convert1');
    await idleNow();
    const seconds = (performance.now() - started) / 1000;
    const cpuSeconds = (ticks() - startTicks) / 100;  // USER_HZ
    clearInterval(sampler);

    const same = hash(await downloaded(downloads, 'bench-out.wav')) === expected;
    const rate = inputMB / seconds;
    const load = readFileSync('/proc/loadavg', 'utf8').split(' ')[0];
    console.log(`${webDir}:`);
    console.log(`input ${inputMB.toFixed(0)} MB ${what}: ${seconds.toFixed(2)} s, ${rate.toFixed(0)} MB/s of input ` +
                `(load average ${load} on ${os.cpus().length} cores)`);
    console.log(`browser CPU time: ${cpuSeconds.toFixed(2)} s, ${(inputMB / cpuSeconds).toFixed(0)} MB of input per CPU second`);
    console.log(`tab (renderer) RSS: idle ${(idle / 1024).toFixed(1)} MiB, peak ${(peak / 1024).toFixed(1)} MiB, ` +
                `+${((peak - idle) / 1024).toFixed(1)} MiB`);
    console.log(`  of which program pages +${((peakSplit.file - idleSplit.file) / 1024).toFixed(1)} MiB, ` +
                `heaps +${((peakSplit.anon - idleSplit.anon) / 1024).toFixed(1)} MiB`);
    console.log(`browser process RSS (holds the download's bytes): +${((peakBrowser - idleBrowser) / 1024).toFixed(1)} MiB`);
    console.log(`output equals the native converter's: ${same}`);
    if (!same) process.exitCode = 1;
  } finally {
    await chromium.close();
    site.server.close();
    rmSync(join(dir, 'downloads'), { recursive: true, force: true });
  }
}

try {
  for (const webDir of [join(root, 'build-wasm/web'), ...args.slice(1).map((d) => resolve(d))]) {
    await measure(webDir);
  }
} finally {
  rmSync(dir, { recursive: true, force: true });
}
