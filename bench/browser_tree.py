"""The tree headless Chromium builds of a document, for bench/tree_check.

Each document is a top-level page of its own: a small HTTP server on the loopback
interface serves it from memory (as text/html in UTF-8, so that the browser decodes
the bytes as tree_check's html5lib side does: a byte-order mark still wins), and
long-lived browsers, driven over the DevTools protocol on a pipe (no port, no
package beyond Chromium), navigate to it. Each browser has one tab with scripts
allowed and one with them turned off before its first navigation
(Emulation.setScriptExecutionDisabled), which parses NOSCRIPT as markup. Once the
parser is done with the page (DOMContentLoaded: the scripts it ran have run, the load
event's handlers not yet, and a page whose load never ends, as some with an OBJECT
do, still gives its tree), a script run by the driver (which works in both tabs)
writes the document's tree as JSON: the doctype, document.compatMode, and each element as
[namespace, local name, attributes in order, children] ("" for the HTML namespace;
a TEMPLATE's children are its content's), each text node as a string, comments and
processing instructions left out. tree_check builds its trees from that as from
html5lib's.
"""

import hashlib
import http.server
import json
import os
import queue
import select
import shutil
import subprocess
import tempfile
import threading
import time

FLAGS = [
    "--headless", "--disable-gpu", "--remote-debugging-pipe", "--no-first-run",
    "--disable-background-networking", "--disable-component-update", "--disable-sync",
    "--disable-quic", "--disable-extensions", "--mute-audio", "--disable-features=Translate",
    "--disable-renderer-backgrounding", "--disable-background-timer-throttling",
    "--disable-backgrounding-occluded-windows",
]

DUMP = r"""(() => {
  const HTML = "http://www.w3.org/1999/xhtml";
  const dump = (n) => {
    if (n.nodeType === 3) return n.data;
    if (n.nodeType !== 1) return null;
    const attributes = [];
    for (const a of n.attributes)
      attributes.push([a.namespaceURI ? "{" + a.namespaceURI + "}" + a.localName : a.name, a.value]);
    const children = [];
    const from = n.namespaceURI === HTML && n.localName === "template" ? n.content.childNodes : n.childNodes;
    for (const c of from) {
      const d = dump(c);
      if (d !== null) children.push(d);
    }
    return [n.namespaceURI === HTML ? "" : (n.namespaceURI || ""), n.localName, attributes, children];
  };
  const d = document.doctype;
  return JSON.stringify({
    url: document.URL,
    doctype: d ? [d.name, d.publicId, d.systemId] : null,
    mode: document.compatMode,
    root: document.documentElement ? dump(document.documentElement) : null,
  });
})()"""


class PageError(Exception):
    """The page gave no tree: it did not load in time, navigated away, or the browser
    went."""


class Server:
    """Serves the documents put into it, each at a path of its own, from memory."""

    def __init__(self):
        self.pages = {}
        pages = self.pages

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def do_GET(self):
                body = pages.get(self.path.split("?")[0])
                if body is None:
                    self.send_response(404)
                    body = b""
                    self.send_header("Content-Type", "text/plain")
                else:
                    self.send_response(200)
                    self.send_header("Content-Type", "text/html; charset=utf-8")
                self.send_header("Content-Length", str(len(body)))
                self.send_header("Cache-Control", "no-store")
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.httpd.daemon_threads = True
        self.port = self.httpd.server_address[1]
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()

    def put(self, data):
        path = "/%s.html" % hashlib.sha1(data).hexdigest()
        self.pages[path] = data
        return "http://127.0.0.1:%d%s" % (self.port, path)

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()


