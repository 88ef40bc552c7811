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
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, test } from "node:test";

const require = createRequire(new URL("../../web/package.json", import.meta.url));
const puppeteer = require("puppeteer-core");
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
  browser = await puppeteer.launch({ executablePath: Browser, ignoreDefaultArgs: true, args });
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
  assert.equal(screen.cursorShown, false);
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
  await answer(page, "1");
  await waitForPrompt(page, RatePrompt);
  await answer(page, "1e-9");
  await waitForPrompt(page, CountPrompt);
  await answer(page, "2147483647");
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
    "page.css", "page.js", "xterm.css", "xterm.mjs",
  ]);
  assert.ok(sent["accrue.wasm"] < 32 * 1024, `the program is ${sent["accrue.wasm"]} bytes`);
  assert.ok(total < 256 * 1024, `the page is ${total} bytes`);
  assert.ok(firstFrameMs < 5000);
  await page.browserContext().close();
});
