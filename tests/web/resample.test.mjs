// The page's resampling mode, in headless Chromium: the window's question
// after a refusal, and recordings chosen or dropped, against the bytes of the
// native converter's -R.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { serve, launch, hidePickers, downloaded, root } from './browser.mjs';
import { writeRecordings, nativeResampled, writeAac, writeRaw } from './fixtures.mjs';

const { unzipSync } = createRequire(join(root, 'web/package.json'))('fflate');

const dir = mkdtempSync(join(tmpdir(), 'vorn-web-resample-'));
const downloads = join(dir, 'downloads');
mkdirSync(downloads);
const recordings = writeRecordings(dir);
// The engine's question, worded from what it found, with the program's name as its caption.
const questionCaption = 'VORN WAV file converter';
// Each question ends with what its second answer, "Yes, finished", adds.
const finishedAnswer =
  '\n\n"Yes, finished" also cuts the pauses at both ends, takes out hum and makes it as loud as other prompts.';
const questions = {
  wav: 'This WAV recording is 44100 Hz, 24-bit, stereo; a prompt is 16000 Hz. Make a 16 kHz, 8-bit prompt of it?',
  flac: 'This is a FLAC recording, 44100 Hz, 24-bit, stereo. Make a 16 kHz, 8-bit prompt of it?',
  mp3: 'This is an MP3 recording, 48000 Hz, stereo. Make a 16 kHz, 8-bit prompt of it?',
  aac: 'This is an AAC recording, 44100 Hz, stereo. Make a 16 kHz, 8-bit prompt of it?',
  raw: 'This WAV recording is 48000 Hz, 16-bit, mono; a prompt is 16000 Hz. Make a 16 kHz, 8-bit prompt of it?',
};
for (const kind of Object.keys(questions)) questions[kind] += finishedAnswer;
// The lines of the finish's stages, as -R --finish prints them.
const stageLines = /^(DC offset|High-pass|Silence trimmed|Fades|Gain|Limiter|Final loudness|Final peak)/;
const refusals = {
  wav: 'Sample rate must be equal 16000Hz for proper conversion.',
  flac: 'RIFF header field not found. Are you sure that this is a WAV file?',
  mp3: 'RIFF header field not found. Are you sure that this is a WAV file?',
};
let site, chromium, page;
const requests = [];

before(async () => {
  site = await serve();
  chromium = await launch();
  page = await chromium.browser.newPage();
  page.on('request', (request) => requests.push(request.url()));
  page.on('pageerror', (error) => { throw error; });
  const cdp = await chromium.browser.target().createCDPSession();
  await cdp.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads, eventsEnabled: true });
  await hidePickers(page);
  await page.goto(site.url);
  await page.waitForSelector('body[data-ready]');
});

after(async () => {
  await chromium?.close();
  site?.server.close();
});

const idle = () => page.waitForFunction(() => !document.body.classList.contains('busy') && !document.querySelector('dialog[open]'));
const logLines = () => page.$eval('#Memo1', (memo) => memo.value.split('\n'));
const dialog = (id) => page.$eval(id, (box) => ({
  caption: box.querySelector('.caption').textContent, text: box.querySelector('p').textContent,
}));

async function chooseInput(path) {
  const [chooser] = await Promise.all([page.waitForFileChooser(), page.click('#OpeninputWAVfile1')]);
  await chooser.accept([path]);
}

// The question first; the refusal, as always, only after No.
async function asked(path, question) {
  await chooseInput(path);
  await page.waitForSelector('#question[open]');
  assert.deepEqual(await dialog('#question'), { caption: questionCaption, text: question });
}

async function convertTo(name) {
  await page.click('#SelectoutputWAVfile1');
  await page.waitForSelector('#SaveDialog1[open]');
  await page.$eval('#saveName', (input, value) => { input.value = value; }, name);
  await page.click('#saveOk');
  await idle();
  await page.click('#Convert1');
  await idle();
  return downloaded(downloads, name);
}

// The 8-bit samples after the 44-byte header: equal, or (for MP3, whose
// decoder's float output may differ in its last bits between builds) never
// more than one step apart.
function assertSamples(actual, expected, tolerance, what) {
  assert.deepEqual(actual.subarray(0, 44), expected.subarray(0, 44), what);
  let worst = 0;
  for (let i = 44; i < expected.length; ++i) worst = Math.max(worst, Math.abs(actual[i] - expected[i]));
  assert.ok(worst <= tolerance, `${what}: samples ${worst} steps apart`);
}

