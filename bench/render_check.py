#!/usr/bin/env python3
"""The render check: does a page look the same to a reader after formatting?

Two checks in one run, on each document before and after each program
formats it:

- the DOM check: headless chromium dumps the DOM of a temporary copy, away
  from the page's style sheets; the two DOMs are compared by what a reader
  sees: the visible text, the links, the images and the form fields;
- the placed check: each page is loaded from a file beside the original, so
  that its own style sheets, images and scripts load, and the browser reports
  document.body.innerText, the page height and the compatMode after layout.

bench/render_check installs chromium and builds tagfold, then calls this.
Not a CI gate: it reports figures and exits 0.
"""

import argparse
import datetime
import glob
import html.parser
import json
import os
import pathlib
import re
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import urllib.parse
from multiprocessing import Pool

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
CORPUS = os.path.join(HERE, "corpus")
RESULTS = os.path.join(HERE, "results")

CHROMIUM_FLAGS = [
    "--headless", "--disable-gpu", "--dump-dom",
    "--disable-background-networking", "--disable-component-update",
    "--disable-sync", "--no-first-run", "--disable-quic",
]

# Peers run on the document's path; a peer that is not installed is skipped.
PEERS = [
    ("xmllint --html --format", ["xmllint", "--html", "--format"]),
    ("tidy -q -i --force-output yes", ["tidy", "-q", "-i", "--force-output", "yes"]),
    ("js-beautify --type html", ["js-beautify", "--type", "html"]),
    ("prettier --parser html", ["prettier", "--parser", "html"]),
]

# What a reader never sees: the head, scripts, style sheets, templates, and
# the fallbacks that a browser with scripts and frames does not show.
HIDDEN = {"head", "title", "script", "style", "template", "noscript",
          "iframe", "noembed", "noframes"}

# White space is kept as it stands inside these.
PRE_LIKE = {"pre", "xmp", "listing", "plaintext", "textarea"}

# Elements whose content a browser serialises unescaped; html.parser must
# read them as raw text too, or markup-looking text inside would be lost.
RAW_TEXT = {"xmp", "plaintext", "iframe", "noembed", "noframes", "noscript"}

# Elements shown as blocks (or boxes of their own) by a browser's default
# style sheet: white space at their boundaries is invisible, and text on
# either side of one stands on separate lines. Every other element is inline.
BLOCKS = {
    "address", "article", "aside", "blockquote", "body", "br", "caption",
    "center", "dd", "details", "dialog", "dir", "div", "dl", "dt",
    "fieldset", "figcaption", "figure", "footer", "form", "frame", "frameset",
    "h1", "h2", "h3", "h4", "h5", "h6", "header", "hgroup", "hr", "html",
    "legend", "li", "listing", "main", "menu", "nav", "ol", "optgroup",
    "option", "p", "plaintext", "pre", "section", "select", "summary",
    "table", "tbody", "td", "textarea", "tfoot", "th", "thead", "tr", "ul",
    "xmp",
}

VOID = {"area", "base", "br", "col", "embed", "hr", "img", "input", "link",
        "meta", "param", "source", "track", "wbr"}

# How the first text difference of a document is classed: no difference but
# white space at inline positions, only line breaks where the other has a
# space (or the reverse), or characters that differ.
REFRESH = re.compile(rb"<meta[^>]*http-equiv\s*=\s*[\"']?refresh", re.I)

SPACES, BREAKS, CHARS = "spaces", "breaks", "characters"

BOUNDARY = "\x1e"            # a block boundary in the extracted text
ASCII_WHITE = " \t\n\r\f"


URL_SAFE = "!#$%&'()*+,-./:;=?@[\\]^_{|}~"
PERCENT = re.compile("%[0-9a-fA-F]{2}")


def url(value):
    """A URL attribute as the browser's URL parser reads it: tabs and line
    feeds dropped, leading and trailing controls and spaces trimmed, spaces,
    quotes, angle brackets and non-ASCII characters percent-encoded (so
    "#A B" and "#A%20B" are the same link)."""
    value = value.replace("\t", "").replace("\n", "").replace("\r", "")
    value = value.strip("".join(chr(c) for c in range(0x21)))
    value = urllib.parse.quote(value, safe=URL_SAFE)
    return PERCENT.sub(lambda m: m.group(0).upper(), value)


