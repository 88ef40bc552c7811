// The page: an xterm.js terminal of 80 x 25 cells and the program on it,
// compiled to WebAssembly. The module is compiled once; each run of the
// program is a new instance of it, with its own memory, as a new process.
//
// window.accrue tells how it goes: the terminal, the exit code once the
// program has ended (null while it runs), the runs so far, and the time
// from the start of loading to the first picture on the screen.
import { WebglAddon } from "./addon-webgl.mjs";
import { Terminal } from "./xterm.mjs";
import createAccrue from "./accrue.js";

// The text-mode palette in the order of the terminal's sixteen colours
// (black, red, green, yellow, blue, magenta, cyan, white, then bright).
// The program sends 24-bit colours itself; these stand for any it does not.
const Palette = [
  "#000000", "#AA0000", "#00AA00", "#AA5500", "#0000AA", "#AA00AA", "#00AAAA", "#AAAAAA",
  "#555555", "#FF5555", "#55FF55", "#FFFF55", "#5555FF", "#FF55FF", "#55FFFF", "#FFFFFF",
];
const PaletteNames = [
  "black", "red", "green", "yellow", "blue", "magenta", "cyan", "white",
  "brightBlack", "brightRed", "brightGreen", "brightYellow",
  "brightBlue", "brightMagenta", "brightCyan", "brightWhite",
];
const FontFamily = '"DejaVu Sans Mono"';
// The largest font size, in CSS pixels: at 100 % zoom on a large window.
// Zoom makes it larger in device pixels, as any text on a page, until the
// screen fills the window.
const LargestFontPx = 20;
// The narrowest cell that shows a glyph legibly, in device pixels: in a
// window too small for it, the screen keeps this width and the page
// scrolls.
const NarrowestCellPx = 6;
// What the touch keys named after a key send: what the terminal sends for
// that key. The other touch keys send the character they show.
const KeyBytes = { Esc: "\x1b", Backspace: "\x7f", Enter: "\r", "Ctrl-C": "\x03" };
// A new WebGL context for a lost one at most this many times in a run of
// the page; the DOM draws the screen after that.
const WebglRestarts = 3;
const PageTitle = document.title;

const state = (window.accrue = {
  terminal: null,
  exitCode: null,
  runs: 0,
  firstFrameMs: null,
});

const wasm = compileProgram();

function compileProgram() {
  const url = new URL("accrue.wasm", import.meta.url);
  // Streaming needs the server to say application/wasm; any other server
  // gets the bytes compiled whole.
  return WebAssembly.compileStreaming(fetch(url)).catch(() =>
    fetch(url)
      .then((response) => response.arrayBuffer())
      .then((bytes) => WebAssembly.compile(bytes)),
  );
}

// The room the window leaves the cells, in CSS pixels: its width within
// the page's margins and the screen's border, and its height above the
// touch keys, where they are shown. The page's text below may scroll. The
// window is the layout viewport, which a phone's keyboard, shown over it,
// does not make smaller.
function screenRoom() {
  const size = (element, ...properties) =>
    properties.reduce((sum, property) => sum + (parseFloat(getComputedStyle(element)[property]) || 0), 0);
  const main = document.querySelector("main");
  const screen = document.getElementById("screen");
  const keys = document.getElementById("keys");
  const width =
    document.documentElement.getBoundingClientRect().width -
    size(main, "paddingLeft", "paddingRight") -
    size(screen, "paddingLeft", "paddingRight");
  const height =
    document.documentElement.clientHeight -
    size(main, "paddingTop") -
    size(screen, "paddingTop", "paddingBottom") -
    (keys.hidden ? 0 : keys.offsetHeight + size(keys, "marginTop"));
  return { width, height };
}