test('for a recording refused for its format the engine\'s question; Yes converts as -R does, No gives the refusal', async () => {
  for (const [kind, tolerance] of [['wav', 0], ['flac', 0], ['mp3', 1]]) {
    const expected = nativeResampled(recordings[kind], dir);
    await asked(recordings[kind], questions[kind]);
    await page.click('#questionYes');
    await idle();
    // The facts of the recording, in the log as the command line prints them.
    const facts = expected.log.slice(0, expected.log.indexOf('Output file opened successfully.'));
    assert.deepEqual(await logLines(), facts, kind);
    const bytes = await convertTo(`page-${kind}.wav`);
    const log = await logLines();
    assert.deepEqual(log.slice(0, expected.log.length), expected.log, kind);
    assert.match(log.at(-1), /^Output file written: \d+ samples\.$/);
    assertSamples(bytes, expected.bytes, tolerance, kind);
    // The player beside the download holds the same sound, and plays it.
    const player = await page.$eval('#results audio', async (audio) => {
      if (audio.readyState < 1) await new Promise((resolve) => { audio.onloadedmetadata = resolve; });
      audio.muted = true;
      await audio.play();
      while (audio.currentTime === 0) await new Promise((resolve) => setTimeout(resolve, 20));
      audio.pause();
      return { name: audio.dataset.name, duration: audio.duration };
    });
    assert.equal(player.name, `page-${kind}.wav`);
    assert.ok(Math.abs(player.duration - (bytes.length - 44) / 16000) < 0.001, `${kind}: ${player.duration} s`);
  }

  await asked(recordings.wav, questions.wav);
  await page.click('#questionNo');
  await page.waitForSelector('#notice[open]');
  assert.deepEqual(await dialog('#notice'), { caption: 'Input WAV file error', text: refusals.wav });
  await page.click('#noticeOk');
  await idle();
  await page.click('#Convert1');
  await page.waitForSelector('#notice[open]');
  assert.deepEqual(await dialog('#notice'), { caption: 'Input WAV file error', text: 'Input file not open.' });
  await page.click('#noticeOk');
  await idle();
});

test('AAC, which only the browser decodes, is decoded at its own rate and resampled by the engine', async () => {
  const aac = writeAac(recordings.wav, dir);
  const reference = nativeResampled(recordings.wav, dir).bytes;
  await asked(aac, questions.aac);
  await page.click('#questionYes');
  await idle();
  // The samples reach the engine as the browser decoded them: float, at the
  // recording's own 44.1 kHz, both channels; the log names what was decoded,
  // as -R does, not the WAV the browser made of it.
  const log = await logLines();
  assert.equal(log[0], 'Input format: AAC in MP4');
  for (const fact of ['Sample format: 32 bit float', 'Sample rate: 44100', 'Number of channels: 2',
    'Resampled to 16000 Hz (libsoxr, very high quality)']) assert.ok(log.includes(fact), fact);
  assert.ok(log.some((line) => line.startsWith('Length (s): ')), 'the decoded length');
  assert.deepEqual(log.filter((line) => line.includes('WAV')), []);
  const bytes = await convertTo('page-aac.wav');
  // A lossy copy of the same sound: as long (the encoder's padding aside),
  // and as loud (its RMS level), as -R makes of the original.
  const samples = (wav) => wav.subarray(44);
  assert.ok(Math.abs(samples(bytes).length - samples(reference).length) <= 0.05 * 16000, `${samples(bytes).length} samples`);
  const rms = (wav) => Math.sqrt(samples(wav).reduce((sum, value) => sum + (value - 128) ** 2, 0) / samples(wav).length);
  assert.ok(Math.abs(rms(bytes) - rms(reference)) <= 0.1 * rms(reference), `levels ${rms(bytes)}, ${rms(reference)}`);
});

