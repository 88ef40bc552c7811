// End-to-end tests of the page in headless Chromium: the program compiled to
// WebAssembly, on xterm.js, typed at through the browser's own keyboard
// events and read back from the terminal's buffer, cell by cell with its
// 24-bit colours. Results are held against the native program's batch mode
// on the same answers.
//
// Environment: ACCRUE_WEB_PAGE, the built page's folder; ACCRUE_NATIVE, the
// native program; ACCRUE_WEB_OUT, where the screenshot and the page's size
// and start time are written; CHROMIUM, the browser (/usr/bin/chromium).
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { after, before, test } from "node:test";
import { pathToFileURL } from "node:url";
import { inflateSync } from "node:zlib";

const require = createRequire(new URL("../../web/package.json", import.meta.url));
const puppeteer = require("puppeteer-core");
const AxeSource = readFileSync(require.resolve("axe-core/axe.min.js"), "utf8");
const { serve } = await import(new URL("../../web/serve.mjs", import.meta.url));

const PageFolder = process.env.ACCRUE_WEB_PAGE;
const Native = process.env.ACCRUE_NATIVE;
const Out = process.env.ACCRUE_WEB_OUT;
const Browser = process.env.CHROMIUM ?? "/usr/bin/chromium";
assert.ok(PageFolder && Native && Out, "ACCRUE_WEB_PAGE, ACCRUE_NATIVE and ACCRUE_WEB_OUT are needed");

// The text-mode palette, as 24-bit values: a cell's colours in it give its
// attribute byte back.
const Palette = [
  0x000000, 0x0000aa, 0x00aa00, 0x00aaaa, 0xaa0000, 0xaa00aa, 0xaa5500, 0xaaaaaa,
  0x555555, 0x5555ff, 0x55ff55, 0x55ffff, 0xff5555, 0xff55ff, 0xffff55, 0xffffff,
];

const AmountPrompt = "Исходная величина: ";
const RatePrompt = "Процентная ставка: ";
const CountPrompt = "Сколько раз начислить?: ";
const ErrorLine = "Неверный формат вводимого числа. Попробуйте еще раз:";
const ResultLabel = " Итоговая сумма: ";
// The opening and the dialogue's first prompt take under 3 s.
const OpeningMs = 20000;

let server, browser, url, profile;

// Chromium's home and XDG folders within its profile folder, which is
// removed after it: what it writes outside the profile (its crash reports
// in ~/.config/chromium, dconf's in $XDG_RUNTIME_DIR) goes there too.
function browserEnvironment(folder) {
  const runtime = join(folder, "run");
  mkdirSync(runtime, { mode: 0o700 });
  return {
    ...process.env,
    HOME: folder,
    XDG_CONFIG_HOME: join(folder, ".config"),
    XDG_CACHE_HOME: join(folder, ".cache"),
    XDG_DATA_HOME: join(folder, ".local", "share"),
    XDG_RUNTIME_DIR: runtime,
  };
}

before(async () => {
  server = await serve(PageFolder, 0);
  url = `http://127.0.0.1:${server.address().port}/`;
  profile = mkdtempSync(join(tmpdir(), "accrue-chromium-"));
  const args = [
    "--headless",
    "--disable-gpu",
    "--no-first-run",
    "--disable-background-networking",
    "--disable-component-update",
    "--disable-sync",
    `--user-data-dir=${profile}`,
  ];
  if (process.getuid?.() === 0) args.push("--no-sandbox");
  browser = await puppeteer.launch({
    executablePath: Browser, ignoreDefaultArgs: true, args, env: browserEnvironment(profile),
  });
});

after(async () => {
  await browser?.close();
  server?.close();
  if (profile) rmSync(profile, { recursive: true, force: true });
});

// A new page in a context of its own (nothing cached), the program started.
async function openPage() {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  const errors = [];
  page.on("pageerror", (error) => errors.push(error.message));
  page.errors = errors;
  await page.setViewport({ width: 1100, height: 760 });
  await page.goto(url);
  return page;
}

// The screen as xterm.js holds it: 25 rows of 80 cells, each its glyph and
// its attribute byte (-1 for a colour outside the palette or none at all),
// the cursor 1-based, whether it is shown and how.
function readScreen(page) {
  return page.evaluate((palette) => {
    const { terminal, exitCode } = window.accrue;
    const buffer = terminal.buffer.active;
    const colour = (rgb, set) => (set ? palette.indexOf(rgb) : -1);
    const rows = [];
    for (let y = 0; y < 25; ++y) {
      const line = buffer.getLine(y);
      const cells = [];
      for (let x = 0; x < 80; ++x) {
        const cell = line.getCell(x);
        const fg = colour(cell.getFgColor(), cell.isFgRGB());
        const bg = colour(cell.getBgColor(), cell.isBgRGB());
        cells.push({ ch: cell.getChars() || " ", attr: fg < 0 || bg < 0 ? -1 : bg * 16 + fg });
      }
      rows.push(cells);
    }
    // Whether the cursor is shown, and its shape, xterm.js keeps in its
    // core alone, as the pinned version has it.
    const core = terminal._core.coreService;
    return {
      rows,
      text: rows.map((cells) => cells.map((cell) => cell.ch).join("")),
      cursor: [buffer.cursorX + 1, buffer.cursorY + 1],
      cursorShown: !core.isCursorHidden,
      cursorStyle: core.decPrivateModes.cursorStyle,
      cursorBlink: core.decPrivateModes.cursorBlink,
      exitCode,
    };
  }, Palette);
}

// Waits until the cursor stands right after prompt, at the window's left
// column (3) on a row of its own.
async function waitForPrompt(page, prompt, timeout = OpeningMs) {
  await page.waitForFunction(
    (prompt) => {
      const buffer = window.accrue.terminal.buffer.active;
      const row = buffer.getLine(buffer.cursorY).translateToString();
      return buffer.cursorX === 2 + prompt.length && row.slice(2, buffer.cursorX) === prompt;
    },
    { polling: 50, timeout },
    prompt,
  );
}

async function waitForEnd(page, timeout = 10000) {
  await page.waitForFunction(() => window.accrue.exitCode !== null, { polling: 50, timeout });
  return page.evaluate(() => window.accrue.exitCode);
}

async function answer(page, text) {
  await page.keyboard.type(text);
  await page.keyboard.press("Enter");
}

// Answers a prompt for the amount with a long accrual of count steps, each
// adding a tiny share, so that the computation's progress shows.
async function startLongAccrual(page, count) {
  await answer(page, "1");
  await waitForPrompt(page, RatePrompt);
  await answer(page, "1e-9");
  await waitForPrompt(page, CountPrompt);
  await answer(page, count);
}

async function pressBreak(page) {
  await page.keyboard.down("Control");
  await page.keyboard.press("c");
  await page.keyboard.up("Control");
}

// Asks one accrual and reads its result line: the row two above the next
// amount prompt, under the echoed count.
async function accrue(page, amount, rate, count) {
  await waitForPrompt(page, AmountPrompt);
  await answer(page, amount);
  await waitForPrompt(page, RatePrompt);
  await answer(page, rate);
  await waitForPrompt(page, CountPrompt);
  await answer(page, count);
  await page.waitForFunction(
    (countLine, label) => {
      const buffer = window.accrue.terminal.buffer.active;
      const row = (y) => (y >= 0 ? buffer.getLine(y).translateToString().slice(2, 67) : "");
      return row(buffer.cursorY).startsWith("Исходная величина: ") &&
             row(buffer.cursorY - 3).trimEnd() === countLine &&
             row(buffer.cursorY - 2).startsWith(label);
    },
    { polling: 50, timeout: 60000 },
    CountPrompt + count,
    ResultLabel,
  );
  const screen = await readScreen(page);
  const y = screen.cursor[1] - 3;
  return { text: screen.text[y].slice(2, 67).trimEnd(), cells: screen.rows[y].slice(2, 67), screen };
}