// The cell a font size gives, in device pixels, as xterm.js measures it:
// the font's advance and its ascent and descent, on a canvas of its own
// (which rounds the ascent and the descent each to CSS pixels), the
// advance rounded down and the height up to device pixels.
let measure = null;
function cellOf(size, dpr) {
  measure ??= new OffscreenCanvas(1, 1).getContext("2d");
  measure.font = `${size}px ${FontFamily}`;
  const metrics = measure.measureText("W");
  const exactWidth = metrics.width * dpr;
  const height = Math.ceil((metrics.fontBoundingBoxAscent + metrics.fontBoundingBoxDescent) * dpr);
  return { width: Math.floor(exactWidth), exactWidth, height };
}

// The least size between low and high for which holds(size), a test that
// is false below some size and true from there on.
function edgeOf(holds, low, high) {
  for (let step = 0; step < 30; ++step) {
    const middle = (low + high) / 2;
    if (holds(middle)) high = middle;
    else low = middle;
  }
  return high;
}

// The terminal's font size (in CSS pixels), letter spacing and line
// height, at which the 80 x 25 cells fill the room, up to the cells of
// the largest font size. A cell is chosen in whole device pixels first:
// the widest that fits (no wider than the largest size's), its height the
// largest size's in proportion. Then the font is the largest size whose
// glyphs fit in it, the rest of the cell given by the letter spacing and
// the line height. The page's margins are the window's, so zoom keeps the
// room the same in device pixels, and each zoom step gives a cell as
// large or larger, until the cells fill the window.
function screenFont() {
  const dpr = window.devicePixelRatio || 1;
  const room = screenRoom();
  const [across, down] = [(room.width * dpr) / 80, (room.height * dpr) / 25];
  const largest = cellOf(LargestFontPx, 1);
  const heightOf = (width) => Math.ceil((largest.height / largest.exactWidth) * width);
  let width = Math.min(cellOf(LargestFontPx, dpr).width, Math.floor(across));
  while (width > NarrowestCellPx && heightOf(width) > down) --width;
  width = Math.max(width, NarrowestCellPx);
  const height = heightOf(width);
  // The largest size, or where its glyphs do not fit, the sizes below the
  // least that does not fit whose glyphs are as large: the font is halfway
  // through them.
  const within = (size) => {
    const cell = cellOf(size, dpr);
    return cell.width <= width && cell.height <= height;
  };
  let fontSize = LargestFontPx;
  if (!within(fontSize)) {
    const top = edgeOf((size) => !within(size), 0, LargestFontPx);
    const glyph = cellOf(top - 1e-6, dpr);
    const bottom = edgeOf((size) => {
      const cell = cellOf(size, dpr);
      return cell.width >= glyph.width && cell.height >= glyph.height;
    }, 0, top);
    fontSize = (bottom + top) / 2;
  }
  const char = cellOf(fontSize, dpr);
  return { fontSize, letterSpacing: width - char.width, lineHeight: (height + 0.5) / char.height };
}

// The screen fitted to the room, and fitted again where that changed the
// room: a screen wider than a narrowed window shows a horizontal scroll
// bar, which is gone once it fits.
function fitScreen(terminal) {
  for (let pass = 0; pass < 2; ++pass) Object.assign(terminal.options, screenFont());
}

function makeTerminal() {
  const theme = { background: "#000000", foreground: "#AAAAAA", cursor: "#AAAAAA" };
  PaletteNames.forEach((name, i) => (theme[name] = Palette[i]));
  Terminal.strings.promptLabel = "Ввод ответа";
  Terminal.strings.tooMuchOutput = "Вывода слишком много, чтобы прочесть его вслух";
  const terminal = new Terminal({
    cols: 80,
    rows: 25,
    scrollback: 0,
    fontFamily: FontFamily,
    ...screenFont(),
    cursorStyle: "underline",
    cursorBlink: true,
    cursorInactiveStyle: "underline",
    drawBoldTextInBrightColors: false,
    minimumContrastRatio: 1,
    theme,
  });
  terminal.open(document.getElementById("screen"));
  // A phone's keyboard for numbers first: digits, the point and the minus
  // (the touch keys have the rest).
  terminal.textarea.setAttribute("inputmode", "decimal");
  // The program has no use for Tab: it moves the focus, as on any page.
  terminal.attachCustomKeyEventHandler(
    (event) => event.key !== "Tab" || event.ctrlKey || event.altKey || event.metaKey,
  );
  drawWithWebgl(terminal);
  window.addEventListener("resize", () => fitScreen(terminal));
  terminal.onBell(ringBell);
  return terminal;
}

