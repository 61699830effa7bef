// The engine's thread. It runs the commands the page sends, one at a time, and
// posts everything they show (log lines, progress, notices, output bytes) back
// in the order the engine produced it.
'use strict';

// The engine's script declares its names globally; ours stay in here.
(() => {

// Progress positions arrive once per 1024-byte block; the page needs only
// enough of them to move the bar smoothly.
const PROGRESS_INTERVAL_MS = 40;
// Output bytes travel to the page in pieces of this size.
const CHUNK_SIZE = 256 * 1024;

let pendingPosition = null;
let lastPositionPost = 0;
// During a batch of dropped files the log keeps every file's lines.
let keepLog = false;
// Commands that arrive while the engine is still loading wait for it.
let ready = false;
const early = [];

function flushProgress() {
  if (pendingPosition === null) return;
  postMessage({ type: 'progress', which: 2, value: pendingPosition });
  pendingPosition = null;
  lastPositionPost = performance.now();
}

self.Module = {
  page: {
    notice(text, caption, escaped) {
      flushProgress();
      postMessage({ type: 'notice', text, caption, escaped });
    },
    clearLog() {
      if (!keepLog) postMessage({ type: 'clearLog' });
    },
    addLogLine(line) {
      postMessage({ type: 'log', line });
    },
    progress(which, value) {
      if (which !== 2) {
        flushProgress();
        postMessage({ type: 'progress', which, value });
        return;
      }
      pendingPosition = value;
      if (performance.now() - lastPositionPost >= PROGRESS_INTERVAL_MS) flushProgress();
    },
  },
  onRuntimeInitialized() {
    ready = true;
    postMessage({ type: 'ready', text: JSON.parse(UTF8ToString(Module._vorn_page_text())) });
    for (const message of early.splice(0)) run(message);
  },
};

importScripts('vorn-engine.js', 'fflate.js');

// An output file of the engine is a character device whose bytes go to
// `deliver`, in pieces; `closed` is called when the engine closes it.
let nextSink = 0;
function createSink(name, deliver, closed) {
  const id = ++nextSink;
  const dir = '/out' + id;
  const dev = FS.makedev(64, id);
  let piece = new Uint8Array(CHUNK_SIZE);
  let filled = 0;
  const flush = () => {
    if (filled === 0) return;
    deliver(piece.subarray(0, filled));
    piece = new Uint8Array(CHUNK_SIZE);
    filled = 0;
  };
  FS.registerDevice(dev, {
    write(stream, buffer, offset, length) {
      let done = 0;
      while (done < length) {
        const n = Math.min(length - done, CHUNK_SIZE - filled);
        piece.set(buffer.subarray(offset + done, offset + done + n), filled);
        filled += n;
        done += n;
        if (filled === CHUNK_SIZE) flush();
      }
      return length;
    },
    close() {
      flush();
      closed();
    },
  });
  FS.mkdir(dir);
  const path = dir + '/' + name.replace(/\//g, '_');
  FS.mkdev(path, 0o666, dev);
  return { id, path };
}

// The input is read from the File in slices of this size: each slice costs
// the browser a round trip, so the engine's small reads are served from one.
const READ_AHEAD = 4 * 1024 * 1024;
const EIO = 29;  // the engine's errno numbers are WASI's
let slice = { blob: null, start: 0, bytes: new Uint8Array(0) };
const reader = new FileReaderSync();
WORKERFS.stream_ops.read = (stream, buffer, offset, length, position) => {
  const blob = stream.node.contents;
  const end = Math.min(position + length, blob.size);
  if (end <= position) return 0;
  if (slice.blob !== blob || position < slice.start || end > slice.start + slice.bytes.length) {
    const sliceEnd = Math.min(blob.size, position + Math.max(length, READ_AHEAD));
    let bytes;
    try {
      bytes = new Uint8Array(reader.readAsArrayBuffer(blob.slice(position, sliceEnd)));
    } catch (error) {
      // The file changed or went away since it was chosen: a read error, as
      // the engine knows one from disk.
      throw new FS.ErrnoError(EIO);
    }
    slice = { blob, start: position, bytes };
  }
  buffer.set(slice.bytes.subarray(position - slice.start, end - slice.start), offset);
  return end - position;
};

// The input file of each state, read in blocks straight from the File.
const inputs = { 0: null, 1: null };
let nextMount = 0;
function mountInput(dropped, file) {
  const dir = '/in' + ++nextMount;
  FS.mkdir(dir);
  FS.mount(WORKERFS, { files: [file] }, dir);
  const previous = inputs[dropped];
  inputs[dropped] = { dir, path: dir + '/' + file.name };
  return { path: inputs[dropped].path, previous };
}
function unmount(input) {
  if (!input) return;
  slice = { blob: null, start: 0, bytes: new Uint8Array(0) };
  FS.unmount(input.dir);
  FS.rmdir(input.dir);
}

function selectInput(dropped, file) {
  const { path, previous } = mountInput(dropped, file);
  const ok = ccall('vorn_select_input', 'number', ['number', 'string'], [dropped, path]);
  // The engine has let go of the earlier file by now.
  unmount(previous);
  return ok;
}

function run(message) {
  let result = {};
  switch (message.cmd) {
    case 'input':
      result.ok = selectInput(0, message.file);
      break;
    case 'output': {
      let path;
      if (message.sameAsInput && inputs[0] && Module._vorn_input_open(0)) {
        // The page found that the save picker chose the input itself: the
        // engine's own guard sees the same file.
        path = inputs[0].path;
      } else if (message.refused) {
        // The browser would not let us write there: the engine's open fails.
        path = '/refused/' + message.name;
      } else {
        const sink = createSink(message.name,
          (bytes) => postMessage({ type: 'chunk', sink: sink.id, bytes }, [bytes.buffer]),
          () => postMessage({ type: 'sinkClosed', sink: sink.id }));
        path = sink.path;
        result.sink = sink.id;
      }
      result.ok = ccall('vorn_select_output', 'number', ['number', 'string'], [0, path]);
      break;
    }
    case 'convert':
      result.ok = Module._vorn_convert(0);
      break;
    case 'drop':
      result = convertDropped(message.files);
      break;
  }
  flushProgress();
  postMessage({ type: 'done', cmd: message.cmd, id: message.id, ...result });
}

// Each dropped file is converted on its own, as the command line does with a
// batch: the same checks and notices, one output per accepted file. One file
// comes back as it is, several as one zip.
function convertDropped(files) {
  const converted = [];
  let single = null;
  const zipParts = [];
  const zip = files.length > 1 ? new fflate.Zip((error, data) => { if (!error) zipParts.push(data); }) : null;
  keepLog = false;
  files.forEach((file, index) => {
    if (index === 0) postMessage({ type: 'clearLog' });
    keepLog = true;
    postMessage({ type: 'log', line: file.name });
    if (!selectInput(1, file)) return;
    const pieces = [];
    const sink = createSink(file.name, (bytes) => pieces.push(bytes), () => {});
    if (!ccall('vorn_select_output', 'number', ['number', 'string'], [1, sink.path])) return;
    if (!Module._vorn_convert(1)) return;
    converted.push(file.name);
    if (zip) {
      const entry = new fflate.ZipDeflate(file.name, { level: 6 });
      zip.add(entry);
      pieces.forEach((piece, i) => entry.push(piece, i === pieces.length - 1));
      if (pieces.length === 0) entry.push(new Uint8Array(0), true);
    } else {
      single = new Blob(pieces, { type: 'audio/wav' });
    }
  });
  keepLog = false;
  unmount(inputs[1]);
  inputs[1] = null;
  if (converted.length === 0) return { converted };
  if (!zip) return { converted, name: converted[0], blob: single };
  zip.end();
  return { converted, name: 'converted.zip', blob: new Blob(zipParts, { type: 'application/zip' }) };
}

onmessage = (event) => {
  if (ready) run(event.data);
  else early.push(event.data);
};
})();
