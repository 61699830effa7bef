// The page with the file-system pickers (Chrome, Edge), in any browser that
// has the origin's private file system: the pickers are the browser's own
// windows, so here they answer with files of that file system, which are
// real file-system handles that the page writes as it would a chosen file.
import assert from 'node:assert/strict';
import { idle, nextNotice, players } from './browser.mjs';

// Puts `files` (name -> bytes) into the origin's private file system, and
// makes the pickers answer with the file named in window.nextOpen and
// window.nextSave.
export async function givePickerFiles(page, files) {
  const encoded = Object.entries(files).map(([name, bytes]) => [name, Buffer.from(bytes).toString('base64')]);
  await page.evaluate(async (encoded) => {
    const storage = await navigator.storage.getDirectory();
    for (const [name, base64] of encoded) {
      const writable = await (await storage.getFileHandle(name, { create: true })).createWritable();
      await writable.write(Uint8Array.from(atob(base64), (c) => c.charCodeAt(0)));
      await writable.close();
    }
    window.showOpenFilePicker = async () => [await storage.getFileHandle(window.nextOpen)];
    window.showSaveFilePicker = async () => {
      const handle = await storage.getFileHandle(window.nextSave);
      if (!window.diskFull) return handle;
      // A disk that has filled up: every write is refused.
      const createWritable = handle.createWritable.bind(handle);
      handle.createWritable = async () => Object.assign(await createWritable(), {
        write: async () => { throw new DOMException('The disk is full.', 'QuotaExceededError'); },
      });
      return handle;
    };
  }, encoded);
}

// The bytes the file `name` holds now.
export async function pickerFile(page, name) {
  const base64 = await page.evaluate(async (name) => {
    const file = await (await (await navigator.storage.getDirectory()).getFileHandle(name)).getFile();
    return new Promise((resolve) => {
      const reader = new FileReader();
      reader.onload = () => resolve(reader.result.slice(reader.result.indexOf(',') + 1));
      reader.readAsDataURL(file);
    });
  }, name);
  return Buffer.from(base64, 'base64');
}

// The menu's command `id`, its picker answering with `name`.
export async function pick(page, id, name) {
  await page.evaluate((id, name) => {
    window[id === 'OpeninputWAVfile1' ? 'nextOpen' : 'nextSave'] = name;
  }, id, name);
  await page.click('#' + id);
}

// Files that were there before keep their bytes when chosen as the output,
// after a run that fails part way, and when another output is chosen instead;
// only a complete run replaces them. `input` is a float WAV that converts
// to `converted`, `nan` one that stops its run with a NaN part way.
export async function checkChosenFilesKept(page, { input, nan, converted }) {
  const old = Buffer.from('an older prompt that must survive '.repeat(100));
  const otherOld = Buffer.from('another older prompt '.repeat(50));
  await givePickerFiles(page, { 'input.wav': input, 'nan.wav': nan, 'prompt.wav': old, 'other.wav': otherOld });
  const holds = async (expected) => {
    for (const [name, bytes] of Object.entries(expected)) assert.deepEqual(await pickerFile(page, name), bytes, name);
  };

  // The input chosen as the output: the engine's own guard, and the input untouched.
  await pick(page, 'OpeninputWAVfile1', 'input.wav');
  await idle(page);
  await pick(page, 'SelectoutputWAVfile1', 'input.wav');
  assert.deepEqual(await nextNotice(page), { caption: 'Output WAV file error', kind: 'information',
    text: 'Output file must differ from the input file.' });
  await idle(page);
  await holds({ 'input.wav': input });

  // A run that stops at a NaN leaves the chosen file as it was.
  await pick(page, 'OpeninputWAVfile1', 'nan.wav');
  await idle(page);
  await pick(page, 'SelectoutputWAVfile1', 'prompt.wav');
  await idle(page);
  await holds({ 'prompt.wav': old });
  await page.click('#Convert1');
  assert.deepEqual(await nextNotice(page), { caption: 'VORN WAV file converter', kind: 'error',
    text: 'Invalid floating point operation' });
  await idle(page);
  await holds({ 'prompt.wav': old });
  assert.deepEqual(await players(page), [], 'no player for a run that failed');

  // A selection given up for another leaves its file as it was; the other
  // gets the run's bytes.
  await pick(page, 'OpeninputWAVfile1', 'input.wav');
  await idle(page);
  await pick(page, 'SelectoutputWAVfile1', 'prompt.wav');
  await idle(page);
  await pick(page, 'SelectoutputWAVfile1', 'other.wav');
  await idle(page);
  await holds({ 'prompt.wav': old, 'other.wav': otherOld });
  await page.click('#Convert1');
  await idle(page);
  await holds({ 'prompt.wav': old, 'other.wav': converted });
  assert.deepEqual(await players(page), [{ shown: 'other.wav', plays: 'other.wav' }]);

  // Writes the browser refuses: said once, and the file stays as it was.
  await page.evaluate(() => { window.diskFull = true; });
  await pick(page, 'OpeninputWAVfile1', 'input.wav');
  await idle(page);
  await pick(page, 'SelectoutputWAVfile1', 'prompt.wav');
  await idle(page);
  await page.click('#Convert1');
  assert.deepEqual(await nextNotice(page), { caption: 'VORN WAV file converter', kind: 'error', text: 'The disk is full.' });
  await idle(page);
  await holds({ 'prompt.wav': old });
  assert.deepEqual(await players(page), [{ shown: 'other.wav', plays: 'other.wav' }], 'the last good result stays offered');
  await page.evaluate(() => { window.diskFull = false; });

  // A complete run replaces what the chosen file held.
  await pick(page, 'OpeninputWAVfile1', 'input.wav');
  await idle(page);
  await pick(page, 'SelectoutputWAVfile1', 'prompt.wav');
  await idle(page);
  await page.click('#Convert1');
  await idle(page);
  await holds({ 'prompt.wav': converted });
  assert.deepEqual(await players(page), [{ shown: 'prompt.wav', plays: 'prompt.wav' }]);
}