// Drawn with WebGL, the block and line glyphs are xterm.js's own, filling
// their cells edge to edge as the text mode's do; where there is no WebGL,
// the DOM draws them in the font. A lost context is given up at once (the
// addon would wait 3 s for the browser to bring it back, the screen blank
// meanwhile): the DOM draws the screen, and a new context takes over where
// the browser gives one.
let webglLosses = 0;
function drawWithWebgl(terminal) {
  let webgl = null;
  try {
    webgl = new WebglAddon();
    terminal.loadAddon(webgl);
  } catch {
    webgl?.dispose();
    return;
  }
  const lost = () => {
    terminal.element.removeEventListener("webglcontextlost", lost, true);
    setTimeout(() => {
      webgl.dispose();
      if (++webglLosses <= WebglRestarts) drawWithWebgl(terminal);
    });
  };
  terminal.element.addEventListener("webglcontextlost", lost, true);
}

let audio = null;
function ringBell() {
  audio ??= new AudioContext();
  const tone = audio.createOscillator();
  const volume = audio.createGain();
  volume.gain.value = 0.05;
  tone.frequency.value = 800;
  tone.connect(volume).connect(audio.destination);
  tone.start();
  tone.stop(audio.currentTime + 0.1);
}

// The first picture is the first write that leaves a coloured cell; it is
// on the screen at the render after it.
function watchFirstFrame(terminal) {
  const parsed = terminal.onWriteParsed(() => {
    const cell = terminal.buffer.active.getLine(0)?.getCell(0);
    if (!cell || !cell.isBgRGB()) return;
    parsed.dispose();
    const rendered = terminal.onRender(() => {
      rendered.dispose();
      state.firstFrameMs = performance.now();
    });
  });
}

// Where the page has a touch screen, the keys a phone's keyboard lacks,
// under the screen. A tap leaves the focus in the terminal, so that the
// phone's keyboard stays up.
function setUpTouchKeys(terminal) {
  const keys = document.getElementById("keys");
  keys.hidden = navigator.maxTouchPoints === 0 && !matchMedia("(any-pointer: coarse)").matches;
  const tapped = (event) => event.target.closest("button") && event.preventDefault();
  keys.addEventListener("pointerdown", tapped);
  keys.addEventListener("mousedown", tapped);
  keys.addEventListener("click", (event) => {
    const button = event.target.closest("button");
    if (!button) return;
    terminal.input(KeyBytes[button.textContent] ?? button.textContent);
    // A button pressed from the keyboard keeps the focus.
    if (event.detail > 0) terminal.focus();
  });
}