// The native program's results for the same answers, one a line.
function nativeResults(answers) {
  const input = answers.map((triple) => triple.join(" ")).join("\n") + "\n0\n";
  return execFileSync(Native, ["--batch"], { input, encoding: "utf8" }).trimEnd().split("\n");
}

// The layout, shared with the terminal's test: one letter per cell by the
// piece whose attribute the cell has.
const Opening = JSON.parse(readFileSync(new URL("../opening_layout.json", import.meta.url), "utf8"));
const Layout = Opening.layout.join("\n");

// The layout of a screen in the shared letters, or null where two pieces
// share a colour in this run and cannot be told apart.
function layoutOf(screen) {
  const attr = (x, y) => screen.rows[y - 1][x - 1].attr;
  const pieces = Object.entries(Opening.legend);
  const legend = new Map(pieces.map(([mark, piece]) => [piece.attribute ?? attr(...piece.cell), mark]));
  if (legend.size < pieces.length) return null;
  return screen.rows.map((cells) => cells.map((cell) => legend.get(cell.attr) ?? "?").join("")).join("\n");
}

test("the opening leaves its layout, in the text-mode palette, and the first prompt", async () => {
  let screen = null;
  let layout = null;
  for (let run = 0; run < 6 && layout === null; ++run) {
    const page = await openPage();
    await waitForPrompt(page, AmountPrompt);
    screen = await readScreen(page);
    layout = layoutOf(screen);
    assert.ok(
      await page.evaluate(() => document.activeElement?.classList.contains("xterm-helper-textarea")),
      "the terminal has the keyboard from the start",
    );
    assert.deepEqual(page.errors, []);
    await page.browserContext().close();
  }
  assert.notEqual(layout, null, "six runs, each with two pieces of one colour");
  for (const [y, cells] of screen.rows.entries())
    for (const [x, cell] of cells.entries()) assert.notEqual(cell.attr, -1, `cell ${x + 1}, ${y + 1}`);
  assert.equal(layout, Layout);
  const text = screen.text;
  assert.equal(text[0].slice(6, 62), " ВЫЧИСЛЕНИЕ РЕЗУЛЬТАТОВ МНОГОКРАТНОЙ НАКРУТКИ ПРОЦЕНТОВ ");
  assert.equal(text[24].slice(5, 64), " Для выхода из программы задайте нулевую исходную величину ");
  const panel = ["Пример:", "С 10 рублей", "при ставке", "0.5% в год", "за 100 лет", "получим", "16.47 руб."];
  for (const [i, line] of panel.entries()) assert.equal(text[7 + i].slice(69, 69 + line.length), line);
  // The credit box: its top and bottom rows blank, text on the rows between.
  const box = text.slice(18, 23).map((row) => row.slice(67, 76));
  assert.equal(box[0], " ".repeat(9));
  assert.equal(box[4], " ".repeat(9));
  assert.ok(!box.slice(1, 3).includes(" ".repeat(9)), box.join("|"));
  // The emblem is gone: the working area is blank, the backdrop's pattern
  // stands everywhere else the layout says backdrop or shadow.
  const pattern = screen.rows[0][0].ch;
  for (const [y, row] of Layout.split("\n").entries())
    for (const [x, mark] of [...row].entries()) {
      if (mark === ".") assert.equal(screen.rows[y][x].ch, " ", `cell ${x + 1}, ${y + 1}`);
      if ("br".includes(mark)) assert.equal(screen.rows[y][x].ch, pattern, `cell ${x + 1}, ${y + 1}`);
    }
  assert.deepEqual(screen.cursor, [22, 2]);
  assert.ok(screen.cursorShown);
  assert.equal(screen.cursorStyle, "underline");
  assert.equal(screen.cursorBlink, true);
  assert.equal(screen.exitCode, null);
});

test("the example gives 16.47 in white on blue", async () => {
  const page = await openPage();
  const result = await accrue(page, "10", "0.5", "100");
  assert.equal(result.text, `${ResultLabel}16.47`);
  // The label, the number and one blank after it, bright white on blue.
  const line = result.cells.slice(0, ResultLabel.length + 6);
  assert.deepEqual(line.map((cell) => cell.attr), line.map(() => 0x1f));
  assert.equal(result.cells[ResultLabel.length + 6].attr, 0x07);
  await page.screenshot({ path: join(Out, "web-dialogue.png") });
  assert.deepEqual(page.errors, []);
  await page.browserContext().close();
});

test("an answer that is not a number gets the error line and the question again", async () => {
  const page = await openPage();
  await waitForPrompt(page, AmountPrompt);
  // Esc alone, with nothing after it, erases the line once its wait is out.
  await page.keyboard.type("77");
  await waitForPrompt(page, AmountPrompt + "77");
  await page.keyboard.press("Escape");
  await waitForPrompt(page, AmountPrompt, 2000);
  await answer(page, "абв");
  await waitForPrompt(page, AmountPrompt);
  const screen = await readScreen(page);
  assert.deepEqual(screen.cursor, [22, 4]);
  assert.equal(screen.text[1].slice(2, 67).trimEnd(), `${AmountPrompt}абв`);
  assert.equal(screen.text[2].slice(2, 67).trimEnd(), ErrorLine);
  // The second answer is taken.
  await answer(page, "5");
  await waitForPrompt(page, RatePrompt);
  assert.equal((await readScreen(page)).cursor[1], 5);
  await page.browserContext().close();
});

test("a zero amount ends the program, the bottom row cleared; it starts again", async () => {
  const page = await openPage();
  await waitForPrompt(page, AmountPrompt);
  await answer(page, "0");
  assert.equal(await waitForEnd(page), 0);
  const screen = await readScreen(page);
  assert.equal(screen.text[24], " ".repeat(80));
  assert.deepEqual(screen.rows[24].map((cell) => cell.attr), screen.rows[24].map(() => 0x07));
  // The rest of the last screen stays.
  assert.equal(screen.text[0].slice(6, 62), " ВЫЧИСЛЕНИЕ РЕЗУЛЬТАТОВ МНОГОКРАТНОЙ НАКРУТКИ ПРОЦЕНТОВ ");
  assert.equal(screen.text[1].slice(2, 67).trimEnd(), `${AmountPrompt}0`);
  // The cursor stays where the native program leaves it.
  assert.equal(screen.cursorShown, true);
  assert.deepEqual(screen.cursor, [1, 25]);
  // Keys after the end are nobody's; the button starts a new run.
  await page.keyboard.type("123");
  const restart = await page.waitForSelector("#restart", { visible: true });
  assert.equal(await restart.evaluate((button) => button.textContent), "Начать заново");
  await restart.click();
  await waitForPrompt(page, AmountPrompt);
  const again = await readScreen(page);
  assert.equal(again.exitCode, null);
  assert.equal(again.text[1].slice(2, 67).trimEnd(), AmountPrompt.trimEnd());
  assert.equal(await page.$eval("#ended", (line) => line.hidden), true);
  const result = await accrue(page, "10", "0.5", "100");
  assert.equal(result.text, `${ResultLabel}16.47`);
  assert.deepEqual(page.errors, []);
  await page.browserContext().close();
});

