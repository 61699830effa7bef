// The main window in a page: the menu runs the engine's commands in a worker
// (worker.js), and everything the engine shows comes back as events that are
// played here in order. A notice is modal: the events after it wait until it
// has been dismissed, as the desktop command waits for its message box.
'use strict';

const $ = (id) => document.getElementById(id);
// The single-file page carries the worker's script as text (engineWorkerSource)
// and starts it from a blob, which a page opened from disk may do; the folder
// build loads it from beside the page.
const worker = typeof engineWorkerSource === 'string'
  ? new Worker(URL.createObjectURL(new Blob([engineWorkerSource], { type: 'text/javascript' })))
  : new Worker('worker.js');

let text = null;       // captions and help text, from the engine's window layouts
let busy = false;      // a command is running: the menu takes no other
let nextCommand = 0;
let inputHandle = null;    // the input's file-system handle, when a picker chose it
let lastInputName = '';
let lastOutputName = '';
const sinks = new Map();   // output files of the engine, by id

// ---- the log, a memo of lines that starts with one empty line
let logLines = [''];
const memo = $('Memo1');
// The last line stays in view, as the window's log scrolls to each line it adds.
const showLog = () => {
  memo.value = logLines.join('\n');
  memo.scrollTop = memo.scrollHeight;
};
memo.addEventListener('input', () => { logLines = memo.value.split('\n'); });
showLog();

// ---- the progress bar, with the desktop control's minimum, maximum and position
const bar = { min: 0, max: 100, position: 0 };
function showProgress() {
  const progress = $('ProgressBar1');
  progress.max = Math.max(bar.max - bar.min, 1);
  progress.value = Math.min(Math.max(bar.position - bar.min, 0), bar.max - bar.min);
  progress.dataset.min = bar.min;
  progress.dataset.max = bar.max;
  progress.dataset.position = bar.position;
}

// ---- modal dialogs
let noticesShown = 0;
function showNotice(message, caption, escaped) {
  return new Promise((resolve) => {
    const dialog = $('notice');
    dialog.dataset.serial = ++noticesShown;
    $('noticeCaption').textContent = caption;
    $('noticeText').textContent = message;
    $('noticeIcon').className = 'icon ' + (escaped ? 'error' : 'information');
    dialog.dataset.kind = escaped ? 'error' : 'information';
    dialog.addEventListener('close', () => resolve(), { once: true });
    dialog.showModal();
    $('noticeOk').focus();
  });
}

// The window's question with the engine's answers (set up from its page
// text): the reply chosen. Escape answers the last, No.
function ask(message, caption) {
  return new Promise((resolve) => {
    const dialog = $('question');
    $('questionCaption').textContent = caption;
    $('questionText').textContent = message;
    dialog.returnValue = '';
    const replies = text.replies;
    dialog.addEventListener('close', () => {
      const chosen = replies.find((reply) => String(reply.reply) === dialog.returnValue);
      resolve((chosen ?? replies[replies.length - 1]).reply);
    }, { once: true });
    dialog.showModal();
    $('questionButtons').firstElementChild.focus();
  });
}

function askFileName(suggested) {
  return new Promise((resolve) => {
    const dialog = $('SaveDialog1');
    const name = $('saveName');
    name.value = suggested;
    dialog.returnValue = '';
    dialog.addEventListener('close', () => {
      resolve(dialog.returnValue === 'ok' && name.value.trim() ? name.value.trim() : null);
    }, { once: true });
    dialog.showModal();
    name.select();
  });
}

// ---- the events of the engine, played one after another
const events = [];
let playing = false;
worker.onmessage = (event) => { events.push(event.data); if (!playing) play(); };
worker.onerror = (event) => { events.push({ type: 'notice', text: event.message, caption: text?.title ?? '', escaped: true }); if (!playing) play(); };

async function play() {
  playing = true;
  while (events.length) {
    try {
      await handle(events.shift());
    } catch (error) {
      // The browser refused to write the chosen file: shown as the desktop
      // shows an error that escapes a command.
      await showNotice(String(error?.message ?? error), text?.title ?? '', true);
    }
  }
  playing = false;
}

const waiting = new Map();  // command id -> resolve
async function handle(event) {
  switch (event.type) {
    case 'ready': return setUp(event.text);
    case 'clearLog': logLines = []; return showLog();
    case 'log': logLines.push(event.line); return showLog();
    case 'progress':
      bar[['min', 'max', 'position'][event.which]] = event.value;
      return showProgress();
    case 'notice': return showNotice(event.text, event.caption, event.escaped);
    case 'chunk': return sinks.get(event.sink)?.write(event.piece, event.at);
    case 'sinkClosed': {
      const sink = sinks.get(event.sink);
      sinks.delete(event.sink);
      return sink?.end();
    }
    case 'decode':
      return worker.postMessage({ cmd: 'decoded', id: event.id, wav: await decodeInBrowser(event.file) });
    case 'done': {
      const resolve = waiting.get(event.id);
      waiting.delete(event.id);
      return resolve?.(event);
    }
  }
}