// A long computation's progress: the share done and, once it can be told
// from the rate so far, the time left, as the terminal's title shows it
// ("37 % · 12 с"): the progress bar's value text and description, the
// line beside it, and the page's title. A screen reader is told it in a
// polite live region, at a calm pace: as the share enters another tenth,
// or ten seconds after it was last told.
const SayProgressEveryMs = 10000;
const progress = { startMs: 0, startDone: 0, saidMs: 0, saidTenth: -1 };
function showProgress(done, count) {
  const line = document.getElementById("progress");
  const said = document.getElementById("progress-said");
  if (done >= count) {
    line.hidden = true;
    said.textContent = "";
    document.title = PageTitle;
    return;
  }
  const now = performance.now();
  if (line.hidden) Object.assign(progress, { startMs: now, startDone: done, saidTenth: -1 });
  line.hidden = false;
  const percent = Math.floor((done * 100) / count);
  let text = `${percent} %`;
  let spoken = `Расчёт: ${percent} %`;
  if (done > progress.startDone && now > progress.startMs) {
    const perMs = (done - progress.startDone) / (now - progress.startMs);
    const seconds = Math.round((count - done) / perMs / 1000);
    text += ` · ${seconds} с`;
    spoken += `, ещё ${seconds} ${secondsWord(seconds)}`;
  }
  const bar = line.querySelector("progress");
  bar.value = count > 0 ? done / count : 0;
  bar.setAttribute("aria-valuetext", text);
  line.querySelector("span").textContent = text;
  document.title = `accrue: ${text}`;
  const tenth = Math.floor(percent / 10);
  if (tenth > progress.saidTenth || now - progress.saidMs >= SayProgressEveryMs) {
    Object.assign(progress, { saidMs: now, saidTenth: tenth });
    said.textContent = spoken;
  }
}

// "секунда", "секунды" or "секунд", as the number before it asks.
function secondsWord(count) {
  const [last, lastTwo] = [count % 10, count % 100];
  if (lastTwo >= 11 && lastTwo <= 14) return "секунд";
  return last === 1 ? "секунда" : last >= 2 && last <= 4 ? "секунды" : "секунд";
}

// What a screen reader is told of the screen: the log under it (read out
// as it grows) has the opening's texts, then the dialogue's lines as they
// come up in the input window, each prompt as soon as it stands there. The
// echo of keys the user typed is held back until the line ends, since a
// screen reader speaks the keys as they are typed; then the answer is read.
// The window is read anew after each write the terminal takes; it scrolls,
// so each look finds where the lines it had before stand now.
// The window, 0-based, right past the end, as the program tells it
// (onInputWindow) in its 1-based inclusive corners; empty until then.
const InputWindow = { left: 0, right: 0, top: 0, rows: 0 };
function takeInputWindow({ left, top, right, bottom }) {
  Object.assign(InputWindow, { left: left - 1, right, top: top - 1, rows: bottom - top + 1 });
}
const ShadowColours = [0xaa0000, 0x000000]; // the credit box's shadow, red on black
const reader = {
  log: null, // the log element
  cursorShown: false, // as the program last set it
  hidden: false, // the cursor was hidden since the run began: the opening is under way
  started: false, // the dialogue has begun: the opening is done
  ended: false, // the program has ended: nothing more to read
  rows: [], // the window's rows at the last look, each its full width
  // The line the cursor stands on: its row, what of it was said, the echo
  // of typed keys after that, its entry in the log once it has one.
  open: null,
  typed: "", // keys typed and not yet seen on the screen; \r for Enter
  erased: false, // Backspace or Esc was typed since the last look
};

function watchScreen(terminal) {
  reader.log = document.getElementById("dialogue");
  const cursor = (shown) => (params) => {
    if (params.includes(25)) {
      reader.cursorShown = shown;
      reader.hidden ||= !shown;
    }
    return false;
  };
  terminal.parser.registerCsiHandler({ prefix: "?", final: "h" }, cursor(true));
  terminal.parser.registerCsiHandler({ prefix: "?", final: "l" }, cursor(false));
  terminal.onData((data) => {
    for (const char of data) {
      if (char === "\x7f" || char === "\b" || char === "\x1b") reader.erased = true;
      else if (char === "\r" || char >= " ") reader.typed += char;
    }
  });
  terminal.onWriteParsed(() => lookAtScreen(terminal));
}

function resetReader() {
  reader.log.replaceChildren();
  Object.assign(reader, {
    cursorShown: false, hidden: false, started: false, ended: false,
    rows: [], open: null, typed: "", erased: false,
  });
}