test("Ctrl-C ends the program at once, in the opening's pauses too", async () => {
  const page = await openPage();
  // The title is written, then a pause of 256 ms: the break key comes as
  // soon as the terminal has the title, and the program's answer is the
  // write of its "^C".
  await page.evaluate(() => {
    const { terminal } = window.accrue;
    const times = (window.breakTimes = {});
    const parsed = terminal.onWriteParsed(() => {
      if (!terminal.buffer.active.getLine(0).translateToString().includes("ВЫЧИСЛЕНИЕ")) return;
      parsed.dispose();
      times.pressed = performance.now();
      terminal.input("\x03");
    });
    const write = terminal.write.bind(terminal);
    terminal.write = (data, callback) => {
      if (new TextDecoder().decode(data).includes("^C")) times.ended ??= performance.now();
      write(data, callback);
    };
  });
  assert.equal(await waitForEnd(page), 255);
  const { pressed, ended } = await page.evaluate(() => window.breakTimes);
  assert.ok(ended - pressed < 50, `ended ${ended - pressed} ms after Ctrl-C`);
  const screen = await readScreen(page);
  assert.ok(!screen.text[24].includes("Для выхода"), "the opening went on");
  assert.ok(screen.text.some((row) => row.includes("^C")), screen.text.join("\n"));
  assert.equal(await page.$eval("#ended", (line) => line.hidden), false);
  assert.deepEqual(page.errors, []);
  await page.browserContext().close();
});

test("a long accrual shows its progress on the page and ends at Ctrl-C", async () => {
  const page = await openPage();
  await waitForPrompt(page, AmountPrompt);
  await startLongAccrual(page, "2147483647");
  // The page has its turn during the computation: the progress is drawn.
  await page.waitForSelector("#progress", { visible: true, timeout: 10000 });
  await page.waitForFunction(() => document.querySelector("#progress progress").value > 0, {
    polling: 50,
    timeout: 10000,
  });
  const pressed = Date.now();
  await pressBreak(page);
  assert.equal(await waitForEnd(page), 255);
  assert.ok(Date.now() - pressed < 1000, `ended ${Date.now() - pressed} ms after Ctrl-C`);
  assert.equal(await page.$eval("#progress", (line) => line.hidden), true);
  const screen = await readScreen(page);
  assert.equal(screen.text[screen.cursor[1] - 2].slice(2, 67).trimEnd(), "^C");
  await page.browserContext().close();
});

// The page's stack: where it starts, read from the program (the stack
// pointer is its first global, which starts at the stack's top), and how
// large it is (web/CMakeLists.txt). It grows down from its top.
function pageStack() {
  const wasm = readFileSync(join(PageFolder, "accrue.wasm"));
  let at = 8;
  const leb = (signed) => {
    let value = 0n;
    let shift = 0n;
    let byte;
    do {
      byte = wasm[at++];
      value |= BigInt(byte & 0x7f) << shift;
      shift += 7n;
    } while (byte & 0x80);
    if (signed && byte & 0x40) value -= 1n << shift;
    return Number(value);
  };
  let top = null;
  while (at < wasm.length && top === null) {
    const section = wasm[at++];
    const size = leb(false);
    const end = at + size;
    if (section === 6) {
      leb(false); // the count of globals
      assert.equal(wasm[at], 0x7f, "an i32 global first");
      assert.equal(wasm[at + 2], 0x41, "set by i32.const");
      at += 3;
      top = leb(true);
    }
    at = end;
  }
  const build = readFileSync(new URL("../../web/CMakeLists.txt", import.meta.url), "utf8");
  const size = Number(build.match(/-sTOTAL_STACK=(\d+)/)[1]);
  return { top, size };
}

// The deepest conversions, first thing after the opening: a rounding edge
// of 60 digits, which the exact comparison decides, and the tokens of 64
// characters nearest to an edge, which the second bound does; their
// results against the native program's, and the most of the page's stack
// that anything took until then, painted before the program starts,
// within 16 KB.
test("the deepest conversions first thing, within 16 KB of the page's stack", async (t) => {
  const answers = [
    ["255999999999999999993061106096092771622352302074432373046875E-57",
     "92162127166143920776032781300579666497957632462893464520012E-485", "1"],
    ["550071242957926554825695742460601747435090828327374136310403E421",
     "255999999999999999993061106096092771622352302074432373046876E-57", "2"],
  ];
  const native = nativeResults(answers);
  const stack = pageStack();
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  const errors = [];
  page.on("pageerror", (error) => errors.push(error.message));
  await page.evaluateOnNewDocument(({ top, size }) => {
    const instantiate = WebAssembly.instantiate;
    WebAssembly.instantiate = async (...args) => {
      const made = await instantiate.apply(WebAssembly, args);
      const instance = made.instance ?? made;
      const memory = Object.values(instance.exports).find((e) => e instanceof WebAssembly.Memory);
      new Uint8Array(memory.buffer, top - size, size).fill(0xa5);
      window.pageStack = { memory, top, size };
      return made;
    };
  }, stack);
  await page.setViewport({ width: 1100, height: 760 });
  await page.goto(url);
  const web = [];
  for (const [amount, rate, count] of answers) {
    const result = await accrue(page, amount, rate, count);
    web.push(result.text.slice(ResultLabel.length).trimStart());
  }
  assert.deepEqual(web, native);
  const reached = await page.evaluate(() => {
    const { memory, top, size } = window.pageStack;
    const bytes = new Uint8Array(memory.buffer, top - size, size);
    return size - bytes.findIndex((byte) => byte !== 0xa5);
  });
  t.diagnostic(`the page's stack reached ${reached} of its ${stack.size} bytes`);
  assert.ok(reached < 16 * 1024, `${reached} bytes of stack`);
  assert.deepEqual(errors, []);
  await context.close();
});

test("results equal the native program's; an overflow ends with error 205", async () => {
  const answers = [
    ["10", "0.5", "100"],
    ["1000", "7.25", "30"],
    ["-12.25", "3", "$10"],
    ["0.1", "33.3", "1000"],
    ["1e35", "10", "20"],
    ["1", "1e-9", "3000000"],
  ];
  const native = nativeResults(answers);
  const page = await openPage();
  const web = [];
  for (const [amount, rate, count] of answers) {
    const result = await accrue(page, amount, rate, count);
    // The screen's scientific form has a blank before it, where batch mode
    // writes the number alone.
    web.push(result.text.slice(ResultLabel.length).trimStart());
  }
  assert.deepEqual(web, native);
  // The overflow's message stands where the result would.
  await waitForPrompt(page, AmountPrompt);
  await answer(page, "1e4900");
  await waitForPrompt(page, RatePrompt);
  await answer(page, "1e10");
  await waitForPrompt(page, CountPrompt);
  await answer(page, "10");
  assert.equal(await waitForEnd(page), 205);
  const screen = await readScreen(page);
  const message = screen.text[screen.cursor[1] - 2].slice(2, 67).trimEnd();
  let nativeMessage = "";
  try {
    execFileSync(Native, ["--batch"], { input: "1e4900 1e10 10\n", encoding: "utf8", stdio: "pipe" });
  } catch (error) {
    assert.equal(error.status, 205);
    nativeMessage = (error.stdout + error.stderr).trim();
  }
  assert.equal(message, nativeMessage);
  assert.deepEqual(page.errors, []);
  await page.browserContext().close();
});

