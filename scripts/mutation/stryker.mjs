// The tests of one JavaScript mutant, as Stryker's command runner runs them
// in its copy of the tree: first the narrowest suite that covers the file
// (tests/web/test_NAME.mjs for web/NAME.mjs, else every test of
// tests/web/), then, if the mutant survives it, all of tests/web/.
//
// The page's tests run on the built page (make web's build-web/page, named
// by ACCRUE_MUTATE_WEB_PAGE) with this copy's own files of web/ put in
// place of the built ones. The page runs in the browser, where Stryker's
// mutant switch cannot read the environment: the active mutant is written
// into each instrumented file instead.
//
// usage: node stryker.mjs test FILE      runs the tiers for a mutant of FILE
//        node stryker.mjs tiers FILE     says which they are
import { spawnSync } from "node:child_process";
import { cpSync, existsSync, mkdtempSync, readdirSync, readFileSync, rmSync, symlinkSync, writeFileSync } from "node:fs";
import { basename, join } from "node:path";

const [mode, file] = process.argv.slice(2);
// Stryker's copy of the tree has the npm packages of its top alone.
const Modules = process.env.ACCRUE_MUTATE_MODULES;
if (Modules && existsSync(Modules) && !existsSync("web/node_modules")) symlinkSync(Modules, "web/node_modules");
const Tests = "tests/web";
const Page = process.env.ACCRUE_MUTATE_WEB_PAGE;
const Native = process.env.ACCRUE_MUTATE_NATIVE;
const havePage = Page && existsSync(Page) && Native && existsSync(Native);

function NeedsPage(test) {
  return readFileSync(test, "utf8").includes("ACCRUE_WEB_PAGE");
}

const all = readdirSync(Tests).filter((name) => /^test_.*\.mjs$/.test(name)).map((name) => join(Tests, name)).sort();
const own = join(Tests, `test_${basename(file).replace(/\.m?js$/, "")}.mjs`);
const whole = all.filter((test) => havePage || !NeedsPage(test));
const narrow = existsSync(own) ? [own] : whole;
const tiers = [[narrow, `node --test ${narrow.join(" ")}`]];
if (whole.join() !== narrow.join()) tiers.push([whole, `node --test ${whole.join(" ")}`]);
const leftOut = all.filter((test) => !whole.includes(test));

if (mode === "tiers") {
  for (const [, said] of tiers) console.log(said);
  if (leftOut.length) console.log(`(not run: ${leftOut.join(" ")}, without make web's page)`);
  process.exit(0);
}

// The built page with this copy's files of web/ in it.
function PageFolder() {
  const folder = mkdtempSync(join(process.cwd(), "page-"));
  cpSync(Page, folder, { recursive: true });
  const mutant = process.env.__STRYKER_ACTIVE_MUTANT__;
  for (const name of readdirSync(folder)) {
    const mine = join("web", name);
    if (!existsSync(mine)) continue;
    let text = readFileSync(mine, "utf8");
    if (mutant !== undefined && text.includes("stryNS_9fa48"))
      text = `(globalThis.__stryker__ ??= {}).activeMutant = ${JSON.stringify(mutant)};\n` + text;
    writeFileSync(join(folder, name), text);
  }
  return folder;
}

let folder;
try {
  const env = { ...process.env };
  if (havePage) {
    folder = PageFolder();
    Object.assign(env, { ACCRUE_WEB_PAGE: folder, ACCRUE_NATIVE: Native, ACCRUE_WEB_OUT: folder });
  }
  for (const [tests] of tiers) {
    const result = spawnSync(process.execPath, ["--test", ...tests], { stdio: "inherit", env });
    if (result.status !== 0) process.exit(1);
  }
} finally {
  if (folder) rmSync(folder, { recursive: true, force: true });
}
