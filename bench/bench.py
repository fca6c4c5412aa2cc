#!/usr/bin/env python3
"""The tagfold benchmark proper; bench/run installs and builds, then calls this.

It assembles the corpus of real HTML, generates the hostile inputs, times
tagfold beside cat on each (interleaved, median of several runs, output to
/dev/null, peak RSS from /usr/bin/time -f %M), times xmllint and tidy on the
corpus, checks scaling at N and 2N, times the site workflow (every document of
the corpus a file of its own, rewritten in place by tagfold -r and by its
alternatives), and prints one table.
"""

import argparse
import datetime
import gzip
import json
import math
import os
import platform
import random
import re
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
CORPUS = os.path.join(HERE, "corpus")
GEN = os.path.join(CORPUS, "generated")
RESULTS = os.path.join(HERE, "results")

MB = 1_000_000
MIB = 1024 * 1024

# Kinds of real HTML and the Debian packages they come from, with a cap on the
# bytes taken from one package (files in path order until the cap) so that no
# single package dominates the corpus.
CORPUS_SOURCES = [
    ("hand-written", [("lynx-common", None), ("sqlite3-doc", 12 * MB)]),
    ("Texinfo", [("gettext-doc", None), ("bash-doc", None),
                 ("gnu-standards", None), ("octave-doc", None)]),
    ("DocBook", [("postgresql-doc", None), ("debian-reference-en", None)]),
    ("Sphinx", [("ghostscript-doc", None), ("sphinx-doc", None), ("python3-doc", 12 * MB)]),
]
HTML_NAME = re.compile(r"\.html?(\.gz)?$", re.IGNORECASE)


# ---------------------------------------------------------------- corpus

def installed(package):
    """Whether dpkg has the package installed, as bench/run asks it."""
    r = subprocess.run(["dpkg-query", "-W", "-f=${Status}", package], capture_output=True, text=True)
    return r.returncode == 0 and "install ok installed" in r.stdout


def package_files(package):
    """Regular .html/.htm(.gz) files of an installed package, or None when it is not
    installed; a metapackage (python3-doc, postgresql-doc) stands for the -doc
    packages it depends on."""
    def listing(p):
        r = subprocess.run(["dpkg-query", "-L", p], capture_output=True, text=True)
        return r.stdout.splitlines() if r.returncode == 0 else []

    if not installed(package):
        return None
    files = [f for f in listing(package) if HTML_NAME.search(f) and os.path.isfile(f)]
    if not files:
        dep = subprocess.run(["dpkg-query", "-W", "-f=${Depends}", package],
                             capture_output=True, text=True).stdout
        for d in re.split(r"[,|]", dep):
            d = d.strip().split(" ")[0]
            if "-doc" in d and installed(d):
                files += [f for f in listing(d) if HTML_NAME.search(f) and os.path.isfile(f)]
    seen, out = set(), []
    for f in sorted(set(files)):
        real = os.path.realpath(f)
        if real not in seen:
            seen.add(real)
            out.append(f)
    return out


def read_html(path):
    if path.endswith(".gz"):
        with gzip.open(path, "rb") as f:
            return f.read()
    with open(path, "rb") as f:
        return f.read()


def package_version(package):
    """The installed version, or "" for a package that is not installed."""
    if not installed(package):
        return ""
    return subprocess.run(["dpkg-query", "-W", "-f=${Version}", package],
                          capture_output=True, text=True).stdout.strip()