function say(text) {
  const entry = document.createElement("p");
  entry.textContent = text;
  reader.log.append(entry);
  return entry;
}

// A screen row's text where it shows anything but the backdrop's pattern
// and the shadow on it, from column left to right (0-based, right past the
// end).
function rowText(terminal, y, left, right) {
  const buffer = terminal.buffer.active;
  const backdrop = buffer.getLine(0).getCell(0);
  const line = buffer.getLine(y);
  let text = "";
  for (let x = left; x < right; ++x) {
    const cell = line.getCell(x);
    const colours = [cell.getFgColor(), cell.getBgColor()];
    const pattern =
      cell.getChars() === backdrop.getChars() &&
      ((colours[0] === backdrop.getFgColor() && colours[1] === backdrop.getBgColor()) ||
        (colours[0] === ShadowColours[0] && colours[1] === ShadowColours[1]));
    text += pattern ? " " : cell.getChars() || " ";
  }
  return text.replace(/\s+/g, " ").trim();
}

// The opening's texts: the title, the pieces on the right (the example,
// the credit box), each read as one line, and the exit hint.
function sayOpening(terminal) {
  say(rowText(terminal, 0, 0, 80));
  let piece = [];
  for (let y = 1; y < 24; ++y) {
    const text = rowText(terminal, y, InputWindow.right, 80);
    if (text) piece.push(text);
    if ((!text || y === 23) && piece.length) {
      say(piece.join(" "));
      piece = [];
    }
  }
  say(rowText(terminal, 24, 0, 80));
}

function windowRows(terminal) {
  const buffer = terminal.buffer.active;
  const rows = [];
  for (let y = 0; y < InputWindow.rows; ++y)
    rows.push(buffer.getLine(InputWindow.top + y).translateToString(false, InputWindow.left, InputWindow.right));
  return rows;
}

// The cursor's row in the window and the text before it there (the
// prompt's closing blank included), or null outside the window.
function cursorLine(terminal, rows) {
  const buffer = terminal.buffer.active;
  const y = buffer.cursorY - InputWindow.top;
  const x = buffer.cursorX - InputWindow.left;
  if (y < 0 || y >= InputWindow.rows || x < 0 || x > InputWindow.right - InputWindow.left) return null;
  const row = rows[y];
  return { y, text: row.slice(0, Math.max(x, row.trimEnd().length)) };
}

// How far the window has scrolled since the last look: the least shift
// that brings the rows above the open line where they stand now, and puts
// the open line on a row that still begins with what was said of it and
// has not lost its echo (unless a key erased it).
function findShift(rows) {
  const { y, said, echo } = reader.open;
  for (let shift = 0; shift <= y; ++shift) {
    let fits = true;
    for (let i = 0; i + shift < y && fits; ++i) fits = rows[i] === reader.rows[i + shift];
    const line = rows[y - shift].trimEnd();
    if (fits && line.startsWith(said.trimEnd()) && (reader.erased || line.length >= (said + echo).trimEnd().length))
      return shift;
  }
  return y + 1;
}

// A line the cursor has come to: said as the program writes on it, from
// the first character on.
function openLine(y, text) {
  reader.open = { y, said: "", echo: "", entry: null };
  followLine(text);
}

function sayInLine(text) {
  const open = reader.open;
  if (open.entry) open.entry.append(text);
  else open.entry = say(text.trimStart());
}

// The open line as it stands now: what follows the echo of typed keys is
// the program's, and is said at once, with the echo before it.
function followLine(text) {
  const open = reader.open;
  if (!text.startsWith(open.said)) {
    open.entry = null;
    open.said = open.echo = "";
  }
  const beyond = text.slice(open.said.length);
  let kept = 0;
  while (kept < open.echo.length && kept < beyond.length && open.echo[kept] === beyond[kept]) ++kept;
  let echoed = kept;
  while (echoed < beyond.length && reader.typed[echoed - kept] === beyond[echoed]) ++echoed;
  reader.typed = reader.typed.slice(echoed - kept);
  if (echoed < beyond.length) {
    sayInLine(beyond);
    open.said = text;
    open.echo = "";
  } else {
    open.echo = beyond;
  }
}