test("the page's size as sent, and its start", async (t) => {
  const page = await (await browser.createBrowserContext()).newPage();
  const session = await page.createCDPSession();
  await session.send("Network.enable");
  const urls = new Map();
  const sizes = new Map();
  session.on("Network.responseReceived", (event) => urls.set(event.requestId, event.response.url));
  session.on("Network.loadingFinished", (event) =>
    sizes.set(urls.get(event.requestId), event.encodedDataLength));
  await page.setViewport({ width: 1100, height: 760 });
  await page.goto(url);
  await page.waitForFunction(() => window.accrue.firstFrameMs !== null, { polling: 50, timeout: OpeningMs });
  await waitForPrompt(page, AmountPrompt);
  const firstFrameMs = await page.evaluate(() => window.accrue.firstFrameMs);
  const sent = Object.fromEntries([...sizes].map(([address, size]) => [new URL(address).pathname.slice(1), size]));
  const total = Object.values(sent).reduce((sum, size) => sum + size, 0);
  const report = { firstFrameMs: Math.round(firstFrameMs), totalBytes: total, bytes: sent };
  writeFileSync(join(Out, "web-report.json"), JSON.stringify(report, null, 2) + "\n");
  t.diagnostic(`first frame ${report.firstFrameMs} ms after the start of loading`);
  t.diagnostic(`sent ${total} bytes: ${JSON.stringify(sent)}`);
  // Every file was sent compressed where compression helps, nothing else
  // was asked for, and the program itself stays small.
  assert.deepEqual(Object.keys(sent).sort(), [
    "", "accrue.js", "accrue.wasm", "addon-webgl.mjs", "dejavu-sans-mono.woff2",
    "page.css", "page.js", "served.js", "xterm.css", "xterm.mjs",
  ]);
  assert.ok(sent["accrue.wasm"] < 32 * 1024, `the program is ${sent["accrue.wasm"]} bytes`);
  assert.ok(total < 256 * 1024, `the page is ${total} bytes`);
  assert.ok(firstFrameMs < 5000);
  await page.browserContext().close();
});

// Another Chromium, started as the one the tests share, with extra
// arguments; end() closes it and removes its profile.
async function launchBrowser(extra) {
  const folder = mkdtempSync(join(tmpdir(), "accrue-chromium-"));
  const args = [
    "--headless",
    "--disable-gpu",
    "--no-first-run",
    "--disable-background-networking",
    "--disable-component-update",
    "--disable-sync",
    `--user-data-dir=${folder}`,
    ...extra,
  ];
  if (process.getuid?.() === 0) args.push("--no-sandbox");
  const launched = await puppeteer.launch({
    executablePath: Browser, ignoreDefaultArgs: true, args, env: browserEnvironment(folder),
  });
  launched.end = async () => {
    await launched.close();
    rmSync(folder, { recursive: true, force: true, maxRetries: 10 });
  };
  return launched;
}

// A page as openPage has it, in a window of the given size and kind (a
// phone's: isMobile, hasTouch, deviceScaleFactor), in the shared browser
// unless another is given.
async function openPageOn(viewport, inBrowser = browser) {
  const context = await inBrowser.createBrowserContext();
  const page = await context.newPage();
  const errors = [];
  page.on("pageerror", (error) => errors.push(error.message));
  page.errors = errors;
  await page.setViewport(viewport);
  await page.goto(url);
  return page;
}

// A PNG's pixels (8-bit RGB or RGBA, not interlaced, as Chromium writes
// its screenshots): width, height, and RGBA bytes row by row.
function decodePng(png) {
  let width = 0, height = 0, channels = 0;
  const data = [];
  for (let at = 8; at < png.length;) {
    const length = png.readUInt32BE(at);
    const kind = png.toString("latin1", at + 4, at + 8);
    const chunk = png.subarray(at + 8, at + 8 + length);
    if (kind === "IHDR") {
      [width, height] = [chunk.readUInt32BE(0), chunk.readUInt32BE(4)];
      assert.ok(chunk[8] === 8 && [2, 6].includes(chunk[9]) && chunk[12] === 0, "an 8-bit RGB(A) PNG");
      channels = chunk[9] === 6 ? 4 : 3;
    }
    if (kind === "IDAT") data.push(chunk);
    at += 12 + length;
  }
  const raw = inflateSync(Buffer.concat(data));
  const stride = width * channels;
  const pixels = Buffer.alloc(width * height * 4, 255);
  let above = Buffer.alloc(stride);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    const line = Buffer.from(raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1)));
    for (let i = 0; i < stride; ++i) {
      const a = i >= channels ? line[i - channels] : 0, b = above[i], c = i >= channels ? above[i - channels] : 0;
      const paeth = () => {
        const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
        return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      };
      line[i] += [0, a, b, (a + b) >> 1, filter === 4 ? paeth() : 0][filter];
    }
    for (let x = 0; x < width; ++x) line.copy(pixels, (y * width + x) * 4, x * channels, x * channels + 3);
    above = line;
  }
  return { width, height, pixels };
}

// Where the cells stand on the page, in CSS pixels, and the window's size.
function screenBox(page) {
  return page.evaluate(() => {
    const box = document.querySelector("#screen .xterm-screen").getBoundingClientRect();
    return {
      left: box.left, top: box.top, right: box.right, bottom: box.bottom,
      cellWidth: box.width / 80, cellHeight: box.height / 25,
      windowWidth: document.documentElement.clientWidth, windowHeight: window.innerHeight,
      dpr: window.devicePixelRatio, fontSize: window.accrue.terminal.options.fontSize,
    };
  });
}

// The same, once the screen has stood still for a while after a change of
// the window.
async function settledScreenBox(page) {
  let box = null;
  for (let looks = 0; looks < 40; ++looks) {
    await new Promise((done) => setTimeout(done, 100));
    const now = await screenBox(page);
    if (JSON.stringify(now) === JSON.stringify(box)) return now;
    box = now;
  }
  return box;
}

// The picture of the screen's cells. Taken within the window: a picture
// beyond it would resize the window for a moment, and the page with it.
async function screenPicture(page) {
  return decodePng(await (await page.$("#screen .xterm-screen")).screenshot({ captureBeyondViewport: false }));
}

// The screen's picture, cell by cell: each cell's mean colour.
async function cellColours(page) {
  const image = await screenPicture(page);
  const cells = [];
  for (let row = 0; row < 25; ++row)
    for (let column = 0; column < 80; ++column) {
      const sum = [0, 0, 0];
      let count = 0;
      for (let y = Math.floor((row * image.height) / 25); y < Math.floor(((row + 1) * image.height) / 25); ++y)
        for (let x = Math.floor((column * image.width) / 80); x < Math.floor(((column + 1) * image.width) / 80); ++x) {
          for (let i = 0; i < 3; ++i) sum[i] += image.pixels[(y * image.width + x) * 4 + i];
          ++count;
        }
      cells.push(sum.map((value) => value / count));
    }
  return cells;
}

const PhoneViews = [
  ["portrait", { width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true }],
  ["landscape", { width: 844, height: 390, deviceScaleFactor: 3, isMobile: true, hasTouch: true }],
];

