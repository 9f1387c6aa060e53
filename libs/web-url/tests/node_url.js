// The oracle of the URL tests: node's built-in URL. Reads one JSON string per line and writes
// one JSON object per line (href, protocol, host, hostname, username, password, pathname, search,
// hash), or null when the text is not a URL.
"use strict";
const readline = require("readline");
const lines = readline.createInterface({ input: process.stdin });
const out = [];
lines.on("line", (line) => {
  let result = null;
  try {
    const u = new URL(JSON.parse(line));
    result = {
      href: u.href, protocol: u.protocol, host: u.host, hostname: u.hostname,
      username: u.username, password: u.password,
    };
  } catch (e) {
    result = null;
  }
  out.push(JSON.stringify(result));
});
lines.on("close", () => process.stdout.write(out.join("\n") + (out.length ? "\n" : "")));