class Reader(html.parser.HTMLParser):
    """Collects what a reader sees of a dumped DOM."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.pieces = []          # (is_pre, text) and BOUNDARY
        self.hidden = 0
        self.pre = 0
        self.links, self.images, self.fields = [], [], []
        self.textarea = None      # (name, [text]) while inside one

    def handle_starttag(self, tag, attrs):
        a = {k: (v or "") for k, v in attrs}
        if tag in RAW_TEXT:
            self.set_cdata_mode(tag)
        if self.hidden or tag in HIDDEN:
            if tag not in VOID:
                self.hidden += 1
            return
        self.record(tag, a)
        if tag in BLOCKS:
            self.pieces.append(BOUNDARY)
        if tag in PRE_LIKE:
            self.pre += 1
        if tag == "textarea":
            self.textarea = (a.get("name", ""), [])

    def handle_startendtag(self, tag, attrs):
        self.handle_starttag(tag, attrs)
        if tag not in VOID:
            self.handle_endtag(tag)

    def handle_endtag(self, tag):
        if tag in VOID:
            return
        if self.hidden:
            self.hidden -= 1
            return
        if tag in PRE_LIKE and self.pre:
            self.pre -= 1
        if tag == "textarea" and self.textarea:
            self.fields.append(("textarea", self.textarea[0], "".join(self.textarea[1])))
            self.textarea = None
        if tag in BLOCKS:
            self.pieces.append(BOUNDARY)

    def handle_data(self, data):
        if self.hidden:
            return
        self.pieces.append((self.pre > 0, data))
        if self.textarea:
            self.textarea[1].append(data)

    def record(self, tag, a):
        if tag in ("a", "area") and "href" in a:
            self.links.append(url(a["href"]))
        elif tag == "img":
            self.images.append((url(a.get("src", "")), " ".join(a.get("alt", "").split())))
        elif tag == "input":
            kind = a.get("type", "text").lower()
            value = a.get("value", "")
            # A text field's value loses its line feeds (and a URL or e-mail
            # field's its outer white space) before it is shown or sent.
            if kind in ("text", "search", "tel", "password", "url", "email"):
                value = value.replace("\r", "").replace("\n", "")
                if kind in ("url", "email"):
                    value = value.strip(ASCII_WHITE)
            self.fields.append(("input", kind, a.get("name", ""), value))
        elif tag == "select":
            self.fields.append(("select", a.get("name", "")))
        elif tag == "option" and "value" in a:
            self.fields.append(("option", a["value"]))

    def text(self):
        """The visible text: normal text with white space collapsed, PRE-like
        text as it stands, and one BOUNDARY where blocks meet, with the white
        space around it dropped."""
        out = []
        for piece in self.pieces:
            if piece == BOUNDARY:
                while out and out[-1] == " ":
                    out.pop()
                if out and out[-1] != BOUNDARY:
                    out.append(BOUNDARY)
                continue
            is_pre, data = piece
            if is_pre:
                out.extend(data)
                continue
            for c in data:
                if c in ASCII_WHITE:
                    if out and out[-1] not in (" ", BOUNDARY):
                        out.append(" ")
                else:
                    out.append(c)
        while out and out[-1] in (" ", BOUNDARY):
            out.pop()
        while out and out[0] == BOUNDARY:
            out.pop(0)
        return "".join(out)


def view(dom):
    reader = Reader()
    reader.feed(dom)
    reader.close()
    return {"text": reader.text(), "links": reader.links,
            "images": reader.images, "fields": reader.fields}


def run(cmd, stdin_bytes=None, timeout=120):
    """Runs cmd in a session of its own, killing that session on timeout."""
    proc = subprocess.Popen(cmd, stdin=subprocess.PIPE if stdin_bytes is not None
                            else subprocess.DEVNULL, stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL, start_new_session=True)
    try:
        out, _ = proc.communicate(stdin_bytes, timeout=timeout)
    except subprocess.TimeoutExpired:
        os.killpg(proc.pid, signal.SIGKILL)
        proc.communicate()
        return None, "timeout"
    except BaseException:
        # Interrupted: the session of its own does not get the signal.
        os.killpg(proc.pid, signal.SIGKILL)
        raise
    return out, proc.returncode


def chromium_dom(chromium, path, timeout, extra_flags=()):
    """The DOM chromium dumps for the file at path, with a fresh profile."""
    profile = tempfile.mkdtemp(prefix="render-profile-")
    try:
        flags = CHROMIUM_FLAGS + list(extra_flags) + (["--no-sandbox"] if os.geteuid() == 0 else [])
        cmd = [chromium] + flags + ["--user-data-dir=" + profile, pathlib.Path(path).as_uri()]
        out, rc = run(cmd, timeout=timeout)
        if out is None or rc != 0 or not out.strip():
            return None
        return out.decode("utf-8", errors="replace")
    finally:
        shutil.rmtree(profile, ignore_errors=True)


def render(chromium, page, timeout):
    """The DOM of page (bytes, passed unchanged) as chromium serialises it."""
    work = tempfile.mkdtemp(prefix="render-")
    try:
        path = os.path.join(work, "page.html")
        with open(path, "wb") as f:
            f.write(page)
        return chromium_dom(chromium, path, timeout)
    finally:
        shutil.rmtree(work, ignore_errors=True)


def show(text, at, width=50):
    """An excerpt of text around position at, boundaries and line ends visible."""
    start = max(0, at - width)
    part = text[start:at] + "[*]" + text[at:at + width]
    part = part.replace(BOUNDARY, " ¦ ").replace("\n", "\\n").replace("\t", "\\t")
    return ("..." if start else "") + part + ("..." if at + width < len(text) else "")


def first_difference(a, b):
    n = min(len(a), len(b))
    i = 0
    while i < n and a[i] == b[i]:
        i += 1
    return i


def text_class(a, b):
    no_white = str.maketrans("", "", ASCII_WHITE + BOUNDARY)
    if a.translate(no_white) != b.translate(no_white):
        return CHARS
    flat = str.maketrans(BOUNDARY, " ")
    if " ".join(a.translate(flat).split(" ")) == " ".join(b.translate(flat).split(" ")):
        return BREAKS
    return SPACES


WORDS = re.compile("([ \t\n\r\f\x1e]*)([^ \t\n\r\f\x1e])")


RESYNC = 24       # characters that must match again after a difference
SEARCH = 4000     # how far ahead the match is looked for


def resync(ca, cb, i, j):
    """How many characters of ca (from i) and cb (from j) to skip so that the
    two agree again for RESYNC characters; None where they do not."""
    best = None
    for di in range(64):
        window = ca[i + di:i + di + RESYNC]
        if not window:
            break
        at = cb.find(window, j, j + SEARCH)
        if at >= 0 and (best is None or di + at - j < sum(best)):
            best = (di, at - j)
    for dj in range(1, 64):
        window = cb[j + dj:j + dj + RESYNC]
        if not window:
            break
        at = ca.find(window, i, i + SEARCH)
        if at >= 0 and (best is None or at - i + dj < sum(best)):
            best = (at - i, dj)
    return best


def changes(a, b):
    """Every difference of b from a, counted by kind (spaces or breaks put in
    or taken out between the same characters, characters put in or taken
    out), with the position in b of the first of each kind. After differing
    characters the two are brought back in step where the next RESYNC
    characters of one stand within SEARCH characters of the other."""
    ta, tb = WORDS.findall(a), list(WORDS.finditer(b))
    ca, cb = "".join(c for _, c in ta), "".join(m.group(2) for m in tb)
    counts, first = {}, {}

    def note(kind, j):
        counts[kind] = counts.get(kind, 0) + 1
        first.setdefault(kind, tb[j].start(2) if j < len(tb) else len(b))

    i = j = 0
    while i < len(ta) and j < len(tb):
        if ca[i] != cb[j]:
            step = resync(ca, cb, i, j)
            if step is None:
                note("characters changed", j)
                return counts, first
            di, dj = step
            note("characters " + ("added" if not di else "dropped" if not dj
                                  else "changed"), j)
            i, j = i + di, j + dj
            continue
        ga, gb = ta[i][0], tb[j].group(1)
        if ga != gb:
            if (BOUNDARY in ga) != (BOUNDARY in gb):
                note("break " + ("added" if BOUNDARY in gb else "dropped"), j)
            elif not ga or not gb:
                note("space " + ("added" if gb else "dropped"), j)
            else:
                note("other white space", j)
        i += 1
        j += 1
    if i < len(ta) or j < len(tb):
        note("characters " + ("dropped" if i < len(ta) else "added"), j)
    return counts, first


def compare(before, after):
    """Which aspects differ, the class of a text difference, and excerpts."""
    diffs, notes = [], []
    if before["text"] != after["text"]:
        a, b = before["text"], after["text"]
        i = first_difference(a, b)
        diffs.append("text:" + text_class(a, b))
        notes.append(f"  before: {show(a, i)}\n  after:  {show(b, i)}")
        counts, first = changes(a, b)
        for kind in sorted(counts):
            notes.append(f"  {kind} x{counts[kind]}, first: {show(b, first[kind], 30)}")
    for aspect in ("links", "images", "fields"):
        a, b = before[aspect], after[aspect]
        if a != b:
            diffs.append(aspect)
            i = first_difference(a, b)
            notes.append(f"  {aspect} #{i} of {len(a)}/{len(b)}: "
                         f"{a[i] if i < len(a) else '(none)'!r} -> "
                         f"{b[i] if i < len(b) else '(none)'!r}")
    return diffs, "\n".join(notes)


def program_outputs(doc, original, programs, timeout):
    """Each program's output of the document: (bytes, None), or (None, why not)."""
    outputs = {}
    for name, cmd, on_stdin in programs:
        if on_stdin:
            out, rc = run(cmd, original, timeout)
        else:
            out, rc = run(cmd + [doc], None, timeout)
        if out is None or not out.strip():
            outputs[name] = (None, f"  exit {rc}, no output")
        else:
            outputs[name] = (out, None)
    return outputs