test("on a phone, upright and on its side, the whole screen fits, legible, its frames joined", async () => {
  // A browser whose screen has a phone's three device pixels to the CSS
  // pixel: where only emulated, xterm.js's WebGL canvas is drawn at the
  // wrong scale.
  const phone = await launchBrowser(["--force-device-scale-factor=3"]);
  try {
  for (const [name, viewport] of PhoneViews) {
    const page = await openPageOn(viewport, phone);
    const result = await accrue(page, "10", "0.5", "100");
    assert.equal(result.text, `${ResultLabel}16.47`, name);
    await page.screenshot({ path: join(Out, `web-phone-${name}.png`), captureBeyondViewport: false });
    const box = await screenBox(page);
    const where = `${name}: ${JSON.stringify(box)}`;
    assert.ok(box.left >= 0 && box.right <= box.windowWidth, where);
    assert.ok(box.top >= 0 && box.bottom <= box.windowHeight, where);
    // A cell takes at least the VGA font's 8 x 16 device pixels.
    assert.ok(box.cellWidth * box.dpr >= 8 && box.cellHeight * box.dpr >= 16, where);
    // Line glyphs join from cell to cell: a double line across eight cells
    // and down four, drawn once the program has ended, shows no gap.
    await answer(page, "0");
    assert.equal(await waitForEnd(page), 0);
    await page.evaluate(
      () =>
        new Promise((done) =>
          window.accrue.terminal.write("\x1b[0;97;40m\x1b[14;10H════════\x1b[15;20H║\x1b[16;20H║\x1b[17;20H║\x1b[18;20H║", () =>
            requestAnimationFrame(() => requestAnimationFrame(done)))),
    );
    const image = await screenPicture(page);
    const [cellX, cellY] = [image.width / 80, image.height / 25];
    const lit = (x, y) => image.pixels.subarray((y * image.width + x) * 4, (y * image.width + x) * 4 + 3).every((value) => value > 200);
    // The pixels from one place to another, two short of each end: the
    // picture of an element may stand a pixel off its cells.
    const band = (from, to) => Array.from({ length: Math.floor(to) - Math.ceil(from) - 4 }, (_, i) => Math.ceil(from) + 2 + i);
    for (const x of band(9 * cellX, 17 * cellX))
      assert.ok(band(13 * cellY - 2, 14 * cellY + 2).some((y) => lit(x, y)), `${name}: the line across has a gap at x = ${x}`);
    for (const y of band(14 * cellY, 18 * cellY))
      assert.ok(band(19 * cellX - 2, 20 * cellX + 2).some((x) => lit(x, y)), `${name}: the line down has a gap at y = ${y}`);
    assert.deepEqual(page.errors, []);
    await page.browserContext().close();
  }
  } finally {
    await phone.end();
  }
});

test("on a touch screen, keys under the screen send what Esc, Backspace, Enter and Ctrl-C send", async () => {
  // The keys' labels, their accessible names (Russian, beginning with the
  // label where it is a word), and how the keyboard types each.
  const keys = [
    ["Esc", "Esc — стереть строку", ["Escape"]],
    ["Backspace", "Backspace — стереть знак", ["Backspace"]],
    ["Enter", "Enter — отдать ответ", ["Enter"]],
    [".", "Точка", ["."]],
    ["-", "Минус", ["-"]],
    ["E", "E — порядок числа", ["E"]],
    ["$", "$ — шестнадцатеричное число", ["$"]],
    ["Ctrl-C", "Ctrl-C — прервать программу", ["Control", "c"]],
  ];
  const record = (page) =>
    page.evaluate(() => {
      window.sent = [];
      window.accrue.terminal.onData((data) => window.sent.push(data));
    });
  const takeSent = (page) => page.evaluate(() => window.sent.splice(0).join(""));
  // What the keyboard sends, on a desktop page, which shows no such keys.
  const desk = await openPage();
  await waitForPrompt(desk, AmountPrompt);
  assert.equal(await desk.$(`aria/${keys.at(-1)[1]}`), null);
  await record(desk);
  const sends = new Map();
  for (const [label, , presses] of keys) {
    for (const key of presses) await desk.keyboard.down(key);
    for (const key of [...presses].reverse()) await desk.keyboard.up(key);
    sends.set(label, await takeSent(desk));
  }
  assert.equal(sends.get("Ctrl-C"), "\x03");
  await desk.browserContext().close();
  // The same from the touch keys, each found by its accessible name, the
  // terminal keeping the focus throughout.
  const page = await openPageOn(PhoneViews[0][1]);
  await waitForPrompt(page, AmountPrompt);
  assert.equal(
    await page.evaluate(() => document.querySelector(".xterm-helper-textarea").inputMode),
    "decimal",
  );
  const group = (await accessibleNodes(page)).find((node) => node.role === "group");
  assert.deepEqual(
    group?.children?.map((node) => `${node.role}: ${node.name}`).sort(),
    keys.map(([, name]) => `button: ${name}`).sort(),
  );
  await record(page);
  // Pressed from the keyboard (Tab from the terminal leads to them), a key
  // sends the same and keeps the focus, so that Tab goes on from there.
  const focused = () => page.evaluate(() => document.activeElement?.getAttribute("aria-label") ?? document.activeElement?.className);
  for (const [[label, name], press] of [[keys[0], "Space"], [keys[1], "Enter"]]) {
    await page.keyboard.press("Tab");
    assert.equal(await focused(), name);
    await page.keyboard.press(press);
    assert.equal(await takeSent(page), sends.get(label), `${label} from the keyboard`);
    assert.equal(await focused(), name, `${label} from the keyboard`);
  }
  for (const [label, name] of keys) {
    const button = await page.$(`aria/${name}[role="button"]`);
    assert.ok(button, `no key named ${name}`);
    assert.equal(await button.evaluate((element) => element.textContent), label);
    await button.tap();
    assert.equal(await takeSent(page), sends.get(label), label);
    assert.ok(
      await page.evaluate(() => document.activeElement?.classList.contains("xterm-helper-textarea")),
      `${label} took the focus`,
    );
  }
  assert.equal(await waitForEnd(page), 255);
  assert.deepEqual(page.errors, []);
  await page.browserContext().close();
});

// The accessibility tree's nodes in document order, each its role, its
// name and its value text.
async function accessibleNodes(page) {
  const nodes = [];
  const walk = (node) => {
    nodes.push(node);
    for (const child of node.children ?? []) walk(child);
  };
  walk(await page.accessibility.snapshot({ interestingOnly: false }));
  return nodes;
}

// The lines the accessibility tree holds under the log of the dialogue.
async function dialogueLog(page) {
  const nodes = await accessibleNodes(page);
  const log = nodes.find((node) => node.role === "log");
  assert.ok(log, "no log in the accessibility tree");
  const lines = [];
  const texts = (node) =>
    node.role === "StaticText" ? [node.name] : (node.children ?? []).flatMap(texts);
  for (const entry of log.children ?? []) lines.push(texts(entry).join("").trim());
  return { name: log.name, lines };
}

