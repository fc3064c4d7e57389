# make serve-web (scripts/serve-web) against a folder of stand-in page
# files beside the rest of a build folder: the page is served, nothing else
# is, a link planted at a page file's name is not followed, a request for
# another host is refused, and the port is on the loopback address alone.
import os
import re
import select
import shutil
import signal
import socket
import subprocess
import tempfile
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SERVE = os.path.join(ROOT, "scripts", "serve-web")


def pagefiles():
    """The page's files: what cmake/web.cmake copies beside the script."""
    with open(os.path.join(ROOT, "cmake", "web.cmake")) as f:
        copied = re.search(r"foreach\(file ([^)]*)\)", f.read())[1].split()
    return copied + ["quibweb.js"]


def ask(port, path="/", host="localhost", method="GET"):
    """(status, headers, body) of one request; host a name, a list of them
    (one header each) or None for none."""
    hosts = [] if host is None else [host] if isinstance(host, str) else host
    request = ("%s %s HTTP/1.1\r\n" % (method, path) + "".join("Host: %s\r\n" % h for h in hosts)
               + "Connection: close\r\n\r\n")
    with socket.create_connection(("127.0.0.1", port), timeout=10) as s:
        s.sendall(request.encode())
        reply = b""
        while True:
            data = s.recv(65536)
            if not data:
                break
            reply += data
    head, _, body = reply.partition(b"\r\n\r\n")
    lines = head.decode().split("\r\n")
    headers = dict(line.lower().split(": ", 1) for line in lines[1:])
    return int(lines[0].split()[1]), headers, body


def start(command):
    """Starts a server; returns it and its port, from the line it prints."""
    # A make that runs the tests passes its flags down; this one takes none.
    env = {k: v for k, v in os.environ.items() if k not in ("MAKEFLAGS", "MFLAGS", "MAKELEVEL")}
    # Ctrl-C as in a terminal, also where the tests run with it ignored.
    server = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL, env=env, start_new_session=True,
                              preexec_fn=lambda: signal.signal(signal.SIGINT, signal.SIG_DFL))
    ready, _, _ = select.select([server.stdout], [], [], 30)
    line = server.stdout.readline().decode() if ready else ""
    m = re.fullmatch(r"quibweb at http://127\.0\.0\.1:(\d+)/ \(Ctrl-C ends\)\n", line)
    if not m:
        os.killpg(server.pid, signal.SIGKILL)
        server.wait()
        raise AssertionError("no server started: %r" % line)
    return server, int(m[1])


def stop(server):
    if server.poll() is None:
        os.killpg(server.pid, signal.SIGKILL)
    server.wait()
    server.stdout.close()