def check_document(job):
    """Runs every program on one document and gives each output to the checks
    asked for; the result of a check is None where the original itself could
    not be measured."""
    doc = job["doc"]
    with open(doc, "rb") as f:
        original = f.read()
    outputs = program_outputs(doc, original, job["programs"], job["timeout"])
    dom = dom_check(doc, original, outputs, job) if "dom" in job["checks"] else None
    placed = placed_check(original, outputs, job) if "placed" in job["checks"] else None
    return doc, dom, placed


def dom_check(doc, original, outputs, job):
    """Renders the document and every output from a temporary folder, away from
    its style sheets; compares the DOMs by what a reader sees."""
    chromium, timeout, keep = job["chromium"], job["timeout"], job["keep"]
    # Rendered twice: a page whose DOM changes from one load to the next (a
    # script, a redirect) cannot be compared.
    doms = [render(chromium, original, timeout) for _ in range(2)]
    if None in doms:
        return None
    before = view(doms[0])
    if view(doms[1]) != before:
        return None
    results = {}
    for name, (out, why_not) in outputs.items():
        if out is None:
            results[name] = ("refused", [], why_not)
            continue
        dom_after = render(chromium, out, timeout)
        if dom_after is None:
            results[name] = ("render failed", [], "")
            continue
        after = view(dom_after)
        diffs, notes = compare(before, after)
        results[name] = ("same" if not diffs else "differs", diffs, notes)
        if diffs and keep:
            base = os.path.join(keep, slug(name), os.path.basename(doc))
            os.makedirs(os.path.dirname(base), exist_ok=True)
            for suffix, data in ((".out", out),
                                 (".before.txt", before["text"].replace(BOUNDARY, "\n¦\n").encode()),
                                 (".after.txt", after["text"].replace(BOUNDARY, "\n¦\n").encode())):
                with open(base + suffix, "wb") as f:
                    f.write(data)
    return results