test("a screen reader has each prompt, what is typed, the error line, the result and the progress", async () => {
  const page = await openPage();
  await waitForPrompt(page, AmountPrompt);
  const opening = [
    "ВЫЧИСЛЕНИЕ РЕЗУЛЬТАТОВ МНОГОКРАТНОЙ НАКРУТКИ ПРОЦЕНТОВ",
    "Пример: С 10 рублей при ставке 0.5% в год за 100 лет получим 16.47 руб.",
  ];
  const hint = "Для выхода из программы задайте нулевую исходную величину";
  // The prompt is there while the program waits at it.
  let log = await dialogueLog(page);
  assert.deepEqual(log.lines.slice(0, 2), opening);
  assert.equal(log.lines.at(-2), hint);
  assert.equal(log.lines.at(-1), AmountPrompt.trim());
  // The echo of keys typed is not said while they are typed; the answer is,
  // once it is given.
  await page.keyboard.type("абв");
  await waitForPrompt(page, AmountPrompt + "абв");
  assert.equal((await dialogueLog(page)).lines.at(-1), AmountPrompt.trim());
  await page.keyboard.press("Enter");
  const result = await accrue(page, "10", "0.5", "100");
  assert.equal(result.text, `${ResultLabel}16.47`);
  log = await dialogueLog(page);
  assert.equal(log.name, "Диалог программы");
  assert.deepEqual(log.lines.slice(log.lines.indexOf(hint) + 1), [
    `${AmountPrompt}абв`, ErrorLine, `${AmountPrompt}10`, `${RatePrompt}0.5`, `${CountPrompt}100`,
    `${ResultLabel}16.47`.trim(), AmountPrompt.trim(),
  ]);
  // The page's own labels are Russian, the terminal's input's among them.
  const nodes = await accessibleNodes(page);
  const input = nodes.find((node) => node.role === "textbox");
  assert.match(input?.name ?? "", /^[А-ЯЁа-яё ]+$/u, JSON.stringify(input));
  assert.ok(!nodes.some((node) => /Terminal|input/i.test(node.name ?? "")));
  // A long accrual: the progress bar, named, tells the share done and the
  // time left.
  await startLongAccrual(page, "2147483647");
  await page.waitForSelector("#progress", { visible: true, timeout: 10000 });
  await page.waitForFunction(() => / · \d+ с$/.test(document.querySelector("#progress progress").ariaValueText ?? ""), {
    polling: 50,
    timeout: 10000,
  });
  // The tree as the DevTools protocol gives it has no value texts: the same
  // text is the bar's description.
  const bar = (await accessibleNodes(page)).find((node) => node.role === "progressbar");
  assert.equal(bar?.name, "Расчёт");
  assert.match(bar?.description ?? "", /^\d{1,2} % · \d+ с$/u, JSON.stringify(bar));
  assert.match(await page.title(), /^accrue: \d{1,2} % · \d+ с$/u);
  await pressBreak(page);
  assert.equal(await waitForEnd(page), 255);
  log = await dialogueLog(page);
  assert.deepEqual(log.lines.slice(-3), [`${CountPrompt}2147483647`, "^C", "Программа завершилась, код 255."]);
  assert.deepEqual(page.errors, []);
  await page.browserContext().close();
});

test("Tab and Shift-Tab take the focus out of the terminal and back, and the focus shows", async () => {
  const page = await openPage();
  await waitForPrompt(page, AmountPrompt);
  const inTerminal = () =>
    page.evaluate(() => document.activeElement?.classList.contains("xterm-helper-textarea"));
  const ring = () =>
    page.$eval("#screen", (screen) => {
      const style = getComputedStyle(screen);
      return style.outlineStyle === "none" ? 0 : parseFloat(style.outlineWidth);
    });
  assert.ok(await inTerminal());
  assert.ok((await ring()) >= 2, "the screen shows no focus");
  await page.keyboard.press("Tab");
  assert.equal(await inTerminal(), false, "Tab stayed in the terminal");
  assert.equal(await ring(), 0);
  assert.ok(await page.evaluate(() => document.activeElement.matches(":focus-visible")));
  await page.keyboard.down("Shift");
  await page.keyboard.press("Tab");
  await page.keyboard.up("Shift");
  assert.ok(await inTerminal(), "Shift-Tab did not come back");
  assert.ok((await ring()) >= 2);
  // The program saw nothing of it.
  await answer(page, "5");
  await waitForPrompt(page, RatePrompt);
  assert.deepEqual((await readScreen(page)).cursor, [22, 3]);
  await page.browserContext().close();
});

// The browser's zoom steps from 100 % to 300 %.
const ZoomSteps = [1, 1.1, 1.25, 1.5, 1.75, 2, 2.5, 3];

// Zooms the page as the browser does: fewer CSS pixels in the window, more
// device pixels to each, the scroll bar as wide in device pixels as before
// (an emulated device scale would widen it).
async function zoomPage(page, width, height, zoom) {
  await page.evaluate((zoom) => {
    let style = document.getElementById("zoomed-scroll-bar");
    if (!style) {
      style = document.createElement("style");
      style.id = "zoomed-scroll-bar";
      document.head.append(style);
    }
    style.textContent = `html::-webkit-scrollbar { width: ${15 / zoom}px; background: #333 }
      html::-webkit-scrollbar-thumb { background: #888 }`;
  }, zoom);
  await page.setViewport({ width: Math.round(width / zoom), height: Math.round(height / zoom), deviceScaleFactor: zoom });
  await page.waitForFunction((zoom) => Math.abs(window.devicePixelRatio - zoom) < 1e-3, { polling: 50, timeout: 5000 }, zoom);
}

test("each zoom step makes the cells larger or leaves them, until the screen fills the window", async (t) => {
  const page = await openPageOn({ width: 1400, height: 950 });
  await waitForPrompt(page, AmountPrompt);
  for (const [width, height] of [[1400, 950], [1600, 1000], [1100, 760]]) {
    let before = { cellWidth: 0, cellHeight: 0 };
    const cells = [];
    for (const zoom of ZoomSteps) {
      await zoomPage(page, width, height, zoom);
      const box = await settledScreenBox(page);
      const cell = { cellWidth: Math.round(box.cellWidth * zoom), cellHeight: Math.round(box.cellHeight * zoom) };
      cells.push(`${Math.round(zoom * 100)} %: ${cell.cellWidth} x ${cell.cellHeight}`);
      const where = `${width} x ${height} at ${zoom * 100} %: ${JSON.stringify({ ...box, ...cell })}, before ${JSON.stringify(before)}`;
      assert.ok(box.left >= 0 && box.right <= box.windowWidth && box.top >= 0 && box.bottom <= box.windowHeight, where);
      assert.ok(cell.cellWidth >= before.cellWidth && cell.cellHeight >= before.cellHeight, where);
      // Either the cells are as wide as the 20 px font's advance makes them
      // at this zoom, or the screen fills the window: a device pixel more
      // across each cell (and two down) would take it past the window, less
      // a tenth for the margins.
      const advance = await page.evaluate(() => {
        const context = new OffscreenCanvas(1, 1).getContext("2d");
        context.font = '20px "DejaVu Sans Mono"';
        return context.measureText("W").width;
      });
      const fills = (cell.cellWidth + 1) * 80 > 0.9 * width || (cell.cellHeight + 2) * 25 > 0.9 * height;
      assert.ok(cell.cellWidth === Math.floor(advance * zoom) || fills, where);
      before = cell;
    }
    t.diagnostic(`${width} x ${height}: ${cells.join(", ")}`);
  }
  const result = await accrue(page, "10", "0.5", "100");
  assert.equal(result.text, `${ResultLabel}16.47`);
  assert.deepEqual(page.errors, []);
  await page.browserContext().close();
});

test("opened from a file, the page says that it must be served, and how", async () => {
  const page = await (await browser.createBrowserContext()).newPage();
  await page.goto(pathToFileURL(resolve(PageFolder, "index.html")).href, { waitUntil: "load" });
  const shown = await page.evaluate(() => document.body.innerText);
  assert.match(shown, /веб-сервера/u);
  assert.match(shown, /make serve-web/);
  assert.ok(!shown.includes("работает здесь"), shown);
  assert.equal(await page.$eval("#screen", (screen) => screen.checkVisibility()), false);
  await page.browserContext().close();
});

