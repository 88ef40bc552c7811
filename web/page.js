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
// The font's advance and line height, in ems.
const CellWidthEm = 0.6021;
const CellHeightEm = 1.17;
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
    document.documentElement.clientWidth -
    size(main, "paddingLeft", "paddingRight") -
    size(screen, "paddingLeft", "paddingRight");
  const height =
    document.documentElement.clientHeight -
    size(main, "paddingTop") -
    size(screen, "paddingTop", "paddingBottom") -
    (keys.hidden ? 0 : keys.offsetHeight + size(keys, "marginTop"));
  return { width, height };
}

// The font size, in CSS pixels, at which the 80 x 25 cells fill the room,
// up to the largest. A cell is a whole number of device pixels (xterm.js
// rounds the advance down and the line height up to them), so the size
// is aimed halfway into the widest whole cell that fits across, and a
// pixel short of the tallest that fits down (the font's ascent and descent
// are rounded each).
function fontSize() {
  const dpr = window.devicePixelRatio || 1;
  const room = screenRoom();
  const across = Math.max(NarrowestCellPx, Math.floor((room.width * dpr) / 80));
  const down = Math.floor((room.height * dpr) / 25);
  const byWidth = (across + 0.5) / (CellWidthEm * dpr);
  const byHeight = (down - 1) / (CellHeightEm * dpr);
  const smallest = (NarrowestCellPx + 0.5) / (CellWidthEm * dpr);
  return Math.max(smallest, Math.min(LargestFontPx, byWidth, byHeight));
}

function makeTerminal() {
  const theme = { background: "#000000", foreground: "#AAAAAA", cursor: "#AAAAAA" };
  PaletteNames.forEach((name, i) => (theme[name] = Palette[i]));
  const terminal = new Terminal({
    cols: 80,
    rows: 25,
    scrollback: 0,
    fontFamily: FontFamily,
    fontSize: fontSize(),
    lineHeight: 1,
    letterSpacing: 0,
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
  // Drawn with WebGL, the block and line glyphs are xterm.js's own, filling
  // their cells edge to edge as the text mode's do; where there is no WebGL,
  // the DOM draws them in the font.
  try {
    const webgl = new WebglAddon();
    webgl.onContextLoss(() => webgl.dispose());
    terminal.loadAddon(webgl);
  } catch {}
  window.addEventListener("resize", () => (terminal.options.fontSize = fontSize()));
  terminal.onBell(ringBell);
  return terminal;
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

function showProgress(done, count) {
  const line = document.getElementById("progress");
  line.hidden = done >= count;
  line.querySelector("progress").value = count > 0 ? done / count : 0;
}

function showEnd(code) {
  state.exitCode = code;
  document.getElementById("progress").hidden = true;
  const ended = document.getElementById("ended");
  document.getElementById("ended-text").textContent =
    code === null ? "Программа остановилась из-за ошибки." : `Программа завершилась, код ${code}.`;
  ended.hidden = false;
  document.getElementById("restart").focus();
}

async function run(terminal) {
  state.exitCode = null;
  state.runs += 1;
  document.getElementById("ended").hidden = true;
  terminal.reset();
  terminal.focus();
  const module = await wasm;
  await createAccrue({
    terminal,
    onEnd: showEnd,
    onProgress: showProgress,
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
  terminal.options.fontSize = fontSize();
  watchFirstFrame(terminal);
  document.getElementById("restart").addEventListener("click", () => run(terminal));
  await run(terminal);
}

start();