# ---------------------------------------------------------------- placed check
#
# The page as it is really read: loaded from the original's own folder, so
# that its style sheets, images and scripts load, and measured by the browser
# after layout. Every page loaded (the original's copy, the control and each
# output) is a new file beside the original with MEASURE appended; the
# original itself is never written.

# A script after the end tags is put into BODY by the parser and is not
# rendered. It waits for the load event (style sheets and images applied) and
# leaves what it measured on the HTML element, where --dump-dom shows it.
MEASURE = (
    "<script>window.addEventListener('load', function () {"
    " var b = document.body, e = document.documentElement;"
    " e.setAttribute('data-rc', JSON.stringify({"
    "t: b ? b.innerText : '',"
    " h: Math.max(e.scrollHeight, b ? b.scrollHeight : 0),"
    " m: document.compatMode}));"
    " });</script>")
MEASURED = re.compile(r'\sdata-rc="([^"]*)"')

# Virtual time lets the load event and the page's own timers run before the
# DOM is dumped; a fixed window makes the heights comparable.
PLACED_FLAGS = ["--virtual-time-budget=2000", "--window-size=1024,768"]

# The original's bytes, placed and measured like any output: what the checks
# count for it is the noise of loading the same page again.
CONTROL = "control (the original's bytes)"


def with_measure(page):
    """page with MEASURE appended in the page's own encoding (UTF-16 where a
    byte order mark says so, else ASCII)."""
    if page.startswith(b"\xff\xfe"):
        return page + MEASURE.encode("utf-16-le")
    if page.startswith(b"\xfe\xff"):
        return page + MEASURE.encode("utf-16-be")
    return page + MEASURE.encode()