def build_corpus(log):
    """bench/corpus/<kind>.html and all.html; rebuilt when a source changes (a
    package installed, removed or upgraded). A package that is not installed is
    left out with a note: the manifest names, per kind, the packages it holds and
    those it lacks."""
    os.makedirs(CORPUS, exist_ok=True)
    stamp = json.dumps([(k, [(p, cap, package_version(p)) for p, cap in srcs])
                        for k, srcs in CORPUS_SOURCES])
    stamp_file = os.path.join(CORPUS, "STAMP")
    manifest_file = os.path.join(CORPUS, "MANIFEST.json")
    if (os.path.exists(stamp_file) and open(stamp_file).read() == stamp
            and os.path.exists(manifest_file)):
        return json.load(open(manifest_file))

    # Each document is also kept as a file of its own under docs/: xmllint and
    # tidy take the documents as arguments, since both parse a concatenation
    # as one document and drop most of it past their nesting limits.
    docs_dir = os.path.join(CORPUS, "docs")
    shutil.rmtree(docs_dir, ignore_errors=True)
    os.makedirs(docs_dir)
    manifest = {"kinds": [], "docs": []}
    with open(os.path.join(CORPUS, "all.html"), "wb") as everything:
        for kind, sources in CORPUS_SOURCES:
            path = os.path.join(CORPUS, slug(kind) + ".html")
            docs = 0
            held, missing = [], []
            with open(path, "wb") as out:
                for package, cap in sources:
                    files = package_files(package)
                    if files is None:
                        log(f"package {package} is not installed: the {kind} corpus is without it")
                        missing.append(package)
                        continue
                    held.append(package)
                    taken = 0
                    for f in files:
                        data = read_html(f)
                        if cap is not None and taken + len(data) > cap:
                            continue
                        out.write(data)
                        everything.write(data)
                        doc = os.path.join(docs_dir, f"{len(manifest['docs']):05d}.html")
                        with open(doc, "wb") as d:
                            d.write(data)
                        manifest["docs"].append(os.path.relpath(doc, CORPUS))
                        taken += len(data)
                        docs += 1
            manifest["kinds"].append({"kind": kind, "file": path, "documents": docs,
                                      "bytes": os.path.getsize(path),
                                      "packages": held, "missing": missing})
    manifest["documents"] = sum(k["documents"] for k in manifest["kinds"])
    manifest["bytes"] = os.path.getsize(os.path.join(CORPUS, "all.html"))
    json.dump(manifest, open(manifest_file, "w"), indent=1)
    open(stamp_file, "w").write(stamp)
    return manifest


def slug(kind):
    return re.sub(r"[^a-z0-9]+", "-", kind.lower()).strip("-")


# ---------------------------------------------------------------- generated inputs

WORDS = ("the of and to in is that it for as with was on be by this are or an at "
         "from which but not have had all were when there can more one been "
         "their has would about if into other some time these so only its "
         "document formatter line width level paragraph indentation output input "
         "element attribute comment scanner buffer token reference character "
         "filled section heading list item table quotation verbatim program "
         "Debian manual package library function value option file name").split()


def text_chunk(rng, line_ends):
    """About 1 MiB of plain English-like text. With line_ends, lines of up to
    70 columns and a blank line between paragraphs; without, one long line of
    paragraphs with inline markup."""
    out, line = [], []
    col = 0
    sentences = 0
    while sentences < 12_000:
        words = [rng.choice(WORDS) for _ in range(rng.randint(5, 18))]
        words[0] = words[0].capitalize()
        if not line_ends:
            i = rng.randrange(len(words))
            words[i] = rng.choice(["<b>%s</b>", "<i>%s</i>", '<a href="#s%d">%%s</a>' % sentences,
                                   "<code>%s</code>", "%s &amp;"]) % words[i]
        words[-1] += rng.choice(".....,;:?!")
        sentences += 1
        for w in words:
            if line_ends and col + len(w) + 1 > 70:
                out.append(" ".join(line) + "\n")
                line, col = [], 0
            line.append(w)
            col += len(w) + 1
        if rng.random() < 0.15:
            if line_ends:
                out.append(" ".join(line) + "\n\n")
                line, col = [], 0
            else:
                out.append(" ".join(line) + " <p> ")
                line = []
    if line:
        out.append(" ".join(line) + ("\n" if line_ends else " "))
    return "".join(out).encode()


def repeat_to(chunk, size):
    reps = size // len(chunk) + 1
    return (chunk * reps)[:size]


def nested(tag, depth, sep=b""):
    return (b"<%s>" % tag + sep) * depth + b"deep" + sep + (b"</%s>" % tag + sep) * depth


