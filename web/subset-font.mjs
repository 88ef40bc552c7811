// Cuts the screen's font down to the glyphs the screen can show: the 256 of
// code page 866 as screen/cp866.h lists them, read from that table.
//
// usage: node subset-font.mjs CP866_HEADER FONT.woff2 OUT.woff2
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

const [header, font, out] = process.argv.slice(2);
const source = readFileSync(header, "utf8");
const start = source.indexOf("Cp866Glyphs[256]");
const table = source.slice(start, source.indexOf("};", start));
const glyphs = [];
for (const [, hex, escaped, plain] of table.matchAll(/U'(?:\\u([0-9A-Fa-f]{4})|\\(.)|([^\\]))'/gu))
  glyphs.push(hex ? String.fromCodePoint(parseInt(hex, 16)) : (escaped ?? plain));
if (start < 0 || glyphs.length !== 256) {
  console.error(`subset-font: ${header}: found ${glyphs.length} of the 256 glyphs`);
  process.exit(1);
}
const folder = mkdtempSync(join(tmpdir(), "accrue-font-"));
try {
  const text = join(folder, "glyphs.txt");
  writeFileSync(text, glyphs.join(""));
  execFileSync("pyftsubset", [font, `--text-file=${text}`, "--flavor=woff2",
                              "--drop-tables+=FFTM", `--output-file=${out}`], { stdio: ["ignore", "ignore", "inherit"] });
} finally {
  rmSync(folder, { recursive: true, force: true });
}
