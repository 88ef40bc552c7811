// A static file server for the page, on 127.0.0.1 only: the files of one
// folder and nothing outside it, each with its type, gzip-compressed where
// the browser takes it, as an ordinary web server sends them. GET and HEAD
// are answered, other methods get 405, a request that does not decode, or
// names two hosts, gets 400. Each file is read and compressed once and kept
// until it changes; its ETag and Last-Modified let a reload ask whether it
// did (304). Every answer carries the page's security policy, which no
// other site may frame.
//
// usage: node serve.mjs FOLDER [PORT]   (8080 unless given; 0 picks a free one)
import { createHash } from "node:crypto";
import { readFileSync, realpathSync } from "node:fs";
import { readFile, realpath, stat } from "node:fs/promises";
import { createServer } from "node:http";
import { extname, join, sep } from "node:path";
import { fileURLToPath } from "node:url";
import { gzipSync } from "node:zlib";

const Types = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".mjs": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".wasm": "application/wasm",
  ".woff2": "font/woff2",
  ".txt": "text/plain; charset=utf-8",
  ".png": "image/png",
};
// Types not compressed already.
const Compressible = new Set([".html", ".js", ".mjs", ".css", ".wasm", ".txt"]);
const Methods = "GET, HEAD";
// The content security policy of every answer: the one that the page's
// meta tag states (nothing at all where the folder has no such page), and
// frame-ancestors, which only a header can set.
function securityPolicy(root) {
  let page = "";
  try {
    page = readFileSync(join(root, "index.html"), "utf8");
  } catch {}
  const meta = /<meta\s+http-equiv="Content-Security-Policy"\s+content="([^"]*)"/i.exec(page);
  return `${meta ? meta[1] : "default-src 'none'"}; frame-ancestors 'none'`;
}

// Sent with every answer: the policy; no type guessed from a file's bytes;
// no address passed on in a Referer.
function everyAnswer(root) {
  return {
    "Content-Security-Policy": securityPolicy(root),
    "X-Content-Type-Options": "nosniff",
    "Referrer-Policy": "no-referrer",
  };
}

// The path a request's target names, index.html for a folder; null where
// it does not decode, or holds a NUL.
function requestedPath(target) {
  let path;
  try {
    path = decodeURIComponent(new URL(target, "http://localhost").pathname);
  } catch {
    return null;
  }
  if (path.includes("\0")) return null;
  return path.endsWith("/") ? path + "index.html" : path;
}

// Whether the request's Accept-Encoding takes gzip: named, or *, and not
// with q=0.
function takesGzip(accepted = "") {
  return accepted.split(",").some((item) => {
    const [coding, ...parameters] = item.trim().toLowerCase().split(";");
    const q = parameters.map((p) => p.trim()).find((p) => p.startsWith("q="));
    return (coding.trim() === "gzip" || coding.trim() === "*") && (!q || Number(q.slice(2)) > 0);
  });
}

// Whether the client's copy, as its conditional headers describe it, is the
// one it would be sent. If-None-Match compares tags weakly, and where it is
// given If-Modified-Since is not looked at; a date of If-Modified-Since
// later than now says nothing of the copy, and is not taken.
function unchanged(headers, tag, modifiedMs) {
  const match = headers["if-none-match"];
  if (match !== undefined) {
    const bare = (item) => item.trim().replace(/^W\//, "");
    return match.split(",").some((item) => item.trim() === "*" || bare(item) === bare(tag));
  }
  const since = Date.parse(headers["if-modified-since"] ?? "");
  return since <= Date.now() && since >= Math.floor(modifiedMs / 1000) * 1000;
}

// Serves folder on 127.0.0.1:port; resolves to the server once it listens.
export function serve(folder, port = 0) {
  const root = realpathSync(folder);
  const policyHeaders = everyAnswer(root);
  // Each file as last read, by its real path: its body, its body
  // compressed (where its type is compressible), the tag of each, and what
  // its stat said then, which tells whether it has changed since.
  const files = new Map();

  // The file that path names, read or from memory; null where there is
  // none, or where it lies outside the folder, a link to elsewhere
  // included.
  async function lookUp(path) {
    let real, status;
    try {
      real = await realpath(join(root, path));
      status = await stat(real);
    } catch {
      return null;
    }
    if (!real.startsWith(root + sep) || !status.isFile()) return null;
    const version = `${status.ino}:${status.size}:${status.mtimeMs}`;
    const known = files.get(real);
    if (known?.version === version) return known.file;
    const file = readFile(real).then((body) => {
      const type = extname(real);
      const hash = createHash("sha256").update(body).digest("base64url").slice(0, 27);
      return {
        type: Types[type] ?? "application/octet-stream",
        body,
        tag: `"${hash}"`,
        gzip: Compressible.has(type) ? gzipSync(body, { level: 9 }) : null,
        gzipTag: `"${hash}-gzip"`,
        modifiedMs: status.mtimeMs,
      };
    });
    files.set(real, { version, file });
    return file.catch(() => {
      files.delete(real);
      return null;
    });
  }

  async function answer(request, response) {
    // A request names one host; one that names two does not decode.
    if (request.headersDistinct.host?.length > 1) {
      response.writeHead(400).end();
      return;
    }
    if (request.method !== "GET" && request.method !== "HEAD") {
      response.writeHead(405, { Allow: Methods }).end();
      return;
    }
    const path = requestedPath(request.url);
    if (path === null) {
      response.writeHead(400).end();
      return;
    }
    const file = await lookUp(path);
    if (!file) {
      response.writeHead(404).end();
      return;
    }
    const gzip = file.gzip !== null && takesGzip(request.headers["accept-encoding"]);
    const tag = gzip ? file.gzipTag : file.tag;
    const headers = {
      "Cache-Control": "no-cache",
      ETag: tag,
      "Last-Modified": new Date(file.modifiedMs).toUTCString(),
    };
    if (file.gzip) headers.Vary = "Accept-Encoding";
    if (unchanged(request.headers, tag, file.modifiedMs)) {
      response.writeHead(304, headers).end();
      return;
    }
    const body = gzip ? file.gzip : file.body;
    headers["Content-Type"] = file.type;
    if (gzip) headers["Content-Encoding"] = "gzip";
    headers["Content-Length"] = body.length;
    response.writeHead(200, headers).end(request.method === "HEAD" ? undefined : body);
  }

  const server = createServer((request, response) => {
    for (const [name, value] of Object.entries(policyHeaders)) response.setHeader(name, value);
    answer(request, response).catch(() => {
      if (!response.headersSent) response.writeHead(500);
      response.end();
    });
  });
  return new Promise((done, fail) => {
    server.once("error", fail);
    server.listen(port, "127.0.0.1", () => done(server));
  });
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const [folder, port = "8080"] = process.argv.slice(2);
  const server = await serve(folder, Number(port));
  console.log(`accrue: http://127.0.0.1:${server.address().port}/ (Ctrl-C stops the server)`);
}