def make_family(family, size):
    """Bytes of one generated family at a nominal size: bytes for most families,
    nesting depth for the nested ones."""
    if family == "text":
        return repeat_to(text_chunk(random.Random(1), True), size)
    if family == "no-line-end":
        return repeat_to(text_chunk(random.Random(2), False), size)
    if family == "lt-a":
        return b"<a" * (size // 2)
    if family == "blockquote":
        return nested(b"blockquote", size, b"\n")
    if family == "containers":
        return nested(b"div1", size)
    if family == "huge-tag":
        body = b" href=x" * ((size - 16) // 7)
        return b"<p>\n<a" + body + b">link</a>\n"
    if family == "random":
        return random.Random(3).randbytes(size)
    # Starts whose end never comes: each must cost the same whatever follows it.
    if family == "comment-open":
        return b"<!--" * (size // 4)
    if family == "script-open":
        return b"<script>" * (size // 8)
    if family == "pre-lt":
        return b"<pre>" + b"<" * (size - 5)
    # A script whose end tags all stand inside scripts nested in its escaped text.
    if family == "script-nested":
        return b"<script>" + b"<!--<script></script>" * ((size - 8) // 21)
    if family == "bang-bracket":
        return b"<![" * (size // 3)
    raise ValueError(family)


GEN_VERSION = "1"


def generated(family, size):
    """Path of a generated input, made once and kept in bench/corpus/generated."""
    os.makedirs(GEN, exist_ok=True)
    path = os.path.join(GEN, f"{family}-{size}.v{GEN_VERSION}.html")
    if not os.path.exists(path):
        tmp = path + ".tmp"
        with open(tmp, "wb") as f:
            f.write(make_family(family, size))
        os.replace(tmp, path)
    return path


# (label, family, nominal size); the table rows for hostile inputs
HOSTILE = [
    ("plain text, 50 MB", "text", 50 * MB),
    ("plain text, 2 MB", "text", 2 * MB),
    ('"<a" x 1M, no ">" (2 MB)', "lt-a", 2 * MB),
    ("50,000 nested BLOCKQUOTE", "blockquote", 50_000),
    ("one 20 MB tag", "huge-tag", 20 * MB),
    ("random bytes, 5 MB", "random", 5 * MB),
    ("1,000,000 nested DIV1", "containers", 1_000_000),
    ("50 MB, no line end", "no-line-end", 50 * MB),
    ('"<!--" x 1M, no "-->" (4 MB)', "comment-open", 4 * MB),
    ('"<script>" x 1M, no end tag (8 MB)', "script-open", 8 * MB),
    ('"<pre>" then 1M "<" (1 MB)', "pre-lt", 1 * MB),
    ('"<script>", 400K "<!--<script></script>" (8 MB)', "script-nested", 8 * MB),
    ('"<![" x 1M, no ">" (3 MB)', "bang-bracket", 3 * MB),
]

# (family, N, unit) for the scaling check: each run at N and 2N
SCALING = [
    ("text", 25 * MB, "B"),
    ("no-line-end", 25 * MB, "B"),
    ("lt-a", 8 * MB, "B"),
    ("blockquote", 400_000, "levels"),
    ("containers", 1_000_000, "levels"),
    ("huge-tag", 20 * MB, "B"),
    # Random bytes hold a list start tag every few MB, and the eleventh open list
    # ends the run (by design), so this family stays below that.
    ("random", 5 * MB, "B"),
    ("comment-open", 8 * MB, "B"),
    ("script-open", 8 * MB, "B"),
    ("pre-lt", 16 * MB, "B"),
    ("script-nested", 8 * MB, "B"),
    ("bang-bracket", 3 * MB, "B"),
]


# ---------------------------------------------------------------- measuring

class Timeout(Exception):
    pass


def run_once(cmd, input_path, timeout):
    """Wall time, peak RSS (KiB, from /usr/bin/time -f %M), exit status and CPU
    time of one run with
    standard input from the file and both outputs to /dev/null."""
    with tempfile.NamedTemporaryFile("r", suffix=".time") as tf, \
            open(input_path, "rb") as stdin:
        start = time.perf_counter()
        p = subprocess.Popen(["/usr/bin/time", "-f", "%M", "-o", tf.name] + cmd,
                             stdin=stdin, stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL, start_new_session=True)
        # A blocking wait with a watchdog: Popen.wait(timeout) polls, which
        # would round every time up to its polling step.
        fired = []
        def kill():
            fired.append(True)
            os.killpg(p.pid, signal.SIGKILL)
        watchdog = threading.Timer(timeout, kill)
        watchdog.start()
        _, status, usage = os.wait4(p.pid, 0)
        p.returncode = rc = os.waitstatus_to_exitcode(status)
        watchdog.cancel()
        if fired:
            raise Timeout()
        elapsed = time.perf_counter() - start
        lines = [l for l in tf.read().splitlines() if l.strip()]
    rss = int(lines[-1]) if lines and lines[-1].strip().isdigit() else 0
    # CPU seconds of /usr/bin/time and the program it waited for
    cpu = usage.ru_utime + usage.ru_stime
    return elapsed, rss, rc, cpu


def output_bytes(cmd, input_path):
    """Bytes a command writes to standard output, counted through a pipe."""
    with open(input_path, "rb") as stdin:
        p = subprocess.Popen(cmd, stdin=stdin, stdout=subprocess.PIPE,
                             stderr=subprocess.DEVNULL)
        n = 0
        while chunk := p.stdout.read(1 << 20):
            n += len(chunk)
        p.wait()
    return n


class Stats:
    def __init__(self, size):
        self.size = size
        self.times, self.rss, self.rcs, self.cpu = [], [], [], []
        self.timed_out = False

    def add(self, r):
        self.times.append(r[0])
        self.rss.append(r[1])
        self.rcs.append(r[2])
        self.cpu.append(r[3])

    @property
    def cpu_median(self):
        return statistics.median(self.cpu) if self.cpu else float("nan")

    @property
    def cpu_min(self):
        return min(self.cpu) if self.cpu else float("nan")

    @property
    def median(self):
        return statistics.median(self.times) if self.times else float("nan")

    @property
    def mbps(self):
        return float("nan") if self.timed_out else self.size / MB / self.median

    @property
    def peak_mib(self):
        return max(self.rss) / 1024 if self.rss else float("nan")


# Runs of a few tens of milliseconds move with every other process on the machine:
# those are repeated until each job has run for about this long, within MAX_RUNS.
SHORT_RUN_TOTAL_S = 1.5
MAX_RUNS = 31


def measure(jobs, runs, timeout):
    """Run each (command, input) job `runs` times (more where one run is short),
    interleaved run by run so that the jobs share the machine's state; return
    one Stats per job."""
    jobs = [j if len(j) == 3 else (j[0], j[1], os.path.getsize(j[1])) for j in jobs]
    stats = [Stats(size) for _, _, size in jobs]
    for path in sorted({path for _, path, _ in jobs}):  # into the page cache
        subprocess.run(["cat", path], stdout=subprocess.DEVNULL)
    done = 0
    while done < runs:
        done += 1
        if done == 2:
            slowest = max((s.times[0] for s in stats if s.times), default=0)
            if 0 < slowest:
                runs = max(runs, min(MAX_RUNS, math.ceil(SHORT_RUN_TOTAL_S / slowest)))
        for (cmd, path, _), s in zip(jobs, stats):
            if s.timed_out:
                continue
            try:
                s.add(run_once(cmd, path, timeout))
            except Timeout:
                s.timed_out = True
    return stats


# ---------------------------------------------------------------- site workflow

def site_tools(tagfold, cores):
    """(name, shell command run inside the folder of documents) for each way of
    rewriting every document in place; `$T` is the tagfold program."""
    move = "\"$1\" > \"$1.new\" && mv -f \"$1.new\" \"$1\""
    tools = [
        (f"tagfold -n -r (all {cores} cores)", "$T -n -r *.html"),
        ("tagfold -n -r -j 1", "$T -n -r -j 1 *.html"),
        ("shell loop, a process a file",
         "for f in *.html; do $T -n \"$f\" > \"$f.new\" && mv -f \"$f.new\" \"$f\"; done"),
        (f"xargs -P {cores}, a process a file",
         f"printf '%s\\0' *.html | xargs -0 -n 1 -P {cores} sh -c '$0 -n {move}' $T"),
    ]
    if shutil.which("tidy"):
        tools.append(("tidy -q -m -i --force-output yes", "tidy -q -m -i --force-output yes *.html"))
    if shutil.which("js-beautify"):
        tools.append(("js-beautify --type html -r", "js-beautify --type html -r *.html > /dev/null"))
    return tools


def fresh_copy(docs, into):
    shutil.rmtree(into, ignore_errors=True)
    os.makedirs(into)
    for d in docs:
        shutil.copyfile(d, os.path.join(into, os.path.basename(d)))
    subprocess.run(["sync"])


def time_in_place(command, folder, tagfold, timeout):
    env = dict(os.environ, T=tagfold)
    start = time.perf_counter()
    try:
        rc = subprocess.run(["bash", "-c", command], cwd=folder, env=env, timeout=timeout,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode
    except subprocess.TimeoutExpired:
        return float("nan"), -1
    return time.perf_counter() - start, rc


def same_files(a, b):
    names = sorted(os.listdir(a))
    if names != sorted(os.listdir(b)):
        return False
    return all(open(os.path.join(a, n), "rb").read() == open(os.path.join(b, n), "rb").read()
               for n in names)


def site_workflow(p, manifest, tagfold, runs, timeout):
    """Every document of the corpus a file of its own, rewritten in place by each
    tool on a fresh copy, the tools interleaved run by run; returns the medians."""
    docs = [os.path.join(CORPUS, d) for d in manifest["docs"]]
    size = sum(os.path.getsize(d) for d in docs)
    cores = len(os.sched_getaffinity(0))
    tools = site_tools(tagfold, cores)
    times = {name: [] for name, _ in tools}
    codes = {name: set() for name, _ in tools}
    work = tempfile.mkdtemp(prefix="tagfold-site-bench-")
    agree = None
    try:
        for run in range(runs):
            for name, command in tools:
                folder = os.path.join(work, "site")
                fresh_copy(docs, folder)
                t, rc = time_in_place(command, folder, tagfold, timeout)
                times[name].append(t)
                codes[name].add(rc)
                # Untimed, once: tagfold -r leaves the same files as the shell loop.
                if run == 0 and name == tools[0][0]:
                    os.rename(folder, os.path.join(work, "by-r"))
                elif run == 0 and name == tools[2][0]:
                    agree = same_files(folder, os.path.join(work, "by-r"))
                    shutil.rmtree(os.path.join(work, "by-r"))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    medians = {name: statistics.median(ts) for name, ts in times.items()}
    p(f"site workflow: the corpus as {len(docs):,} files ({fmt_size(size)}) rewritten in place, "
      f"a fresh copy for every run, median of {runs} runs, the tools interleaved; wall time")
    head = f"{'way':<36}{'wall s':>8}  {'MB/s':>7}  {'tagfold -r is faster by':>23}"
    p(head)
    p("-" * len(head))
    fastest = medians[tools[0][0]]
    for name, _ in tools:
        m = medians[name]
        bad = sorted(rc for rc in codes[name] if rc != 0)
        note = f"  exit {','.join(map(str, bad))}" if bad and not name.startswith(("tidy", "js-")) else ""
        p(f"{name:<36}{m:>8.2f}  {size / MB / m:>7.1f}  {m / fastest:>22.1f}x{note}")
    p(f"tagfold -r leaves the same files as the shell loop: {'yes' if agree else 'NO'}")
    p("")
    return {"all": medians[tools[0][0]], "one": medians[tools[1][0]],
            "loop": medians[tools[2][0]], "xargs": medians[tools[3][0]], "cores": cores,
            "agree": agree}


def check_site_targets(check, site):
    r = site["all"] / site["xargs"]
    check(r <= 1 / 5, f"tagfold -n -r on every core <= 1/5 of xargs -P {site['cores']}'s wall time: {r:.3f}")
    r = site["one"] / site["loop"]
    check(r <= 1 / 3, f"tagfold -n -r -j 1 <= 1/3 of the shell loop's wall time: {r:.3f}")
    check(site["agree"], "tagfold -r leaves the same files as the shell loop")


# ---------------------------------------------------------------- report

def fmt_mbps(v):
    if v != v:
        return "timeout"
    return f"{v:,.0f}" if v >= 100 else f"{v:.1f}"


def fmt_mib(v):
    return "-" if v != v else (f"{v:,.0f} MiB" if v >= 100 else f"{v:.1f} MiB")


def fmt_size(b):
    return f"{b / MB:.1f} MB" if b >= MB / 10 else f"{b / 1000:.0f} kB"


def status_note(s, ok=(0,)):
    bad = sorted({rc for rc in s.rcs if rc not in ok})
    return f"  exit {','.join(map(str, bad))}" if bad else ""


def main():
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("--tagfold", required=True)
    ap.add_argument("--runs", type=int, default=5, help="runs per input (default 5)")
    ap.add_argument("--peer-runs", type=int, default=3,
                    help="runs of xmllint and tidy (default 3)")
    ap.add_argument("--timeout", type=float, default=120, help="seconds per run")
    ap.add_argument("--format-each", help="the per-document program (bench/programs)")
    ap.add_argument("--fill-loop", help="the plain word-filling loop (bench/programs)")
    ap.add_argument("--skip-peers", action="store_true")
    ap.add_argument("--skip-scaling", action="store_true")
    ap.add_argument("--skip-site", action="store_true", help="leave out the site workflow")
    ap.add_argument("--site-only", action="store_true", help="the site workflow alone")
    ap.add_argument("--site-runs", type=int, default=3, help="runs of the site workflow (default 3)")
    ap.add_argument("--no-install", action="store_true", help=argparse.SUPPRESS)
    args = ap.parse_args()

    began = time.time()
    tagfold = [os.path.abspath(args.tagfold)]
    cat = ["cat"]
    log = lambda m: print(f"bench: {m}", file=sys.stderr, flush=True)

    log("assembling the corpus")
    manifest_file = os.path.join(CORPUS, "MANIFEST.json")
    # The site workflow alone takes the corpus as it is, where there is one.
    if args.site_only and os.path.exists(manifest_file):
        manifest = json.load(open(manifest_file))
    else:
        manifest = build_corpus(log)
    have_corpus = manifest["documents"] > 0
    if args.site_only:
        site_only(args, manifest, tagfold, log, began)
        return
    log("generating hostile inputs")
    rows = []
    for kind in manifest["kinds"]:
        if kind["documents"]:
            rows.append((f"corpus: {kind['kind']} ({kind['documents']:,} docs)", kind["file"]))
    all_label = f"corpus: all ({manifest['documents']:,} docs)" if have_corpus else None
    if have_corpus:
        rows.append((all_label, os.path.join(CORPUS, "all.html")))
    for label, family, size in HOSTILE:
        rows.append((label, generated(family, size)))
    scaling = [(f, n, u, generated(f, n), generated(f, 2 * n)) for f, n, u in SCALING] \
        if not args.skip_scaling else []

    version = subprocess.run(tagfold + ["-v", "-n"], stdin=subprocess.DEVNULL,
                             capture_output=True, text=True).stderr.splitlines()
    commit = subprocess.run(["git", "-C", ROOT, "describe", "--always", "--dirty"],
                            capture_output=True, text=True).stdout.strip() or "?"
    cpu = "?"
    for line in open("/proc/cpuinfo"):
        if line.startswith("model name"):
            cpu = line.split(":", 1)[1].strip()
            break

    out = []
    p = out.append
    p(f"tagfold benchmark  {datetime.datetime.now():%Y-%m-%d %H:%M}  "
      f"{version[0] if version else 'tagfold'}, commit {commit}, Release")
    p(f"machine: {os.cpu_count()} cores ({cpu}), {platform.release()}; "
      f"median of {args.runs} runs (up to {MAX_RUNS} where runs are short), tagfold and cat interleaved; "
      f"MB = 10^6 bytes; output to /dev/null; peak RSS = /usr/bin/time %M")
    p(corpus_note(manifest))
    p("")

    # 1. tagfold beside cat on every input
    log(f"timing tagfold and cat on {len(rows)} inputs")
    results = {}
    w = max(len(r[0]) for r in rows) + 2
    head = f"{'input':<{w}}{'size':>9}  {'tagfold MB/s':>12}  {'peak RSS':>10}  {'cat MB/s':>9}  {'tagfold/cat':>11}"
    p(head)
    p("-" * len(head))
    for label, path in rows:
        t, c = measure([(tagfold, path), (cat, path)], args.runs, args.timeout)
        results[label] = (t, c, path)
        ratio = "-" if t.timed_out else f"{t.mbps / c.mbps:.3f}"
        p(f"{label:<{w}}{fmt_size(t.size):>9}  {fmt_mbps(t.mbps):>12}  {fmt_mib(t.peak_mib):>10}  "
          f"{fmt_mbps(c.mbps):>9}  {ratio:>11}{status_note(t)}")
    p("")

    # 2. the peers on the whole corpus
    all_path = os.path.join(CORPUS, "all.html")
    peers = []
    if not args.skip_peers and have_corpus:
        if shutil.which("xmllint"):
            peers.append(("xmllint --html --format", ["xmllint", "--html", "--format", "-"]))
        if shutil.which("tidy"):
            peers.append(("tidy -q -i --force-output yes",
                          ["tidy", "-q", "-i", "--force-output", "yes"]))
    peer_stats = {}
    if peers:
        log("timing tagfold, xmllint and tidy on the whole corpus")
        docs = [os.path.join(CORPUS, d) for d in manifest["docs"]]
        size = os.path.getsize(all_path)
        subprocess.run(["cat"] + docs, stdout=subprocess.DEVNULL)
        jobs = [(tagfold, all_path, size)] + [(c + docs, "/dev/null", size) for _, c in peers]
        stats = measure(jobs, args.peer_runs, 900)
        # one untimed run each, counting the output: all three saw everything
        written = [output_bytes(cmd, path) for cmd, path, _ in jobs]
        t = stats[0]
        p(f"the whole corpus ({fmt_size(t.size)}, {len(docs):,} documents), median of "
          f"{args.peer_runs} runs, interleaved; tagfold reads all.html on standard input, "
          f"the others take the documents as arguments")
        head = (f"{'program':<32}{'MB/s':>8}  {'peak memory':>11}  {'output':>9}  "
                f"{'tagfold is faster by':>20}")
        p(head)
        p("-" * len(head))
        p(f"{'tagfold':<32}{fmt_mbps(t.mbps):>8}  {fmt_mib(t.peak_mib):>11}  "
          f"{fmt_size(written[0]):>9}  {'':>20}{status_note(t)}")
        for (name, _), s, n in zip(peers, stats[1:], written[1:]):
            peer_stats[name] = s
            p(f"{name:<32}{fmt_mbps(s.mbps):>8}  {fmt_mib(s.peak_mib):>11}  "
              f"{fmt_size(n):>9}  {t.mbps / s.mbps:>19.1f}x{status_note(s, range(0, 10))}")
        peer_stats["tagfold"] = t
        p("")

    # 2b. the per-document sum through the library, and the plain word-filling loop
    each = fill = None
    if args.format_each and have_corpus:
        log("timing every document on its own through the library")
        fields = subprocess.run([args.format_each, os.path.join(CORPUS, "docs"), str(args.runs)],
                                capture_output=True, text=True, check=True).stdout.split()
        each = int(fields[1]) / float(fields[2]) / MB
    if args.fill_loop and have_corpus:
        log("timing the plain word-filling loop")
        fields = subprocess.run([args.fill_loop, all_path, str(args.runs)],
                                capture_output=True, text=True, check=True).stdout.split()
        fill = int(fields[0]) / float(fields[1]) / MB
    if each is not None or fill is not None:
        p(f"in one process, median of {args.runs}: each corpus document formatted on its own through "
          f"the library (tagfold::format), and a plain loop that only fills the words of all.html to a width")
        head = f"{'program':<40}{'MB/s':>8}  {'vs xmllint':>10}  {'of the loop':>11}"
        p(head)
        p("-" * len(head))
        xl = peer_stats.get("xmllint --html --format")
        rows_b = [("tagfold, all.html (process)", peer_stats["tagfold"].mbps if "tagfold" in peer_stats
                   else results[all_label][0].mbps)]
        if each is not None:
            rows_b.append(("tagfold::format, per-document sum", each))
        for name, v in rows_b:
            vs = f"{v / xl.mbps:.1f}x" if xl else "-"
            of = f"{v / fill:.2f}" if fill else "-"
            p(f"{name:<40}{fmt_mbps(v):>8}  {vs:>10}  {of:>11}")
        if fill is not None:
            p(f"{'plain word-filling loop':<40}{fmt_mbps(fill):>8}  {'':>10}  {'1.00':>11}")
        p("")

    # 3. scaling
    scale_ratios = {}
    if scaling:
        log("scaling check")
        head = (f"{'family':<14}{'N':>14}{'2N':>14}  {'cpu t(N) s':>10}  {'cpu t(2N) s':>11}  "
                f"{'t(2N)/t(N)':>10}")
        p("scaling: each generated family at N and 2N, tagfold only, interleaved; least CPU time "
          "(user+sys) of the runs, which other load on the machine disturbs least")
        p(head)
        p("-" * len(head))
        for family, n, unit, pn, p2n in scaling:
            a, b = measure([(tagfold, pn), (tagfold, p2n)], args.runs, args.timeout)
            shown = (lambda v: fmt_size(v)) if unit == "B" else (lambda v: f"{v:,} lv")
            if a.timed_out or b.timed_out:
                ratio = float("inf")
                text = "timeout"
            else:
                ratio = b.cpu_min / a.cpu_min
                text = f"{ratio:.2f}"
            scale_ratios[family] = ratio
            p(f"{family:<14}{shown(n):>14}{shown(2 * n):>14}  {a.cpu_min:>10.3f}  "
              f"{b.cpu_min:>11.3f}  {text:>10}{status_note(a) or status_note(b)}")
        p("")

    # 4. the site workflow
    site = None
    if not args.skip_site and have_corpus:
        log("site workflow: the corpus rewritten in place, file by file")
        site = site_workflow(p, manifest, tagfold[0], args.site_runs, 900)

    # 5. the targets, each checked against the numbers above
    p("targets")
    def check(ok, text):
        p(f"  [{'ok' if ok else 'MISS'}] {text}")
    if all_label:
        t_all, c_all = results[all_label][0], results[all_label][1]
    if "xmllint --html --format" in peer_stats:
        r = peer_stats["tagfold"].mbps / peer_stats["xmllint --html --format"].mbps
        check(r >= 10, f"corpus speed >= 10x xmllint --html --format: {r:.1f}x")
    if "tidy -q -i --force-output yes" in peer_stats:
        r = peer_stats["tagfold"].mbps / peer_stats["tidy -q -i --force-output yes"].mbps
        check(r >= 25, f"corpus speed >= 25x tidy: {r:.1f}x")
    if each is not None and "xmllint --html --format" in peer_stats:
        r = each / peer_stats["xmllint --html --format"].mbps
        check(r >= 10, f"per-document sum >= 10x xmllint --html --format: {r:.1f}x")
        r = t_all.mbps / c_all.mbps
        check(r >= 0.25, f"corpus speed a quarter of cat's (aim): {r:.3f} of cat")
    if scale_ratios:
        worst = max(scale_ratios, key=scale_ratios.get)
        check(scale_ratios[worst] <= 2.1,
              f"t(2N)/t(N) <= 2.1 for every family: worst {worst} {scale_ratios[worst]:.2f}")
    lt = results['"<a" x 1M, no ">" (2 MB)'][0]
    tx = results["plain text, 2 MB"][0]
    check(lt.median <= tx.median * 1.5 and not lt.timed_out,
          f'2 MB of "<a" at most 1.5 times the time of 2 MB of text: '
          f"{lt.median / tx.median:.2f} ({lt.size / lt.median / MB:.1f} vs {tx.size / tx.median / MB:.1f} MB/s)")
    over = [(l, s.peak_mib) for l, (s, _, _) in results.items()
            if not l.startswith("one 20 MB tag") and s.peak_mib > 4]
    check(not over, "peak RSS <= 4 MiB on every input but the huge tag"
          + (": over on " + ", ".join(f"{l} ({m:.1f} MiB)" for l, m in over) if over else ""))
    tag = results["one 20 MB tag"][0]
    limit = tag.size / MIB + 4
    check(tag.peak_mib <= limit,
          f"peak RSS on the 20 MB tag <= its size + 4 MiB: {tag.peak_mib:.1f} of {limit:.1f} MiB")
    if site:
        check_site_targets(check, site)
    p("")
    p(f"total bench time {time.time() - began:.0f} s")
    keep_table(out, log)


def site_only(args, manifest, tagfold, log, began):
    out = []
    p = out.append
    p(f"tagfold benchmark, site workflow only  {datetime.datetime.now():%Y-%m-%d %H:%M}  "
      f"{os.cpu_count()} cores, {platform.release()}")
    p(corpus_note(manifest))
    if manifest["documents"]:
        log("site workflow: the corpus rewritten in place, file by file")
        site = site_workflow(p, manifest, tagfold[0], args.site_runs, 900)
        p("targets")
        check_site_targets(lambda ok, text: p(f"  [{'ok' if ok else 'MISS'}] {text}"), site)
    p("")
    p(f"total bench time {time.time() - began:.0f} s")
    keep_table(out, log)


def corpus_note(manifest):
    """The line that says which documentation packages the corpus holds, kind by
    kind, and which it lacks because they are not installed."""
    kinds = "; ".join(f"{k['kind']} {', '.join(k['packages']) or 'none'}" for k in manifest["kinds"])
    missing = [p for k in manifest["kinds"] for p in k.get("missing", [])]
    note = f"corpus packages: {kinds}"
    if missing:
        note += f"; not installed, left out: {', '.join(missing)}"
    if not manifest["documents"]:
        note += "; no corpus, so no corpus rows, no peers, no site workflow"
    return note


def keep_table(out, log):
    text = "\n".join(out) + "\n"
    print(text, end="")
    os.makedirs(RESULTS, exist_ok=True)
    name = os.path.join(RESULTS, f"{datetime.datetime.now():%Y%m%d-%H%M%S}.txt")
    with open(name, "w") as f:
        f.write(text)
    log(f"table kept in {os.path.relpath(name, ROOT)}")


if __name__ == "__main__":
    main()
