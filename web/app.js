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
const showLog = () => { memo.value = logLines.join('\n'); };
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
      return sink?.close();
    }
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

// ---- where the output bytes go
// The save picker's file: written as the bytes come, kept when the engine
// closes it (so an interrupted run leaves what it wrote, as on the desktop).
function pickerSink(writable) {
  let queue = Promise.resolve();
  return {
    write(piece, at) {
      queue = queue.then(() => writable.write({ type: 'write', position: at, data: piece }));
      return queue;
    },
    close() { queue = queue.then(() => writable.close()); return queue; },
  };
}
// A named download: the pieces (blobs) are joined and offered when the run
// has written them all. A piece that goes over bytes written earlier (a
// header written last) takes their place.
function downloadSink(name) {
  let parts = [];
  let length = 0;
  const sink = {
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
    close() { sink.blob = new Blob(parts, { type: 'audio/wav' }); parts.length = 0; },
  };
  return sink;
}
let downloadOutput = null;

function offer(name, blob) {
  const link = document.createElement('a');
  link.href = URL.createObjectURL(blob);
  link.download = name;
  link.textContent = name;
  const results = $('results');
  results.replaceChildren(link);
  results.hidden = false;
  return link;
}

function download(name, blob) {
  offer(name, blob).click();
}

// ---- the four commands
function fileTypes() {
  // "Wave file (*.wav)|*.wav" -> a picker type and an accept list
  const [description, pattern] = text.filter.split('|');
  const extensions = pattern.split(';').map((p) => p.replace(/^\*/, ''));
  return { types: [{ description, accept: { 'audio/wav': extensions } }], accept: extensions.join(',') };
}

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
    await send({ cmd: 'input', file: chosen.file });
  });
}

function suggestedOutputName() {
  if (lastOutputName) return lastOutputName;
  return lastInputName ? lastInputName.replace(/(\.wav)?$/i, '-8bit.wav') : 'output.wav';
}

function selectOutput() {
  return command(async () => {
    if (window.showSaveFilePicker) {
      let handle;
      try {
        handle = await window.showSaveFilePicker({ suggestedName: suggestedOutputName(), types: fileTypes().types });
      } catch (error) {
        if (error.name === 'AbortError') return;
        throw error;
      }
      lastOutputName = handle.name;
      downloadOutput = null;
      if (inputHandle && await inputHandle.isSameEntry(handle)) {
        await send({ cmd: 'output', sameAsInput: true, name: handle.name });
        return;
      }
      let writable;
      try {
        // Created, or emptied, now, as a file opened for writing is.
        await (await handle.createWritable()).close();
        writable = await handle.createWritable();
      } catch (error) {
        await send({ cmd: 'output', refused: true, name: handle.name });
        return;
      }
      const result = await send({ cmd: 'output', name: handle.name });
      if (result.sink) sinks.set(result.sink, pickerSink(writable));
      else await writable.abort();
      return;
    }
    const name = await askFileName(suggestedOutputName());
    if (name === null) return;
    lastOutputName = name;
    const sink = downloadSink(name);
    const result = await send({ cmd: 'output', name });
    if (result.sink) sinks.set(result.sink, sink);
    downloadOutput = result.ok ? sink : null;
  });
}

function convert() {
  return command(async () => {
    const output = downloadOutput;
    const result = await send({ cmd: 'convert' });
    if (output && output.blob) {
      downloadOutput = null;
      // Only a complete file is worth a download.
      if (result.ok) download(output.name, output.blob);
    }
  });
}

function showHelp() {
  const dialog = $('Form2');
  if (!dialog.open) dialog.showModal();
}

// ---- dropping files: each converted on its own, the results offered at once
function convertDropped(files) {
  return command(async () => {
    const result = await send({ cmd: 'drop', files });
    if (result.blob) offer(result.name, result.blob);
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
  $('helpCaption').textContent = text.helpCaption;
  $('helpText').value = text.help.join('\n');
  $('saveCaption').textContent = text.menu.SelectoutputWAVfile1;
  document.body.dataset.ready = 'true';
}