class ServeWeb(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="serveweb-")
        self.addCleanup(shutil.rmtree, self.tmp)
        self.build = os.path.join(self.tmp, "build-web")
        os.makedirs(os.path.join(self.build, "CMakeFiles"))
        self.page = {name: ("the page's %s\n" % name).encode() for name in pagefiles()}
        self.secret = b"a file of the user's own\n"
        files = {**self.page, "CMakeCache.txt": self.secret, "CMakeFiles/x.txt": self.secret}
        for name, data in files.items():
            with open(os.path.join(self.build, name), "wb") as f:
                f.write(data)
        with open(os.path.join(self.tmp, "notes.txt"), "wb") as f:
            f.write(self.secret)
        os.symlink("../notes.txt", os.path.join(self.build, "notes.txt"))
        # Through make, so that the target is what is tested; the page is
        # taken as built.
        server, self.port = start(["make", "-s", "-C", ROOT, "-o", "web", "serve-web",
                                   "WEB_BUILD=" + self.build, "WEB_PORT=0"])
        self.addCleanup(stop, server)

    def test_the_page_and_nothing_else(self):
        kind = {"html": "text/html", "js": "text/javascript"}
        for path, name in [("/", "index.html"), ("/page.js?v=2", "page.js")] + [
                ("/" + n, n) for n in self.page]:
            with self.subTest(path=path):
                status, headers, body = ask(self.port, path)
                self.assertEqual((status, body), (200, self.page[name]))
                self.assertEqual(headers["content-type"].split(";")[0],
                                 kind[name.rsplit(".", 1)[1]])
        status, headers, body = ask(self.port, "/", method="HEAD")
        self.assertEqual((status, headers["content-length"], body),
                         (200, str(len(self.page["index.html"])), b""))
        for path in ["/CMakeCache.txt", "/CMakeFiles/", "/CMakeFiles/x.txt", "/notes.txt",
                     "/../notes.txt", "/%2e%2e/notes.txt", "/index.html/",
                     "/build-web/index.html", "/.", "/index.htm"]:
            with self.subTest(path=path):
                status, _, body = ask(self.port, path)
                self.assertEqual((status, body), (404, b"Not found\n"))

        # A page file replaced by a link out of the folder.
        os.remove(os.path.join(self.build, "page.js"))
        os.symlink("../notes.txt", os.path.join(self.build, "page.js"))
        self.assertEqual(ask(self.port, "/page.js")[::2], (404, b"Not found\n"))

    def test_only_this_machine_by_name(self):
        port = str(self.port)
        for host in ["127.0.0.1", "localhost", "127.0.0.1:" + port, "localhost:" + port,
                     "LocalHost", " localhost:%s\t" % port]:
            with self.subTest(host=host):
                self.assertEqual(ask(self.port, "/", host)[::2], (200, self.page["index.html"]))
        # A page elsewhere whose name now leads here (DNS rebinding), a
        # wrong port, a look-alike, none or two.
        for host in ["attacker.example", "attacker.example:" + port, "127.0.0.1.attacker.example",
                     "localhost.", "localhost:1", "127.0.0.2:" + port, "[::1]:" + port, "",
                     None, ["localhost", "attacker.example"]]:
            with self.subTest(host=host):
                status, _, body = ask(self.port, "/", host)
                self.assertEqual((status, body),
                                 (421, b"serve-web answers only to 127.0.0.1 and localhost\n"))

    def test_loopback_alone(self):
        listening = []
        for table in ("/proc/net/tcp", "/proc/net/tcp6"):
            with open(table) as f:
                for line in f.readlines()[1:]:
                    local, state = line.split()[1], line.split()[3]
                    address, port = local.split(":")
                    if state == "0A" and int(port, 16) == self.port:
                        listening.append(address)
        self.assertEqual(listening, ["0100007F"])


class Script(unittest.TestCase):
    def test_errors_and_ctrl_c(self):
        with tempfile.TemporaryDirectory() as tmp:
            server, port = start([SERVE, tmp, "0"])
            try:
                cases = [
                    ([], 2, "serve-web: need a folder and at most a port (-h for help)\n"),
                    ([tmp, "80", "x"], 2,
                     "serve-web: need a folder and at most a port (-h for help)\n"),
                    ([tmp, "http"], 2, "serve-web: http is no port\n"),
                    ([tmp + "/none"], 2, "serve-web: %s/none is not a folder\n" % tmp),
                    ([tmp, str(port)], 1, "serve-web: port %d: Address already in use\n" % port),
                ]
                for args, status, message in cases:
                    with self.subTest(args=args):
                        done = subprocess.run([SERVE, *args], stdin=subprocess.DEVNULL,
                                              capture_output=True, text=True, timeout=30)
                        self.assertEqual((done.returncode, done.stdout, done.stderr),
                                         (status, "", message))
                usage = subprocess.run([SERVE, "-h"], capture_output=True, text=True, timeout=30)
                self.assertEqual(usage.returncode, 0)
                self.assertIn("Usage: scripts/serve-web FOLDER [PORT]", usage.stdout)
                server.send_signal(signal.SIGINT)
                self.assertEqual(server.wait(timeout=30), 0)
            finally:
                stop(server)


if __name__ == "__main__":
    unittest.main()