// The open line once the cursor has left it: the rest of it is said, the
// answer typed on it among it. text is null where it scrolled out of sight.
function closeLine(text) {
  const open = reader.open;
  const line = text ?? open.said + open.echo;
  if (line.startsWith(open.said)) {
    const rest = line.slice(open.said.length);
    if (rest.trim()) sayInLine(rest);
  } else if (line.trimEnd() !== open.said.trimEnd()) {
    say(line.trim());
  }
  const enter = reader.typed.indexOf("\r");
  reader.typed = enter >= 0 ? reader.typed.slice(enter + 1) : "";
  reader.open = null;
}

function lookAtScreen(terminal) {
  if (reader.ended) return;
  const rows = windowRows(terminal);
  const cursor = reader.cursorShown ? cursorLine(terminal, rows) : null;
  if (!reader.started) {
    // The dialogue begins where the cursor, hidden during the opening, is
    // shown in the input window.
    if (!reader.hidden || !cursor) return;
    reader.started = true;
    sayOpening(terminal);
    for (const row of rows.slice(0, cursor.y)) if (row.trim()) say(row.trim());
    openLine(cursor.y, cursor.text);
  } else if (reader.open) {
    const y = reader.open.y - findShift(rows);
    if (cursor && cursor.y === y) {
      followLine(cursor.text);
    } else {
      closeLine(y >= 0 ? rows[y].trimEnd() : null);
      const end = cursor ? cursor.y : rows.findLastIndex((row) => row.trim()) + 1;
      for (let row = Math.max(y + 1, 0); row < end; ++row) if (rows[row].trim()) say(rows[row].trim());
      if (cursor) openLine(cursor.y, cursor.text);
    }
  } else if (cursor) {
    openLine(cursor.y, cursor.text);
  }
  reader.rows = rows;
  reader.erased = false;
}

// The program's last screen is read, and then how it ended.
function sayEnd(terminal, text) {
  lookAtScreen(terminal);
  if (reader.open) closeLine(windowRows(terminal)[reader.open.y].trimEnd());
  reader.ended = true;
  say(text);
}

function showEnd(code) {
  state.exitCode = code;
  showProgress(1, 1);
  const ended = document.getElementById("ended");
  const text = code === null ? "Программа остановилась из-за ошибки." : `Программа завершилась, код ${code}.`;
  document.getElementById("ended-text").textContent = text;
  sayEnd(state.terminal, text);
  ended.hidden = false;
  // The last screen stays where it stands, in view, where the button is
  // below the window's edge.
  document.getElementById("restart").focus({ preventScroll: true });
}

async function run(terminal) {
  state.exitCode = null;
  state.runs += 1;
  document.getElementById("ended").hidden = true;
  terminal.reset();
  resetReader();
  terminal.focus();
  const module = await wasm;
  await createAccrue({
    terminal,
    onEnd: showEnd,
    onProgress: showProgress,
    onInputWindow: takeInputWindow,
    onAbort: () => showEnd(null),
    instantiateWasm(imports, receive) {
      WebAssembly.instantiate(module, imports).then((instance) => receive(instance, module));
      return {};
    },
  });
}

async function start() {
  // The cells are measured in the screen's font, so it comes first.
  await document.fonts.load(`20px ${FontFamily}`, "АЯ█");
  const terminal = makeTerminal();
  state.terminal = terminal;
  setUpTouchKeys(terminal);
  // The room left for the cells is known once the touch keys are shown.
  fitScreen(terminal);
  watchFirstFrame(terminal);
  watchScreen(terminal);
  document.getElementById("restart").addEventListener("click", () => run(terminal));
  await run(terminal);
}

start();