function send(message) {
  const id = ++nextCommand;
  return new Promise((resolve) => {
    waiting.set(id, resolve);
    worker.postMessage({ ...message, id });
  });
}

// Runs one menu command; the others are refused until it has ended.
async function command(body) {
  if (busy) return;
  busy = true;
  document.body.classList.add('busy');
  try {
    await body();
  } catch (error) {
    await showNotice(String(error && error.message || error), text ? text.title : '', true);
  } finally {
    busy = false;
    document.body.classList.remove('busy');
  }
}

// ---- recordings the engine's libraries do not read (AAC in .m4a, as phones
// record): the browser's own decoder makes samples of them, at the file's
// own rate so that the engine's resampler does the resampling, and they go
// to the engine as a 32-bit float WAV.
// An MP4 audio sample entry ('mp4a') holds the rate as 16.16 fixed point
// after 28 bytes; a decoder context needs it before decoding.
function mp4Rate(bytes) {
  const view = new DataView(bytes);
  const tag = [0x6d, 0x70, 0x34, 0x61];
  const u8 = new Uint8Array(bytes);
  for (let i = 4; i + 32 <= u8.length; ++i) {
    if (u8[i] === tag[0] && u8[i + 1] === tag[1] && u8[i + 2] === tag[2] && u8[i + 3] === tag[3]) {
      const rate = view.getUint32(i + 28) >>> 16;
      if (rate >= 1000) return rate;
    }
  }
  return null;
}
async function decodeInBrowser(file) {
  if (typeof OfflineAudioContext === 'undefined') return null;
  try {
    const bytes = await file.arrayBuffer();
    const rate = mp4Rate(bytes) ?? 48000;
    const audio = await new OfflineAudioContext(1, 1, rate).decodeAudioData(bytes);
    return floatWav(audio);
  } catch {
    return null;  // the browser cannot decode it either
  }
}
function floatWav(audio) {
  const channels = audio.numberOfChannels;
  const frames = audio.length;
  const data = new Float32Array(frames * channels);
  for (let c = 0; c < channels; ++c) {
    const samples = audio.getChannelData(c);
    for (let i = 0; i < frames; ++i) data[i * channels + c] = samples[i];
  }
  const header = new DataView(new ArrayBuffer(44));
  const ascii = (at, text) => [...text].forEach((c, i) => header.setUint8(at + i, c.charCodeAt(0)));
  ascii(0, 'RIFF');
  header.setUint32(4, 36 + data.byteLength, true);
  ascii(8, 'WAVEfmt ');
  header.setUint32(16, 16, true);
  header.setUint16(20, 3, true);  // IEEE float
  header.setUint16(22, channels, true);
  header.setUint32(24, audio.sampleRate, true);
  header.setUint32(28, audio.sampleRate * channels * 4, true);
  header.setUint16(32, channels * 4, true);
  header.setUint16(34, 32, true);
  ascii(36, 'data');
  header.setUint32(40, data.byteLength, true);
  return new Blob([header, data], { type: 'audio/wav' });
}

// ---- where the output bytes go
// The output's bytes as one blob once the engine has closed it: the pieces
// (blobs) joined, a piece that goes over bytes written earlier (a header
// written last) in their place. It is the download, and what the page plays.
// `settle` says whether the run that closed it was complete; a download is
// only offered then, so there is nothing to undo.
function assembly(name) {
  let parts = [];
  let length = 0;
  const output = {
    name, blob: null,
    write(piece, at) {
      if (at < length) {
        const whole = new Blob(parts);
        parts = [whole.slice(0, at), piece];
        if (at + piece.size < length) parts.push(whole.slice(at + piece.size));
      } else {
        parts.push(piece);
      }
      length = Math.max(length, at + piece.size);
    },
    end() { output.blob = new Blob(parts, { type: 'audio/wav' }); parts = []; },
    settle: async (complete) => complete,
  };
  return output;
}
// The save picker's file, written through the writable as the bytes come.
// The browser keeps the file's old bytes until the writable is closed, so it
// is closed only after a complete run: a run that fails, or a selection that
// another replaces, aborts it and the file stays as it was. The page keeps
// the bytes too, to play them.
function pickerOutput(writable, name) {
  const kept = assembly(name);
  let queue = Promise.resolve();
  let failed = false;  // a write was refused: the file is not worth keeping
  let settled = null;
  return {
    name, saved: true,
    get blob() { return kept.blob; },
    write(piece, at) {
      kept.write(piece, at);
      // Only the first refused write is shown; the ones after it are dropped.
      const written = queue.then(() => failed || writable.write({ type: 'write', position: at, data: piece }));
      queue = written.catch(() => { failed = true; });
      return written;
    },
    end() { kept.end(); },
    // True once the file holds the run's bytes.
    settle(complete) {
      settled ??= queue.then(async () => {
        if (complete && !failed) {
          await writable.close();
          return true;
        }
        await writable.abort().catch(() => {});
        return false;
      });
      return settled;
    },
  };
}
// The output of the menu's Convert!: a named download, or the picker's file.
let menuOutput = null;

