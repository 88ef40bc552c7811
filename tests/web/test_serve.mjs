// Tests of the page's static file server (web/serve.mjs), run as make
// serve-web runs it: a process of its own on a folder made here, asked over
// plain HTTP with the requests a browser, a cache or a stray client sends.
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import { mkdirSync, mkdtempSync, readFileSync, rmSync, symlinkSync, utimesSync, writeFileSync } from "node:fs";
import { request } from "node:http";
import { connect } from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { gunzipSync, gzipSync } from "node:zlib";

const Server = new URL("../../web/serve.mjs", import.meta.url).pathname;
// A large file of the page, as it is served.
const Library = readFileSync(new URL("../../web/node_modules/@xterm/xterm/lib/xterm.mjs", import.meta.url));

let folder, outside, sibling, server, port;

before(async () => {
  const top = mkdtempSync(join(tmpdir(), "accrue-serve-"));
  folder = join(top, "page");
  outside = join(top, "outside");
  // Beside the folder, under a name that begins with the folder's.
  sibling = join(top, "page-private");
  mkdirSync(folder);
  mkdirSync(outside);
  mkdirSync(sibling);
  writeFileSync(join(sibling, "secret.txt"), "not for the web either\n");
  writeFileSync(join(folder, "index.html"), "<!doctype html><title>page</title>\n");
  writeFileSync(join(folder, "library.mjs"), Library);
  writeFileSync(join(folder, "picture.png"), Buffer.from([0x89, 0x50, 0x4e, 0x47, 1, 2, 3]));
  writeFileSync(join(outside, "secret.txt"), "not for the web\n");
  // Links out of the folder, to a file and to a folder, and one within it.
  symlinkSync(join(outside, "secret.txt"), join(folder, "secret.txt"));
  symlinkSync(outside, join(folder, "elsewhere"));
  symlinkSync("index.html", join(folder, "start.html"));
  server = spawn(process.execPath, [Server, folder, "0"], { stdio: ["ignore", "pipe", "inherit"] });
  port = await new Promise((done, fail) => {
    let said = "";
    server.stdout.on("data", (data) => {
      said += data;
      const match = said.match(/http:\/\/127\.0\.0\.1:(\d+)\//);
      if (match) done(Number(match[1]));
    });
    server.once("exit", (code) => fail(new Error(`the server ended at once, code ${code}`)));
  });
});

after(() => {
  server?.kill();
  if (folder) rmSync(join(folder, ".."), { recursive: true, force: true });
});

// One request with the path exactly as given (nothing normalised on the way),
// answered with its status, headers and body.
function ask(path, { method = "GET", headers = {} } = {}) {
  return new Promise((done, fail) => {
    const sent = request({ host: "127.0.0.1", port, path, method, headers, agent: false }, (response) => {
      const chunks = [];
      response.on("data", (chunk) => chunks.push(chunk));
      response.on("end", () =>
        done({ status: response.statusCode, headers: response.headers, body: Buffer.concat(chunks) }));
    });
    sent.on("error", fail);
    sent.end();
  });
}

// The status line of the answer to a request written out whole, as a stray
// client may write it.
function askRaw(text) {
  return new Promise((done, fail) => {
    const socket = connect(port, "127.0.0.1", () => socket.write(text));
    let said = "";
    socket.on("data", (data) => (said += data));
    socket.on("end", () => done(said.split("\r\n")[0]));
    socket.on("error", fail);
  });
}

// The server's processor time so far, in milliseconds.
function serverCpuMs() {
  const fields = readFileSync(`/proc/${server.pid}/stat`, "utf8").split(") ")[1].split(" ");
  const ticks = Number(fields[11]) + Number(fields[12]);
  return (ticks * 1000) / Number(execFileSync("getconf", ["CLK_TCK"], { encoding: "utf8" }));
}

test("a malformed request gets 400, and the server goes on", async () => {
  for (const path of ["/%zz", "/%", "/index.html%", "/%e0%80", "/%00", "/a%00.html"]) {
    const answer = await ask(path);
    assert.equal(answer.status, 400, path);
  }
  const page = await ask("/");
  assert.equal(page.status, 200);
  assert.equal(page.body.toString(), readFileSync(join(folder, "index.html"), "utf8"));
});

test("a request that names two hosts gets 400", async () => {
  const host = `127.0.0.1:${port}`;
  const requests = [
    [`Host: ${host}`, "HTTP/1.1 200 OK"],
    [`Host: ${host}\r\nHost: elsewhere.example`, "HTTP/1.1 400 Bad Request"],
    [`Host: ${host}\r\nHost: ${host}`, "HTTP/1.1 400 Bad Request"],
    [`Host: elsewhere.example\r\nAccept: */*\r\nhost: ${host}`, "HTTP/1.1 400 Bad Request"],
  ];
  for (const [hosts, status] of requests)
    assert.equal(await askRaw(`GET / HTTP/1.1\r\n${hosts}\r\nConnection: close\r\n\r\n`), status, JSON.stringify(hosts));
});

test("HEAD answers as GET does, without the body; other methods get 405", async () => {
  for (const headers of [{}, { "Accept-Encoding": "gzip" }]) {
    const got = await ask("/library.mjs", { headers });
    const head = await ask("/library.mjs", { method: "HEAD", headers });
    assert.equal(head.status, 200);
    assert.equal(head.body.length, 0);
    for (const name of ["content-type", "content-length", "content-encoding", "etag", "last-modified", "vary"])
      assert.equal(head.headers[name], got.headers[name], name);
    assert.equal(Number(got.headers["content-length"]), got.body.length);
  }
  for (const method of ["POST", "PUT", "DELETE", "PATCH", "OPTIONS"]) {
    const answer = await ask("/index.html", { method });
    assert.equal(answer.status, 405, method);
    assert.equal(answer.headers.allow, "GET, HEAD", method);
  }
});

test("nothing outside the folder is served, whatever links it holds", async () => {
  for (const path of [
    "/secret.txt",
    "/elsewhere/secret.txt",
    "/elsewhere/",
    "/../outside/secret.txt",
    "/%2e%2e/outside/secret.txt",
    "/..%2foutside%2fsecret.txt",
    "/elsewhere%2fsecret.txt",
    "/missing.html",
    "/..%2fpage-private%2fsecret.txt",
    "/%2e%2e%2fpage-private%2fsecret.txt",
    "/%2E%2E%2Fpage-private/secret.txt",
    "/page/..%2f..%2fpage-private%2fsecret.txt",
  ]) {
    const answer = await ask(path);
    assert.equal(answer.status, 404, path);
    assert.ok(!answer.body.toString().includes("not for the web"), path);
  }
  // A link that stays in the folder is followed.
  const start = await ask("/start.html");
  assert.equal(start.status, 200);
  assert.equal(start.body.toString(), readFileSync(join(folder, "index.html"), "utf8"));
});

test("a conditional request is answered with 304 until the file changes", async () => {
  for (const headers of [{}, { "Accept-Encoding": "gzip, deflate, br" }]) {
    const first = await ask("/index.html", { headers });
    const { etag } = first.headers;
    const modified = first.headers["last-modified"];
    assert.match(etag ?? "", /^"[^"]+"$/);
    assert.ok(Date.parse(modified) > 0, modified);
    for (const condition of [
      { "If-None-Match": etag },
      { "If-None-Match": `W/${etag}` },
      { "If-None-Match": `"other", ${etag}` },
      { "If-None-Match": "*" },
      { "If-Modified-Since": modified },
    ]) {
      const again = await ask("/index.html", { headers: { ...headers, ...condition } });
      assert.equal(again.status, 304, JSON.stringify(condition));
      assert.equal(again.body.length, 0);
      assert.equal(again.headers.etag, etag);
    }
    for (const condition of [
      { "If-None-Match": '"other"' },
      { "If-Modified-Since": new Date(Date.parse(modified) - 1000).toUTCString() },
      // A date still to come says nothing of the copy.
      { "If-Modified-Since": new Date(Date.now() + 86400000).toUTCString() },
    ]) {
      const again = await ask("/index.html", { headers: { ...headers, ...condition } });
      assert.equal(again.status, 200, JSON.stringify(condition));
    }
  }
  // A changed file is sent anew, under a new tag.
  const before = await ask("/index.html");
  writeFileSync(join(folder, "index.html"), "<!doctype html><title>changed</title>\n");
  const later = new Date(Date.parse(before.headers["last-modified"]) + 60000);
  utimesSync(join(folder, "index.html"), later, later);
  const changed = await ask("/index.html", { headers: { "If-None-Match": before.headers.etag } });
  assert.equal(changed.status, 200);
  assert.equal(changed.body.toString(), "<!doctype html><title>changed</title>\n");
  assert.notEqual(changed.headers.etag, before.headers.etag);
});

test("compressed answers say Vary: Accept-Encoding, and each file is compressed once", async () => {
  const gzipped = await ask("/library.mjs", { headers: { "Accept-Encoding": "gzip, deflate, br" } });
  assert.equal(gzipped.headers["content-encoding"], "gzip");
  assert.deepEqual(gunzipSync(gzipped.body), Library);
  const plain = await ask("/library.mjs");
  assert.equal(plain.headers["content-encoding"], undefined);
  assert.deepEqual(plain.body, Library);
  const refused = await ask("/library.mjs", { headers: { "Accept-Encoding": "gzip;q=0, identity" } });
  assert.equal(refused.headers["content-encoding"], undefined);
  for (const answer of [gzipped, plain, refused]) assert.match(answer.headers.vary ?? "", /\bAccept-Encoding\b/i);
  assert.notEqual(gzipped.headers.etag, plain.headers.etag);
  // A picture is not compressed, and does not vary.
  const picture = await ask("/picture.png", { headers: { "Accept-Encoding": "gzip" } });
  assert.equal(picture.headers["content-type"], "image/png");
  assert.equal(picture.headers["content-encoding"], undefined);
  // Forty more requests for the compressed library cost the server less
  // than ten compressions of it would.
  let compressionMs = Infinity;
  for (let i = 0; i < 3; ++i) {
    const started = performance.now();
    gzipSync(Library, { level: 9 });
    compressionMs = Math.min(compressionMs, performance.now() - started);
  }
  const cpuBefore = serverCpuMs();
  for (let i = 0; i < 40; ++i) {
    const answer = await ask("/library.mjs", { headers: { "Accept-Encoding": "gzip" } });
    assert.deepEqual(answer.body, gzipped.body);
  }
  const spent = serverCpuMs() - cpuBefore;
  assert.ok(spent < 10 * compressionMs, `40 requests took ${spent} ms of the server's time; one compression ${compressionMs} ms`);
});

test("every answer forbids guessing types, sends no referrer, and lets no site frame it", async () => {
  const first = await ask("/index.html");
  const answers = {
    found: first,
    head: await ask("/library.mjs", { method: "HEAD" }),
    unchanged: await ask("/index.html", { headers: { "If-None-Match": first.headers.etag } }),
    missing: await ask("/missing.html"),
    malformed: await ask("/%zz"),
    refused: await ask("/index.html", { method: "POST" }),
  };
  assert.deepEqual(Object.values(answers).map((answer) => answer.status), [200, 200, 304, 404, 400, 405]);
  for (const [kind, answer] of Object.entries(answers)) {
    assert.equal(answer.headers["x-content-type-options"], "nosniff", kind);
    assert.equal(answer.headers["referrer-policy"], "no-referrer", kind);
    const policy = (answer.headers["content-security-policy"] ?? "").split(";").map((item) => item.trim());
    assert.ok(policy.includes("frame-ancestors 'none'"), `${kind}: ${policy.join("; ")}`);
    assert.ok(policy.includes("default-src 'none'"), `${kind}: ${policy.join("; ")}`);
  }
});