def placed_name(beside, run_id, tag):
    """A file name of this run beside the original, unique to this worker."""
    return os.path.join(os.path.dirname(beside), f".render-{run_id}-{os.getpid()}-{tag}.html")


def measure_placed(page, tag, job):
    """Loads page from a file beside the original; its innerText, page height
    and compatMode, or None where the appended script left nothing (a
    frameset page, or a page that ends inside a comment or raw text)."""
    path = placed_name(job["beside"], job["run"], tag)
    try:
        with open(path, "wb") as f:
            f.write(with_measure(page))
        dom = chromium_dom(job["chromium"], path, job["timeout"], PLACED_FLAGS)
    finally:
        remove(path)
    found = MEASURED.search(dom or "")
    if not found:
        return None
    measured = json.loads(html.unescape(found.group(1)))
    return {"text": measured["t"], "height": measured["h"], "mode": measured["m"]}


def remove(path):
    try:
        os.remove(path)
    except FileNotFoundError:
        pass


def remove_placed(folders, run_id):
    """Removes what this run's workers left beside the originals (a worker
    killed between writing and removing its file)."""
    for folder in folders:
        for path in glob.glob(os.path.join(glob.escape(folder), f".render-{run_id}-*.html")):
            remove(path)


def collapse(text):
    """text with each run of ASCII white space one space (a no-break space
    stays: it is seen)."""
    return re.sub(f"[{ASCII_WHITE}]+", " ", text).strip(ASCII_WHITE)


def placed_check(original, outputs, job):
    """The original's copy loaded twice, then the control and every output,
    each compared with the first load of the original."""
    first, second = (measure_placed(original, f"original{i}", job) for i in (1, 2))
    if first is None or second is None:
        return None
    pages = [(CONTROL, (original, None))] + list(outputs.items())
    results = {}
    for index, (name, (out, why_not)) in enumerate(pages):
        if out is None:
            results[name] = {"failed": why_not.strip()}
            continue
        after = measure_placed(out, str(index), job)
        if after is None:
            results[name] = {"failed": "the appended script left no measurement"}
            continue
        results[name] = compare_placed(first, after, job["tolerance"])
    return {"text noise": first["text"] != second["text"],
            "height noise": first["height"] != second["height"],
            "original": first, "programs": results}


def compare_placed(before, after, tolerance):
    """Which of innerText, height and compatMode agree, and a note on each
    that does not."""
    a, b = before["text"], after["text"]
    ha, hb = before["height"], after["height"]
    result = {"text": a == b, "collapsed": collapse(a) == collapse(b),
              "height": ha == hb, "near": abs(ha - hb) <= ha * tolerance / 100,
              "mode": before["mode"] == after["mode"]}
    notes = []
    if not result["text"]:
        i = first_difference(a, b)
        notes.append(f"  innerText before: {show(a, i, 40)}\n"
                     f"  innerText after:  {show(b, i, 40)}")
    if not result["collapsed"]:
        ca, cb = collapse(a), collapse(b)
        i = first_difference(ca, cb)
        notes.append(f"  collapsed before: {show(ca, i, 40)}\n"
                     f"  collapsed after:  {show(cb, i, 40)}")
    if not result["height"]:
        notes.append(f"  height {ha} -> {hb} px")
    if not result["mode"]:
        notes.append(f"  compatMode {before['mode']} -> {after['mode']}")
    result["notes"] = "\n".join(notes)
    return result