test("a lost WebGL context: the screen is drawn again at once", async () => {
  const page = await openPage();
  await waitForPrompt(page, AmountPrompt);
  // The cursor's cell may differ, as it blinks.
  const before = await cellColours(page);
  const lost = await page.evaluate(() => {
    for (const canvas of document.querySelectorAll("#screen canvas")) {
      const context = canvas.getContext("webgl2");
      if (context) {
        context.getExtension("WEBGL_lose_context").loseContext();
        return true;
      }
    }
    return false;
  });
  assert.ok(lost, "the screen is not drawn with WebGL");
  await new Promise((done) => setTimeout(done, 300));
  const after = await cellColours(page);
  const differing = after.filter((cell, i) => cell.some((value, j) => Math.abs(value - before[i][j]) > 24));
  assert.ok(differing.length <= 4, `${differing.length} of 2000 cells differ 300 ms after the loss`);
  // The screen goes on being drawn.
  const result = await accrue(page, "10", "0.5", "100");
  assert.equal(result.text, `${ResultLabel}16.47`);
  const drawn = await cellColours(page);
  const resultRow = result.screen.cursor[1] - 3;
  assert.ok(drawn[resultRow * 80 + 2].every((value, i) => Math.abs(value - [0, 0, 0xaa][i]) < 64), "the result line is not drawn");
  assert.deepEqual(page.errors, []);
  await page.browserContext().close();
});

test("a long accrual that finishes: its progress is gone at the next prompt", async () => {
  const page = await openPage();
  await waitForPrompt(page, AmountPrompt);
  await startLongAccrual(page, "80000000");
  await page.waitForSelector("#progress", { visible: true, timeout: 10000 });
  await waitForPrompt(page, AmountPrompt, 120000);
  assert.equal(await page.$eval("#progress", (line) => line.hidden), true);
  assert.equal(await page.title(), "accrue: многократное начисление процентов");
  const native = nativeResults([["1", "1e-9", "80000000"]]);
  const screen = await readScreen(page);
  assert.equal(screen.text[screen.cursor[1] - 3].slice(2, 67).trim(), `${ResultLabel}${native[0]}`.trim());
  await page.browserContext().close();
});

test("the cursor blinks at an idle prompt", async () => {
  const page = await openPage();
  await waitForPrompt(page, AmountPrompt);
  const box = await screenBox(page);
  const [x, y] = (await readScreen(page)).cursor;
  const clip = { x: box.left + (x - 1) * box.cellWidth, y: box.top + (y - 1) * box.cellHeight, width: box.cellWidth, height: box.cellHeight };
  const pictures = new Set();
  for (let i = 0; i < 5; ++i) {
    pictures.add((await page.screenshot({ clip, captureBeyondViewport: false })).toString("base64"));
    await new Promise((done) => setTimeout(done, 300));
  }
  assert.ok(pictures.size >= 2, "the cursor's cell looked the same for 1.2 s");
  await page.browserContext().close();
});

test("the server sends the page's own policy, and no other site can frame the page", async () => {
  const page = await openPage();
  const response = await page.goto(url);
  await waitForPrompt(page, AmountPrompt);
  const directives = (policy) => policy.split(";").map((item) => item.trim()).filter(Boolean).sort();
  const meta = await page.$eval('meta[http-equiv="Content-Security-Policy"]', (tag) => tag.content);
  assert.deepEqual(
    directives(response.headers()["content-security-policy"] ?? ""),
    directives(`${meta}; frame-ancestors 'none'`),
  );
  // A page elsewhere that frames it gets nothing of it.
  const framing = await (await browser.createBrowserContext()).newPage();
  await framing.setContent(`<iframe src="${url}"></iframe>`, { waitUntil: "load" });
  const frame = framing.frames().find((child) => child !== framing.mainFrame());
  assert.ok(frame, "no frame");
  assert.equal(await frame.evaluate(() => window.accrue === undefined && !document.querySelector("#screen")), true);
  await framing.browserContext().close();
  assert.deepEqual(page.errors, []);
  await page.browserContext().close();
});

// What axe-core finds wanting on the page as it stands: each rule broken,
// with the elements that break it.
async function accessibilityViolations(page) {
  await page.evaluate(AxeSource);
  const violations = await page.evaluate(async () => (await window.axe.run(document)).violations);
  return violations.map((violation) => `${violation.id} (${violation.impact}): ${violation.nodes.map((node) => node.target).join(", ")}`);
}

test("axe-core finds nothing wanting: at a prompt, in a long accrual, after the end, on a phone", async () => {
  const page = await openPage();
  await waitForPrompt(page, AmountPrompt);
  // The heading names the program, for a screen reader alone.
  const heading = (await accessibleNodes(page)).find((node) => node.role === "heading" && node.level === 1);
  assert.match(heading?.name ?? "", /^accrue: .*процентов$/u, JSON.stringify(heading));
  const size = await page.$eval("h1", (element) => {
    const box = element.getBoundingClientRect();
    return { width: box.width, height: box.height };
  });
  assert.ok(size.width <= 1 && size.height <= 1, JSON.stringify(size));
  assert.deepEqual(await accessibilityViolations(page), [], "at the first prompt");
  await page.$eval("#help summary", (summary) => summary.click());
  assert.deepEqual(await accessibilityViolations(page), [], "with the keys' help open");
  await startLongAccrual(page, "2147483647");
  await page.waitForSelector("#progress", { visible: true, timeout: 10000 });
  assert.deepEqual(await accessibilityViolations(page), [], "in a long accrual");
  await pressBreak(page);
  assert.equal(await waitForEnd(page), 255);
  assert.deepEqual(await accessibilityViolations(page), [], "after the end");
  assert.deepEqual(page.errors, []);
  await page.browserContext().close();
  for (const [name, viewport] of PhoneViews) {
    const phone = await openPageOn(viewport);
    await waitForPrompt(phone, AmountPrompt);
    assert.ok(await phone.$eval("#keys", (keys) => keys.checkVisibility()), name);
    assert.deepEqual(await accessibilityViolations(phone), [], name);
    await phone.browserContext().close();
  }
});

test("after the end the last screen stays in view; on a phone the button to start again is in view too", async () => {
  // In a low window (here of three device pixels to the CSS pixel) the
  // screen takes the height, and the button is below it.
  const views = [...PhoneViews, ["low window", { width: 1100, height: 500, deviceScaleFactor: 3 }]];
  for (const [name, viewport] of views) {
    const page = await openPageOn(viewport);
    await waitForPrompt(page, AmountPrompt);
    await answer(page, "0");
    assert.equal(await waitForEnd(page), 0);
    const where = await page.evaluate(() => {
      const box = (selector) => {
        const { top, bottom } = document.querySelector(selector).getBoundingClientRect();
        return { top, bottom };
      };
      return { window: window.innerHeight, cells: box("#screen .xterm-screen"), button: box("#restart"), focused: document.activeElement.id };
    });
    const text = `${name}: ${JSON.stringify(where)}`;
    assert.equal(where.focused, "restart", text);
    assert.ok(where.cells.top >= 0 && where.cells.bottom <= where.window, text);
    if (viewport.isMobile) assert.ok(where.button.top >= 0 && where.button.bottom <= where.window, text);
    assert.deepEqual(page.errors, []);
    await page.browserContext().close();
  }
});

// Records what the live region of the progress says, each text with the
// time it came (window.progressSaid).
function recordProgressSaid(page) {
  return page.evaluate(() => {
    const region = document.getElementById("progress-said");
    const said = (window.progressSaid = []);
    new MutationObserver(() => {
      if (region.textContent) said.push({ ms: performance.now(), text: region.textContent });
    }).observe(region, { childList: true, characterData: true, subtree: true });
    return region.matches('[aria-live="polite"]') && region.checkVisibility() && region.getBoundingClientRect().width <= 1;
  });
}