test('dropped recordings are resampled, each with its own log lines, and summed up once', async () => {
  const paths = [recordings.wav, recordings.flac, recordings.mp3, writeAac(recordings.wav, dir)];
  const inputs = paths.map((path) => ({ name: path.split('/').pop(), base64: readFileSync(path).toString('base64') }));
  await page.evaluate((inputs) => {
    const transfer = new DataTransfer();
    for (const { name, base64 } of inputs) {
      transfer.items.add(new File([Uint8Array.from(atob(base64), (c) => c.charCodeAt(0))], name));
    }
    document.dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));
  }, inputs);
  await page.waitForSelector('#notice[open]');
  assert.deepEqual(await dialog('#notice'), { caption: 'VORN WAV file converter', text: [
    'Converted: 0', 'Resampled: 4', '  recorder-44k-24bit.wav', '  recorder.flac as recorder.wav',
    '  phone-48k.mp3 as phone-48k.wav', '  phone.m4a as phone.wav', 'Refused: 0'].join('\n') });
  await page.click('#noticeOk');
  await idle();
  // Each file's name, then among its lines the facts of the recording as -R
  // prints them.
  const log = await logLines();
  const starts = inputs.map(({ name }) => log.indexOf(name));
  for (const [i, kind] of ['wav', 'flac', 'mp3'].entries()) {
    const facts = nativeResampled(recordings[kind], dir).log.slice(0, 7);
    const section = log.slice(starts[i] + 1, starts[i + 1] ?? log.length);
    const at = section.indexOf(facts[0]);
    assert.deepEqual(section.slice(at, at + facts.length), facts, kind);
  }
  assert.ok(log.slice(starts[3]).includes('Input format: AAC in MP4'), 'the decoded AAC');
  rmSync(join(downloads, 'converted.zip'), { force: true });
  await page.click('#results a');
  const entries = unzipSync(await downloaded(downloads, 'converted.zip'));
  assert.deepEqual(Object.keys(entries).sort(), ['phone-48k.wav', 'phone.wav', 'recorder-44k-24bit.wav', 'recorder.wav']);
  assertSamples(Buffer.from(entries['recorder-44k-24bit.wav']), nativeResampled(recordings.wav, dir).bytes, 0, 'wav');
  assertSamples(Buffer.from(entries['recorder.wav']), nativeResampled(recordings.flac, dir).bytes, 0, 'flac');
  assertSamples(Buffer.from(entries['phone-48k.wav']), nativeResampled(recordings.mp3, dir).bytes, 1, 'mp3');
});

// A 16-bit WAV of `frames` frames at `rate` whose header may declare more
// data than the file holds.
function wav16(rate, channels, frames, sample, declaredBytes) {
  const data = Buffer.alloc(frames * channels * 2);
  for (let i = 0; i < frames; ++i) {
    for (let c = 0; c < channels; ++c) data.writeInt16LE(Math.round(sample(i / rate, c) * 32767), (i * channels + c) * 2);
  }
  const header = Buffer.alloc(44);
  header.write('RIFF', 0);
  header.writeUInt32LE(36 + data.length, 4);
  header.write('WAVEfmt ', 8);
  header.writeUInt32LE(16, 16);
  header.writeUInt16LE(1, 20);
  header.writeUInt16LE(channels, 22);
  header.writeUInt32LE(rate, 24);
  header.writeUInt32LE(rate * channels * 2, 28);
  header.writeUInt16LE(channels * 2, 32);
  header.writeUInt16LE(16, 34);
  header.write('data', 36);
  header.writeUInt32LE(declaredBytes ?? data.length, 40);
  return Buffer.concat([header, data]);
}

test('what the command line warns of, the page says too: in the log of one file and of a batch, and beside each name in the summary', async () => {
  // Cut short: 8000 of the 32000 samples its header declares.
  const cut = join(dir, 'cut.wav');
  writeFileSync(cut, wav16(16000, 1, 8000, (t) => 0.25 * Math.sin(2 * Math.PI * 440 * t), 64000));
  // Stereo whose channels cancel: their mix is silence.
  const opposite = join(dir, 'opposite.wav');
  writeFileSync(opposite, wav16(48000, 2, 24000, (t, c) => (c === 0 ? 0.5 : -0.5) * Math.sin(2 * Math.PI * 1000 * t)));
  const madeUp = 'Warning: 24000 samples made up as silence: the file ends before the length its header declares.';
  const cancelled = 'Warning: the channels cancel each other out: their mix is more than 10 dB quieter than they are.';
  const nearSilence = 'Warning: the result is near silence: its peak is below -36 dBFS, two steps of the 8-bit output.';

  // One file through the menu: the warning, then the usual last line.
  await chooseInput(cut);
  await idle();
  const bytes = await convertTo('page-cut.wav');
  assert.equal(bytes.length, 44 + 32000);
  assert.deepEqual((await logLines()).slice(-2), [madeUp, 'Output file written: 32000 samples.']);

  // Dropped: the summary names each file's warnings beside it, with no
  // advice about an option the page does not have.
  const inputs = [cut, opposite].map((path) => ({ name: path.split('/').pop(), base64: readFileSync(path).toString('base64') }));
  await page.evaluate((inputs) => {
    const transfer = new DataTransfer();
    for (const { name, base64 } of inputs) {
      transfer.items.add(new File([Uint8Array.from(atob(base64), (c) => c.charCodeAt(0))], name));
    }
    document.dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));
  }, inputs);
  await page.waitForSelector('#notice[open]');
  const summary = await dialog('#notice');
  assert.deepEqual(summary, { caption: 'VORN WAV file converter', text: [
    'Converted: 1', '  cut.wav: 24000 samples made up as silence (the file is cut short)',
    'Resampled: 1', '  opposite.wav: the channels cancel each other out; the result is near silence',
    'Refused: 0'].join('\n') });
  assert.ok(!summary.text.includes('--channel'));
  await page.click('#noticeOk');
  await idle();
  // Each file's lines end with how it ended, its warnings just before; the
  // plain mode's refusal of the resampled file is not among them.
  const log = await logLines();
  const second = log.indexOf('opposite.wav');
  assert.deepEqual(log.slice(second - 2, second), [madeUp, 'Output file written: 32000 samples.']);
  assert.deepEqual(log.slice(-3), [cancelled, nearSilence, 'Output file written: 8000 samples.']);
  assert.ok(!log.some((line) => line.includes('--channel') || line.startsWith('Input WAV file error')), log.join('\n'));
});