def installed_originals(corpus, docs):
    """Where each corpus document of docs stands in its package. bench/run
    copies the documents out of /usr/share/doc into bench/corpus/docs/, away
    from the style sheets and images they name, so the placed check loads them
    beside the installed file: the packages' files are taken in the order and
    with the caps that bench/run takes them. A document whose installed file
    is not found, or holds other bytes, is placed beside its copy."""
    manifest = os.path.join(corpus, "MANIFEST.json")
    if not os.path.exists(manifest):
        return {}
    with open(manifest) as f:
        listed = json.load(f)
    copies = [os.path.join(corpus, d) for d in listed["docs"]]
    # The packages that were not installed when the corpus was made are not in it.
    held = {package for kind in listed["kinds"] for package in kind["packages"]}
    sys.path.insert(0, HERE)
    sys.dont_write_bytecode = True    # no __pycache__ left in bench/
    import bench                      # bench/bench.py, which assembles the corpus
    sources = []
    for _, packages in bench.CORPUS_SOURCES:
        for package, cap in packages:
            if package not in held:
                continue
            files = bench.package_files(package)
            if files is None:         # a package no longer installed
                return {}
            taken = 0
            for path in files:
                size = (len(bench.read_html(path)) if path.endswith(".gz")
                        else os.path.getsize(path)) if cap is not None else 0
                if cap is not None and taken + size > cap:
                    continue
                taken += size
                sources.append(path)
    placed = {}
    wanted = set(docs)
    for copy, source in zip(copies, sources):
        if copy in wanted and same_bytes(copy, source, bench.read_html):
            placed[copy] = source
    return placed


def same_bytes(copy, source, read_html):
    with open(copy, "rb") as f:
        return f.read() == read_html(source)


def slug(name):
    return "".join(c if c.isalnum() else "_" for c in name).strip("_")


def is_redirect(doc):
    """A page that sends the browser elsewhere at once (meta refresh): what
    chromium dumps then depends on timing, and a reader never sees it."""
    with open(doc, "rb") as f:
        return REFRESH.search(f.read()) is not None


