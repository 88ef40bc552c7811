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

// The largest font size, up to 20 px, at which the screen fits the window.
function fontSize() {
  const byWidth = (window.innerWidth - 56) / (80 * CellWidthEm);
  const byHeight = (window.innerHeight - 160) / (25 * CellHeightEm);
  return Math.max(10, Math.min(20, Math.floor(Math.min(byWidth, byHeight))));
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
  watchFirstFrame(terminal);
  document.getElementById("restart").addEventListener("click", () => run(terminal));
  await run(terminal);
}

start();