test('Yes, finished makes the prompt -R --finish makes, and the log says what each of its stages did', async () => {
  const raw = writeRaw(dir);
  const expected = nativeResampled(raw, dir, ['--finish']);
  await asked(raw, questions.raw);
  assert.deepEqual(await page.$$eval('#questionButtons button', (buttons) => buttons.map((b) => b.textContent)),
    ['Yes', 'Yes, finished', 'No']);
  await page.click('#questionFinished');
  await idle();
  const bytes = await convertTo('page-finished.wav');
  const log = await logLines();
  assert.deepEqual(log.slice(0, expected.log.length), expected.log);
  assert.ok(expected.log.filter((line) => stageLines.test(line)).length >= 8, expected.log.join('\n'));
  assert.ok(expected.log.some((line) => line.startsWith('Silence trimmed at the start (s): ')), expected.log.join('\n'));
  assert.deepEqual(bytes, expected.bytes);
  assert.notDeepEqual(bytes, nativeResampled(raw, dir).bytes);
  // Escape is No: the refusal, as always.
  await asked(raw, questions.raw);
  await page.keyboard.press('Escape');
  await page.waitForSelector('#notice[open]');
  assert.deepEqual(await dialog('#notice'), { caption: 'Input WAV file error', text: refusals.wav });
  await page.click('#noticeOk');
  await idle();
});

test('dropped with "Finish for the air" ticked, every recording is made as -R --finish makes it', async () => {
  const raw = writeRaw(dir, 'raw-dropped.wav');
  // A 16 kHz 16-bit WAV, which the plain conversion takes, is finished too.
  const plain = join(dir, 'plain-16k.wav');
  writeFileSync(plain, wav16(16000, 1, 24000, (t) => (t > 0.4 && t < 1.1 ? 0.3 * Math.sin(2 * Math.PI * 500 * t) : 0)));
  assert.equal(await page.$eval('#finishDroppedLabel', (label) => label.checkVisibility() && label.textContent.trim()),
    'Finish for the air: trim pauses, filter, level');
  await page.click('#finishDropped');
  const paths = [raw, recordings.flac, plain];
  const inputs = paths.map((path) => ({ name: path.split('/').pop(), base64: readFileSync(path).toString('base64') }));
  await page.evaluate((inputs) => {
    const transfer = new DataTransfer();
    for (const { name, base64 } of inputs) {
      transfer.items.add(new File([Uint8Array.from(atob(base64), (c) => c.charCodeAt(0))], name));
    }
    document.dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));
  }, inputs);
  await page.waitForSelector('#notice[open]');
  assert.deepEqual(await dialog('#notice'), { caption: 'VORN WAV file converter', text: [
    'Converted: 0', 'Resampled: 3', '  raw-dropped.wav', '  recorder.flac as recorder.wav', '  plain-16k.wav',
    'Refused: 0'].join('\n') });
  await page.click('#noticeOk');
  await idle();
  // Each file's lines hold the stages' lines as the command line prints them.
  const log = await logLines();
  const starts = inputs.map(({ name }) => log.indexOf(name));
  for (const [i, path] of paths.entries()) {
    const section = log.slice(starts[i] + 1, starts[i + 1] ?? log.length);
    const stages = nativeResampled(path, dir, ['--finish']).log.filter((line) => stageLines.test(line));
    assert.deepEqual(section.filter((line) => stageLines.test(line)), stages, path);
  }
  rmSync(join(downloads, 'converted.zip'), { force: true });
  await page.click('#results a');
  const entries = unzipSync(await downloaded(downloads, 'converted.zip'));
  assert.deepEqual(Buffer.from(entries['raw-dropped.wav']), nativeResampled(raw, dir, ['--finish']).bytes);
  assert.deepEqual(Buffer.from(entries['recorder.wav']), nativeResampled(recordings.flac, dir, ['--finish']).bytes);
  assert.deepEqual(Buffer.from(entries['plain-16k.wav']), nativeResampled(plain, dir, ['--finish']).bytes);
  await page.click('#finishDropped');
});

test('asks nothing of any server but its own', () => {
  // data: URLs are the player's own icons.
  assert.deepEqual(requests.filter((url) => !url.startsWith(site.url) && !url.startsWith('blob:') && !url.startsWith('data:')), []);
});