// The results under the log: a link that saves `blob` as `name`, and a
// player for each converted file, to hear it before saving, each named by
// the file it plays. The link of a single file names its player.
function offer(name, blob, previews = [{ name, blob }]) {
  const results = $('results');
  for (const old of results.querySelectorAll('a, audio')) URL.revokeObjectURL(old.href || old.src);
  let link = null;
  if (blob) {
    link = document.createElement('a');
    link.href = URL.createObjectURL(blob);
    link.download = name;
    link.textContent = name;
  }
  const players = previews.map((preview) => {
    const player = document.createElement('audio');
    player.controls = true;
    player.src = URL.createObjectURL(preview.blob);
    player.dataset.name = preview.name;
    player.title = preview.name;
    const caption = document.createElement('figcaption');
    if (link && preview.blob === blob) caption.append(link);
    else caption.textContent = preview.name;
    caption.title = preview.name;  // in full, where the row cuts it short
    const row = document.createElement('figure');
    row.append(caption, player);
    return row;
  });
  results.replaceChildren(...(link && !link.parentNode ? [link] : []), ...players);
  results.hidden = false;
  return link;
}

function download(name, blob) {
  offer(name, blob).click();
}

// ---- the four commands
// "Wave file (*.wav)|*.wav" -> a picker type and its extensions
function fileType(filter, mime) {
  const [description, pattern] = filter.split('|');
  const extensions = pattern.split(';').map((p) => p.replace(/^\*/, ''));
  return { type: { description, accept: { [mime]: extensions } }, extensions };
}
// The Open dialog's filters: WAV files, then every recording the engine reads.
function fileTypes() {
  const wav = fileType(text.filter, 'audio/wav');
  if (!text.recordings) return { types: [wav.type], accept: wav.extensions.join(',') };
  const recordings = fileType(text.recordings, 'audio/*');
  return { types: [wav.type, recordings.type], accept: [...wav.extensions, ...recordings.extensions].join(',') };
}
// The save dialog writes WAV files only.
const saveTypes = () => [fileType(text.filter, 'audio/wav').type];

async function chooseInputFile() {
  if (window.showOpenFilePicker) {
    try {
      const [handle] = await window.showOpenFilePicker({ types: fileTypes().types });
      return { file: await handle.getFile(), handle };
    } catch (error) {
      if (error.name === 'AbortError') return null;
      throw error;
    }
  }
  const dialog = $('OpenDialog1');
  dialog.accept = fileTypes().accept;
  dialog.value = '';
  return new Promise((resolve) => {
    const done = () => resolve(dialog.files.length ? { file: dialog.files[0], handle: null } : null);
    dialog.addEventListener('change', done, { once: true });
    dialog.addEventListener('cancel', () => resolve(null), { once: true });
    dialog.click();
  });
}

function selectInput() {
  return command(async () => {
    const chosen = await chooseInputFile();
    if (!chosen) return;  // cancelled: nothing changes
    inputHandle = chosen.handle;
    lastInputName = chosen.file.name;
    const result = await send({ cmd: 'input', file: chosen.file });
    // A recording the plain conversion refuses for its format: the engine's
    // question, then its answer (No: the refusal, as always). A file that
    // only the browser decodes is asked about once it has decoded.
    let { question } = result;
    if (result.browserDecodes) {
      const decoded = await decodeInBrowser(chosen.file);
      if (decoded) ({ question } = await send({ cmd: 'offerDecoded', file: chosen.file, decoded }));
    }
    if (question !== undefined || result.browserDecodes) {
      // Not decoded after all: the last reply, No.
      const reply = question !== undefined ? await ask(question, text.questionCaption) : undefined;
      await send({ cmd: 'answer', reply });
    }
  });
}