class Browser:
    """One headless Chromium and its two tabs, "on" and "off" (scripting)."""

    def __init__(self, chromium, timeout):
        self.timeout = timeout
        self.profile = tempfile.mkdtemp(prefix="tree-check-chromium-")
        to_browser_r, to_browser_w = os.pipe()
        from_browser_r, from_browser_w = os.pipe()

        def pipes():
            os.dup2(to_browser_r, 3)
            os.dup2(from_browser_w, 4)

        flags = FLAGS + ["--user-data-dir=" + self.profile]
        if hasattr(os, "geteuid") and os.geteuid() == 0:
            flags.append("--no-sandbox")  # Chromium will not start as root without it
        self.process = subprocess.Popen([chromium] + flags + ["about:blank"], preexec_fn=pipes,
                                        pass_fds=(3, 4), stdin=subprocess.DEVNULL,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                        start_new_session=True)
        os.close(to_browser_r)
        os.close(from_browser_w)
        self.out = to_browser_w
        self.inp = from_browser_r
        self.buffer = b""
        self.next_id = 0
        self.events = []
        self.tabs = {}
        for scripting in ("on", "off"):
            target = self.call("Target.createTarget", {"url": "about:blank"})["targetId"]
            session = self.call("Target.attachToTarget", {"targetId": target, "flatten": True})["sessionId"]
            self.call("Page.enable", session=session)
            self.call("Page.setLifecycleEventsEnabled", {"enabled": True}, session=session)
            if scripting == "off":
                self.call("Emulation.setScriptExecutionDisabled", {"value": True}, session=session)
            self.tabs[scripting] = session

    def send(self, method, params=None, session=None):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params or {}}
        if session:
            message["sessionId"] = session
        data = json.dumps(message).encode() + b"\0"
        while data:
            data = data[os.write(self.out, data):]
        return self.next_id

    def receive(self, deadline):
        while b"\0" not in self.buffer:
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([self.inp], [], [], left)[0]:
                raise PageError("no answer within %g s" % self.timeout)
            chunk = os.read(self.inp, 1 << 20)
            if not chunk:
                raise PageError("the browser ended")
            self.buffer += chunk
        message, self.buffer = self.buffer.split(b"\0", 1)
        message = json.loads(message)
        if message.get("method") == "Page.javascriptDialogOpening":
            self.send("Page.handleJavaScriptDialog", {"accept": True}, message.get("sessionId"))
        return message

    def call(self, method, params=None, session=None, deadline=None):
        deadline = deadline or time.monotonic() + self.timeout
        wanted = self.send(method, params, session)
        while True:
            message = self.receive(deadline)
            if message.get("id") == wanted:
                if "error" in message:
                    raise PageError("%s: %s" % (method, message["error"].get("message")))
                return message["result"]
            if "method" in message:
                self.events.append(message)

    def tree(self, url, scripting):
        """The JSON dump of the page at url, parsed in the tab of that scripting."""
        session = self.tabs[scripting]
        deadline = time.monotonic() + self.timeout
        self.events = []
        navigated = self.call("Page.navigate", {"url": url}, session, deadline)
        if navigated.get("errorText"):
            raise PageError("navigation: " + navigated["errorText"])
        loader = navigated.get("loaderId")
        while True:
            message = self.events.pop(0) if self.events else self.receive(deadline)
            params = message.get("params", {})
            if (message.get("method") == "Page.lifecycleEvent" and message.get("sessionId") == session
                    and params.get("name") == "DOMContentLoaded" and params.get("loaderId") == loader):
                break
        result = self.call("Runtime.evaluate", {"expression": DUMP, "returnByValue": True}, session, deadline)
        if "exceptionDetails" in result:
            raise PageError("the dump failed: %s" % result["exceptionDetails"].get("text"))
        dump = json.loads(result["result"]["value"])
        if dump["url"] != url:
            raise PageError("the page went on to %s" % dump["url"])
        return dump

    def close(self):
        try:
            os.killpg(self.process.pid, 9)
        except OSError:
            pass
        self.process.wait()
        for fd in (self.out, self.inp):
            try:
                os.close(fd)
            except OSError:
                pass
        shutil.rmtree(self.profile, ignore_errors=True)


def version(chromium):
    try:
        run = subprocess.run([chromium, "--version"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=30)
        return run.stdout.decode("utf-8", "replace").strip() or "Chromium"
    except (OSError, subprocess.TimeoutExpired):
        return "Chromium"


def trees(chromium, documents, browsers, timeout):
    """{(index, scripting): dump or PageError} for each (index, bytes, scripting) of
    documents, over browsers browsers at once; a browser that fails a page is started
    anew for the next one."""
    server = Server()
    work = queue.Queue()
    for index, data, scripting in documents:
        work.put((index, server.put(data), scripting))
    results = {}
    lock = threading.Lock()
    stop = threading.Event()
    live = set()

    def run():
        browser = None
        try:
            while not stop.is_set():
                try:
                    index, url, scripting = work.get_nowait()
                except queue.Empty:
                    return
                if browser is None:
                    try:
                        browser = Browser(chromium, timeout)
                        with lock:
                            live.add(browser)
                    except (PageError, OSError) as e:
                        results[(index, scripting)] = PageError("the browser did not start: %s" % e)
                        continue
                try:
                    dump = browser.tree(url, scripting)
                except (PageError, OSError) as e:
                    dump = PageError(str(e))
                    with lock:
                        live.discard(browser)
                    browser.close()
                    browser = None
                with lock:
                    results[(index, scripting)] = dump
        finally:
            if browser is not None:
                with lock:
                    live.discard(browser)
                browser.close()

    threads = [threading.Thread(target=run, daemon=True) for _ in range(max(1, browsers))]
    try:
        for t in threads:
            t.start()
        for t in threads:
            while t.is_alive():
                t.join(0.5)
    finally:
        # On an interrupt, end the browsers at once rather than after their pages.
        stop.set()
        with lock:
            for browser in list(live):
                try:
                    os.killpg(browser.process.pid, 9)
                except OSError:
                    pass
                shutil.rmtree(browser.profile, ignore_errors=True)
        server.close()
    return results