test("a long accrual's progress is said politely, each tenth of the way or every ten seconds", async () => {
  const page = await openPage();
  await waitForPrompt(page, AmountPrompt);
  assert.ok(await recordProgressSaid(page), "no polite live region, unseen");
  // A few seconds' accrual: each tenth is said once, as the share enters it.
  await startLongAccrual(page, "80000000");
  await waitForPrompt(page, AmountPrompt, 120000);
  let said = await page.evaluate(() => window.progressSaid);
  const form = /^Расчёт: (\d+) %, ещё \d+ секунд[аы]?$/u;
  for (const { text } of said.slice(1)) assert.match(text, form);
  assert.deepEqual(said.map(({ text }) => Math.floor(Number(text.match(/(\d+) %/u)[1]) / 10)), [0, 1, 2, 3, 4, 5, 6, 7, 8, 9], JSON.stringify(said));
  assert.equal(await page.$eval("#progress-said", (region) => region.textContent), "");
  // Slowed down, a tenth takes longer than ten seconds: the progress is
  // said again ten seconds after it was said.
  const session = await page.createCDPSession();
  await session.send("Emulation.setCPUThrottlingRate", { rate: 6 });
  await page.evaluate(() => window.progressSaid.splice(0));
  await startLongAccrual(page, "2147483647");
  await page.waitForFunction(() => window.progressSaid.length >= 2, { polling: 100, timeout: 20000 });
  said = await page.evaluate(() => window.progressSaid);
  // Each time is when the test saw the region change, which may be a few
  // milliseconds after the page changed it.
  const apart = said[1].ms - said[0].ms;
  assert.ok(apart >= 9900 && apart < 12000, `said again after ${apart} ms: ${JSON.stringify(said)}`);
  assert.match(said[1].text, /^Расчёт: \d %, ещё \d+ секунд[аы]?$/u);
  await session.send("Emulation.setCPUThrottlingRate", { rate: 1 });
  await pressBreak(page);
  assert.equal(await waitForEnd(page), 255);
  assert.deepEqual(page.errors, []);
  await page.browserContext().close();
});

test("in a window limited by its height the 25th row stays inside; on a large window at 100 % the font stops at 20 px", async () => {
  const page = await openPageOn({ width: 1600, height: 600 });
  await waitForPrompt(page, AmountPrompt);
  const heights = Array.from({ length: 12 }, (_, i) => 450 + 23 * i);
  for (const [width, height] of heights.map((height) => [Math.round(height * 2.4), height]))
    for (const zoom of [1, 1.5, 2]) {
      await zoomPage(page, width, height, zoom);
      const box = await settledScreenBox(page);
      const where = `${width} x ${height} at ${zoom * 100} %: ${JSON.stringify(box)}`;
      // The height is the limit: the screen is narrower than the window.
      assert.ok(box.right - box.left < 0.9 * box.windowWidth, where);
      assert.ok(box.top >= 0 && box.bottom <= box.windowHeight, where);
      // The 25th row as drawn: its cells' text is where the row is.
      const row = await page.evaluate(() => document.querySelector("#screen .xterm-rows")?.children[24]?.getBoundingClientRect().bottom ?? null);
      if (row !== null) assert.ok(row <= box.windowHeight + 0.5, `${where}: the 25th row ends at ${row}`);
    }
  await page.browserContext().close();
  const large = await openPageOn({ width: 2560, height: 1440 });
  await waitForPrompt(large, AmountPrompt);
  const box = await settledScreenBox(large);
  assert.equal(box.fontSize, 20, JSON.stringify(box));
  assert.ok(box.right - box.left < 0.5 * box.windowWidth, JSON.stringify(box));
  await large.browserContext().close();
});

// Loses the WebGL context the screen is drawn with; false where it is not
// drawn with WebGL.
function loseWebglContext(page) {
  return page.evaluate(() => {
    for (const canvas of document.querySelectorAll("#screen canvas")) {
      const context = canvas.getContext("webgl2");
      if (context && !context.isContextLost()) {
        context.getExtension("WEBGL_lose_context").loseContext();
        return true;
      }
    }
    return false;
  });
}

test("after four lost WebGL contexts the screen is drawn without WebGL, and goes on being drawn", async () => {
  const page = await openPage();
  await waitForPrompt(page, AmountPrompt);
  for (let loss = 1; loss <= 4; ++loss) {
    assert.ok(await loseWebglContext(page), `no WebGL context to lose at loss ${loss}`);
    await new Promise((done) => setTimeout(done, 300));
  }
  assert.equal(await loseWebglContext(page), false, "a fifth WebGL context");
  assert.equal(await page.$$eval("#screen canvas", (canvases) => canvases.length), 0);
  // The DOM draws the screen: its rows hold the text, and the picture
  // shows the result.
  const result = await accrue(page, "10", "0.5", "100");
  assert.equal(result.text, `${ResultLabel}16.47`);
  const rows = await page.$$eval("#screen .xterm-rows > div", (divs) => divs.map((div) => div.textContent));
  const resultRow = result.screen.cursor[1] - 3;
  assert.equal(rows[resultRow].slice(2, 67).trimEnd(), `${ResultLabel}16.47`);
  const drawn = await cellColours(page);
  assert.ok(drawn[resultRow * 80 + 2].every((value, i) => Math.abs(value - [0, 0, 0xaa][i]) < 64), "the result line is not drawn");
  assert.deepEqual(page.errors, []);
  await page.browserContext().close();
});

test("the time left is reckoned from the computation's start, not the page's", async () => {
  const page = await openPage();
  await waitForPrompt(page, AmountPrompt);
  // The page has stood a while before the computation starts.
  await new Promise((done) => setTimeout(done, 4000));
  await page.evaluate(() => {
    const line = document.getElementById("progress");
    new MutationObserver(() => {
      if (!line.hidden) window.progressShown ??= { ms: performance.now(), done: line.querySelector("progress").value };
    }).observe(line, { attributes: true });
  });
  await startLongAccrual(page, "2147483647");
  await page.waitForFunction(() => window.progressShown, { polling: 50, timeout: 10000 });
  await new Promise((done) => setTimeout(done, 2500));
  const { shown, now, done, text } = await page.evaluate(() => {
    const bar = document.querySelector("#progress progress");
    return { shown: window.progressShown, now: performance.now(), done: bar.value, text: bar.ariaValueText };
  });
  await pressBreak(page);
  assert.equal(await waitForEnd(page), 255);
  const left = Number(text.match(/ · (\d+) с$/u)?.[1]);
  const expected = ((1 - done) * (now - shown.ms)) / (done - shown.done) / 1000;
  assert.ok(left > 0.6 * expected && left < 1.6 * expected, `${text}: ${left} s left, ${expected} s at the rate since the start`);
  await page.browserContext().close();
});

test("after start again the log holds only the new run", async () => {
  const page = await openPage();
  await waitForPrompt(page, AmountPrompt);
  const first = await dialogueLog(page);
  await answer(page, "0");
  assert.equal(await waitForEnd(page), 0);
  assert.equal((await dialogueLog(page)).lines.at(-1), "Программа завершилась, код 0.");
  await (await page.waitForSelector("#restart", { visible: true })).click();
  await waitForPrompt(page, AmountPrompt);
  assert.deepEqual((await dialogueLog(page)).lines, first.lines);
  await page.browserContext().close();
});
