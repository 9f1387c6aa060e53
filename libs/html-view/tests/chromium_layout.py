#!/usr/bin/env python3
"""Headless Chromium's layout of HTML fixtures at 800 px: the reference for our layout's boxes.

  chromium_layout.py measure FIXTURE...
      Prints one JSON object: per fixture file name, Chromium's compat mode, its viewport width,
      and for every element whose id begins with "ref-" its border box in document coordinates
      (left, top, width, height) and the number of lines its own inline content breaks into.
  chromium_layout.py screenshot FIXTURE OUT.png [--dark]
      Writes Chromium's picture of the whole page at 800 px; --dark with Chromium's automatic
      dark mode of pages.

The fixtures name DejaVu Sans, the font our tests lay out with; the script fails when
fontconfig does not find it, since Chromium would then fall back to another. Every run gets a
fresh profile directory and a bounded wait; a run that overstays is killed with its process
group. Exit status 2 when Chromium is missing, 1 when a run fails.
"""

import concurrent.futures
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile

CHROMIUM = os.environ.get("OSTREL_CHROMIUM", "/usr/bin/chromium")
WIDTH = 800
RUN_SECONDS = 60
RESULT_MARK = "layout-reference:"
FONT = "DejaVu Sans"

# Runs once the page has loaded (pictures included), so that nothing moves after it measures.
# Lines are counted over the words of the element's own inline content (text in inline-level
# descendants, never in nested blocks): a word left of the previous one or below the current
# line starts a new line, and a <br> ends one.
PAGE_SCRIPT = """
<script>
window.addEventListener('load', () => {
  const inlineLevel = (el) => {
    const d = getComputedStyle(el).display;
    return d === 'inline' || d === 'contents';
  };
  const lines = (el) => {
    let count = 0, open = false, lastRight = -Infinity, bottom = -Infinity;
    const word = (r) => {
      if (open && (r.left < lastRight - 0.5 || r.top >= bottom)) open = false;
      if (!open) { ++count; open = true; bottom = r.bottom; }
      bottom = Math.max(bottom, r.bottom);
      lastRight = r.right;
    };
    const walk = (node) => {
      for (const c of node.childNodes) {
        if (c.nodeType === Node.TEXT_NODE) {
          if (!/\\S/.test(c.data)) continue;
          const range = document.createRange();
          range.selectNodeContents(c);
          for (const r of range.getClientRects()) if (r.width > 0) word(r);
        } else if (c.nodeType === Node.ELEMENT_NODE) {
          if (c.tagName === 'BR') { open = false; lastRight = -Infinity; }
          else if (inlineLevel(c)) walk(c);
        }
      }
    };
    walk(el);
    return count;
  };
  const boxes = [];
  for (const el of document.querySelectorAll('[id^="ref-"]')) {
    const r = el.getBoundingClientRect();
    boxes.push({id: el.id, left: r.left + scrollX, top: r.top + scrollY, width: r.width,
                height: r.height, lines: lines(el)});
  }
  const result = {mode: document.compatMode, viewport: innerWidth,
                  height: document.documentElement.scrollHeight, boxes};
  document.documentElement.appendChild(
      document.createComment('""" + RESULT_MARK + """' + JSON.stringify(result)));
});
</script>
"""


class RunError(Exception):
    pass


def run_chromium(arguments, workdir):
    profile = os.path.join(workdir, "profile")
    os.makedirs(profile, exist_ok=True)
    command = [
        CHROMIUM, "--headless", "--disable-gpu", "--no-sandbox", "--hide-scrollbars",
        "--no-first-run", "--disable-background-networking", "--disable-component-update",
        "--disable-sync", "--disable-extensions", "--mute-audio",
        "--user-data-dir=" + profile,
    ] + arguments
    process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                               stdin=subprocess.DEVNULL, start_new_session=True)
    try:
        out, _ = process.communicate(timeout=RUN_SECONDS)
    except subprocess.TimeoutExpired:
        os.killpg(process.pid, signal.SIGKILL)
        process.communicate(timeout=10)
        raise RunError("Chromium did not finish within %d s" % RUN_SECONDS)
    finally:
        # Helpers Chromium left behind go with its group.
        try:
            os.killpg(process.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
    if process.returncode != 0:
        raise RunError("Chromium ended with status %d" % process.returncode)
    return out.decode("utf-8", "replace")


def page_with_script(fixture, workdir):
    with open(fixture, "rb") as f:
        text = f.read().decode("utf-8", "replace")
    page = os.path.join(workdir, "page.html")
    with open(page, "w", encoding="utf-8") as f:
        f.write(text + PAGE_SCRIPT)
    return page


def measure_one(fixture):
    with tempfile.TemporaryDirectory(prefix="chromium-layout-") as workdir:
        page = page_with_script(fixture, workdir)
        dom = run_chromium(["--window-size=%d,800" % WIDTH, "--virtual-time-budget=5000",
                            "--dump-dom", "file://" + page], workdir)
    at = dom.rfind("<!--" + RESULT_MARK)
    end = dom.find("-->", at)
    if at < 0 or end < 0:
        raise RunError("%s: the page wrote no result" % fixture)
    return json.loads(dom[at + 4 + len(RESULT_MARK):end])


def measure(fixtures):
    with concurrent.futures.ThreadPoolExecutor(max_workers=3) as pool:
        results = list(pool.map(measure_one, fixtures))
    return {os.path.basename(f): r for f, r in zip(fixtures, results)}


def screenshot(fixture, out, dark):
    height = max(1, int(measure_one(fixture)["height"]))
    with tempfile.TemporaryDirectory(prefix="chromium-layout-") as workdir:
        arguments = ["--window-size=%d,%d" % (WIDTH, height), "--virtual-time-budget=5000",
                     "--screenshot=" + os.path.abspath(out)]
        if dark:
            arguments.append("--blink-settings=forceDarkModeEnabled=true")
        run_chromium(arguments + ["file://" + os.path.abspath(fixture)], workdir)
    if not os.path.exists(out):
        raise RunError("%s: Chromium wrote no screenshot" % fixture)


def check_font():
    # Both layouts must set the fixtures in this one font; a fallback would make every width differ.
    found = subprocess.run(["fc-match", "-f", "%{family}", FONT], capture_output=True, text=True,
                           timeout=30).stdout
    if FONT not in found.split(","):
        raise RunError("fontconfig matches %r with %r (Debian package fonts-dejavu-core)"
                       % (FONT, found))


def main(argv):
    if shutil.which(CHROMIUM) is None:
        print("chromium_layout: %s is missing" % CHROMIUM, file=sys.stderr)
        return 2
    try:
        check_font()
        if len(argv) >= 2 and argv[0] == "measure":
            print(json.dumps(measure(argv[1:]), indent=1))
            return 0
        if len(argv) in (3, 4) and argv[0] == "screenshot" and argv[3:] in ([], ["--dark"]):
            screenshot(argv[1], argv[2], argv[3:] == ["--dark"])
            return 0
    except (OSError, RunError, ValueError, subprocess.TimeoutExpired) as error:
        print("chromium_layout: %s" % error, file=sys.stderr)
        return 1
    print(__doc__, file=sys.stderr)
    return 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