function suggestedOutputName() {
  if (lastOutputName) return lastOutputName;
  return lastInputName ? lastInputName.replace(/(\.wav)?$/i, '-8bit.wav') : 'output.wav';
}

// A selection that no run has used, given up for another: its file keeps
// what it held.
async function giveUpMenuOutput() {
  const output = menuOutput;
  menuOutput = null;
  await output?.settle(false);
}

function selectOutput() {
  return command(async () => {
    if (window.showSaveFilePicker) {
      let handle;
      try {
        handle = await window.showSaveFilePicker({ suggestedName: suggestedOutputName(), types: saveTypes() });
      } catch (error) {
        if (error.name === 'AbortError') return;
        throw error;
      }
      lastOutputName = handle.name;
      await giveUpMenuOutput();
      if (inputHandle && await inputHandle.isSameEntry(handle)) {
        await send({ cmd: 'output', sameAsInput: true, name: handle.name });
        return;
      }
      let writable;
      try {
        // Written aside until it is closed: the page leaves the file as the
        // picker handed it over (a browser's picker may itself have emptied
        // a file the user chose to replace).
        writable = await handle.createWritable();
      } catch (error) {
        await send({ cmd: 'output', refused: true, name: handle.name });
        return;
      }
      const output = pickerOutput(writable, handle.name);
      const result = await send({ cmd: 'output', name: handle.name });
      if (result.sink) sinks.set(result.sink, output);
      if (result.ok) menuOutput = output;
      else await output.settle(false);
      return;
    }
    const name = await askFileName(suggestedOutputName());
    if (name === null) return;
    lastOutputName = name;
    await giveUpMenuOutput();
    const output = assembly(name);
    const result = await send({ cmd: 'output', name });
    if (result.sink) sinks.set(result.sink, output);
    menuOutput = result.ok ? output : null;
  });
}

function convert() {
  return command(async () => {
    const output = menuOutput;
    const result = await send({ cmd: 'convert' });
    // A run refused before it began leaves the selection as it was.
    if (!output?.blob) return;
    menuOutput = null;
    // Only a complete file is kept, and worth a download or a player.
    if (!await output.settle(result.ok)) return;
    if (output.saved) offer(output.name, null, [{ name: output.name, blob: output.blob }]);
    else download(output.name, output.blob);
  });
}

function showHelp() {
  const dialog = $('Form2');
  if (!dialog.open) dialog.showModal();
}

// ---- dropping files: each converted on its own, the results offered at once
function convertDropped(files) {
  return command(async () => {
    const result = await send({ cmd: 'drop', files, finish: $('finishDropped').checked });
    if (result.blob) offer(result.name, result.blob, result.previews);
    else $('results').hidden = true;
  });
}
document.addEventListener('dragover', (event) => {
  event.preventDefault();
  document.body.classList.add('dragging');
});
document.addEventListener('dragleave', () => document.body.classList.remove('dragging'));
document.addEventListener('drop', (event) => {
  event.preventDefault();
  document.body.classList.remove('dragging');
  const files = [...event.dataTransfer.files];
  if (files.length) convertDropped(files);
});

// ---- start-up: captions and help text come from the engine
function setUp(pageText) {
  text = pageText;
  document.title = text.caption;
  $('caption').textContent = text.caption;
  // The menu is the engine's table of commands, in its order; each command
  // has its handler here, and a command without one stops the page loudly.
  const handlers = { OpeninputWAVfile1: selectInput, SelectoutputWAVfile1: selectOutput, Convert1: convert, Help1: showHelp };
  for (const [name, caption] of Object.entries(text.menu)) {
    if (!handlers[name]) throw new Error(`no handler for the menu command ${name}`);
    const item = document.createElement('button');
    Object.assign(item, { type: 'button', id: name, textContent: caption, onclick: handlers[name] });
    item.setAttribute('role', 'menuitem');
    $('MainMenu1').append(item);
  }
  // The question's answers, in the engine's order; the first is the default.
  // Their ids name them for the page's tests: Yes, Finished, No.
  const names = ['questionYes', 'questionFinished', 'questionNo'];
  $('questionButtons').replaceChildren(...text.replies.map((reply, i) => {
    const button = document.createElement('button');
    Object.assign(button, { value: String(reply.reply), textContent: reply.caption });
    button.id = i === text.replies.length - 1 ? 'questionNo' : names[i] ?? `questionReply${i}`;
    return button;
  }));
  $('finishDroppedCaption').textContent = text.finishDropped;
  $('helpCaption').textContent = text.helpCaption;
  $('helpText').value = text.help.join('\n');
  $('saveCaption').textContent = text.menu.SelectoutputWAVfile1;
  document.body.dataset.ready = 'true';
}