def corpus_sample(corpus, n):
    """n documents spread evenly over the corpus in its own order (every kind
    is represented), the same ones on every run; redirect stubs left out."""
    manifest = os.path.join(corpus, "MANIFEST.json")
    if os.path.exists(manifest):
        with open(manifest) as f:
            docs = [os.path.join(corpus, d) for d in json.load(f)["docs"]]
    else:
        folder = os.path.join(corpus, "docs")
        docs = sorted(os.path.join(folder, d) for d in os.listdir(folder)) \
            if os.path.isdir(folder) else []
    docs = [d for d in docs if not is_redirect(d)] if n > 0 else []
    if not docs:
        return []
    n = min(n, len(docs))
    return [docs[i * len(docs) // n] for i in range(n)]


def glue_options(argv):
    """-o -n as -o=-n: argparse takes a value that starts with "-" for an option."""
    out, i = [], 0
    while i < len(argv):
        if argv[i] in ("-o", "--options") and i + 1 < len(argv):
            out.append("--options=" + argv[i + 1])
            i += 2
        else:
            out.append(argv[i])
            i += 1
    return out


def parse_args():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--tagfold", default=os.path.join(ROOT, "build-bench", "tagfold"))
    ap.add_argument("-o", "--options", action="append",
                    help='tagfold options of one run, e.g. "-n -p" (repeat to '
                         'compare several; default "-n" and "-n -p")')
    ap.add_argument("--sample", type=int, default=220,
                    help="corpus documents, spread evenly (default 220; 0 for none)")
    ap.add_argument("--corpus", default=CORPUS)
    ap.add_argument("--no-examples", action="store_true")
    ap.add_argument("--docs", nargs="*", default=[], help="more documents to check")
    ap.add_argument("--skip-peers", action="store_true")
    ap.add_argument("--jobs", type=int, default=8)
    ap.add_argument("--timeout", type=float, default=60)
    ap.add_argument("--chromium", default=shutil.which("chromium") or "chromium")
    ap.add_argument("--keep", action="store_true",
                    help="keep each differing output and both texts in bench/results/")
    only = ap.add_mutually_exclusive_group()
    only.add_argument("--dom-only", action="store_true", help="the DOM check alone")
    only.add_argument("--placed-only", action="store_true", help="the placed check alone")
    ap.add_argument("--height-tolerance", type=float, default=1.0, metavar="PERCENT",
                    help="page heights this close count as near (default 1)")
    return ap.parse_args(glue_options(sys.argv[1:]))


def choose_programs(args):
    """tagfold with each option set, then the peers that are installed."""
    programs = [(" ".join(["tagfold"] + shlex.split(o)), [args.tagfold] + shlex.split(o), True)
                for o in (args.options or ["-n", "-n -p"])]
    skipped = []
    if not args.skip_peers:
        for name, cmd in PEERS:
            if shutil.which(cmd[0]):
                programs.append((name, cmd, False))
            else:
                skipped.append(cmd[0])
    return programs, skipped


def choose_documents(args):
    """examples/, --docs and the corpus sample, redirect pages apart."""
    docs = []
    if not args.no_examples:
        folder = os.path.join(ROOT, "examples")
        docs += sorted(os.path.join(folder, d) for d in os.listdir(folder)
                       if d.endswith((".html", ".htm")))
    docs += args.docs
    redirects = [d for d in docs if is_redirect(d)]
    sample = corpus_sample(args.corpus, args.sample)
    return [d for d in docs if d not in redirects] + sample, sample, redirects


def main():
    args = parse_args()
    if not shutil.which(args.chromium):
        sys.exit("render_check: no chromium (apt-get install -y chromium)")
    programs, skipped = choose_programs(args)
    docs, sample, redirects = choose_documents(args)
    if not docs:
        sys.exit("render_check: no documents (run bench/run to assemble the corpus)")
    checks = {"dom", "placed"}
    if args.dom_only:
        checks.discard("placed")
    if args.placed_only:
        checks.discard("dom")

    stamp = datetime.datetime.now().strftime("%Y%m%d-%H%M%S")
    os.makedirs(RESULTS, exist_ok=True)
    keep = os.path.join(RESULTS, "render-" + stamp) if args.keep else None
    placed_at = installed_originals(args.corpus, sample) if "placed" in checks else {}
    run_id = os.getpid()
    jobs = [{"doc": d, "beside": placed_at.get(d, d), "programs": programs, "checks": checks,
             "chromium": args.chromium, "timeout": args.timeout, "keep": keep,
             "run": run_id, "tolerance": args.height_tolerance} for d in docs]
    # SIGTERM (also what the pool sends its workers when it is cut short) must
    # run the finally clauses that remove the placed files; workers inherit it.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    try:
        with Pool(args.jobs) as pool:
            results = pool.map(check_document, jobs, chunksize=1)
    finally:
        remove_placed({os.path.dirname(j["beside"]) for j in jobs}, run_id)

    chromium = subprocess.run([args.chromium, "--version"], capture_output=True,
                              text=True).stdout.strip()
    if "dom" in checks:
        dom = [(doc, r) for doc, r, _ in results]
        report = summarise(dom, programs, skipped, chromium, len(docs))
        if redirects:
            report += "\nredirect pages, not checked: " + " ".join(redirects)
        write_report(f"render-{stamp}.txt", report, details(dom, programs))
        if keep:
            print(f"outputs and texts of differing documents: {os.path.relpath(keep, ROOT)}/")
    if "placed" in checks:
        placed = [(doc, r) for doc, _, r in results]
        names = [CONTROL] + [name for name, _, _ in programs]
        report = summarise_placed(placed, names, chromium, args.height_tolerance,
                                  len(docs), len(placed_at), len(sample))
        if "dom" in checks:
            print()
        write_report(f"placed-{stamp}.txt", report, details_placed(placed, names, placed_at))


def write_report(name, report, details_text):
    path = os.path.join(RESULTS, name)
    with open(path, "w") as f:
        f.write(report + "\n\n" + details_text)
    print(report)
    print(f"\nfirst differences per document: {os.path.relpath(path, ROOT)}")


def summarise(results, programs, skipped, chromium, total):
    rendered = [r for _, r in results if r is not None]
    lines = [f"render check  {datetime.datetime.now():%Y-%m-%d %H:%M}  {chromium}",
             f"documents: {total} ({total - len(rendered)} whose original did not render "
             f"the same twice, left out)",
             "same: visible text, links, images and form fields all the same; failed: "
             "no output, or the output did not render",
             "",
             f"{'program':32} {'docs':>5} {'same':>5} {'text':>5} {'links':>6} {'images':>7} "
             f"{'fields':>7} {'failed':>7}   text differs by: spaces / breaks / characters"]
    for name, _, _ in programs:
        rows = [r[name] for r in rendered]
        ok = [r for r in rows if r[0] in ("same", "differs")]
        count = lambda aspect: sum(1 for r in ok if not any(d.startswith(aspect) for d in r[1]))
        cls = lambda c: sum(1 for r in ok if "text:" + c in r[1])
        lines.append(f"{name:32} {len(rows):5} {sum(r[0] == 'same' for r in rows):5} "
                     f"{count('text'):5} {count('links'):6} {count('images'):7} "
                     f"{count('fields'):7} {len(rows) - len(ok):7}   "
                     f"{cls(SPACES)} / {cls(BREAKS)} / {cls(CHARS)}")
    if skipped:
        lines.append(f"not installed, skipped: {', '.join(skipped)} "
                     f"(npm install -g js-beautify prettier)")
    return "\n".join(lines)


def details(results, programs):
    out = []
    for name, _, _ in programs:
        out.append(f"== {name}")
        for doc, r in results:
            if r is None:
                continue
            status, diffs, notes = r[name]
            if status != "same":
                out.append(f"{os.path.relpath(doc, ROOT)}: {status} {' '.join(diffs)}\n{notes}")
        out.append("")
    missing = [os.path.relpath(d, ROOT) for d, r in results if r is None]
    if missing:
        out.append("== the original did not render the same twice: " + " ".join(missing))
    return "\n".join(out)


def summarise_placed(results, names, chromium, tolerance, total, installed, sample):
    """One line per program: of the documents whose original was measured, how
    many keep the innerText (exactly, and with white space runs collapsed),
    the page height (exactly, and within the tolerance) and the compatMode.
    A document whose original's innerText (height) changed between its two
    loads is left out of the innerText (height) columns."""
    measured = [r for _, r in results if r is not None]
    texts = [r for r in measured if not r["text noise"]]
    heights = [r for r in measured if not r["height noise"]]
    near = f"±{tolerance:g}%"
    lines = [f"placed check  {datetime.datetime.now():%Y-%m-%d %H:%M}  {chromium}",
             f"documents: {total}, {installed} of the {sample} corpus documents loaded beside "
             f"their installed file; {total - len(measured)} whose original left no "
             f"measurement, left out",
             f"innerText over {len(texts)} ({len(measured) - len(texts)} whose original's "
             f"innerText changed from one load to the next left out), height over "
             f"{len(heights)} ({len(measured) - len(heights)} likewise)",
             "each page loaded from a file beside its original (its style sheets, images and "
             "scripts), 1024x768; failed: no output, or no measurement",
             "",
             f"{'program':32} {'docs':>5} {'innerText':>10} {'collapsed':>10} {'height':>7} "
             f"{near:>7} {'compatMode':>11} {'failed':>7}"]
    for name in names:
        same = lambda rows, key: sum(1 for r in rows if r["programs"][name].get(key))
        failed = sum(1 for r in measured if "failed" in r["programs"][name])
        lines.append(f"{name:32} {len(measured):5} {same(texts, 'text'):10} "
                     f"{same(texts, 'collapsed'):10} {same(heights, 'height'):7} "
                     f"{same(heights, 'near'):7} {same(measured, 'mode'):11} {failed:7}")
    return "\n".join(lines)


def details_placed(results, names, placed_at):
    """For every program, each document that differs in any measure, with the
    first difference of its innerText."""
    def where(doc):
        name = os.path.relpath(doc, ROOT)
        return f"{name} (at {placed_at[doc]})" if doc in placed_at else name

    out = []
    for name in names:
        out.append(f"== {name}")
        for doc, r in results:
            if r is None:
                continue
            result = r["programs"][name]
            if "failed" in result:
                out.append(f"{where(doc)}: failed, {result['failed']}")
            elif result["notes"]:
                noise = [m for m in ("text", "height") if r[m + " noise"]]
                left_out = f" (left out of the {' and '.join(noise)} figures)" if noise else ""
                out.append(f"{where(doc)}{left_out}:\n{result['notes']}")
        out.append("")
    for key, what in (("text noise", "innerText"), ("height noise", "height")):
        noisy = [where(doc) for doc, r in results if r is not None and r[key]]
        if noisy:
            out.append(f"== the original's {what} changed from one load to the next: "
                       + "; ".join(noisy))
    missing = [where(doc) for doc, r in results if r is None]
    if missing:
        out.append("== the original left no measurement: " + " ".join(missing))
    return "\n".join(out)


if __name__ == "__main__":
    main()
