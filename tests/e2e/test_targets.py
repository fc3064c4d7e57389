# What the programs refuse to write, found at the start before anything is
# written and without blocking: a device, a FIFO or a socket at the pool,
# log or GIF name (after links), a link someone else planted in a shared
# folder, and a name too long for the system. Every device and FIFO is one
# the test makes in a folder of its own.
import os
import socket
import stat
import subprocess
import unittest

from locate import find_binary, read
from ptyrun import childenv, tempdir

PROGRAMS = {"quibtty": find_binary("QUIBTTY", "quibtty", ("build-e2e", "build")),
            "quibrun": find_binary("QUIBRUN", "quibrun", ("build-e2e", "build"))}
if os.environ.get("QUIBGFX"):
    PROGRAMS["quibgfx"] = os.environ["QUIBGFX"]
DEADLINE = 20  # seconds; a program that blocks in an open hangs until then
STRANGER = 4242  # a user id that is neither ours nor the folder owner's


def run(program, args, cwd):
    env = childenv()
    env.pop("DISPLAY", None)  # refused before any window could open
    return subprocess.run([PROGRAMS[program]] + args, cwd=cwd, stdin=subprocess.DEVNULL,
                          capture_output=True, timeout=DEADLINE, env=env)


def fifo(path):
    os.mkfifo(path)


def device(path):
    # A null device of the test's own, not the system's.
    os.mknod(path, 0o666 | stat.S_IFCHR, os.makedev(1, 3))


def unix_socket(path):
    s = socket.socket(socket.AF_UNIX)
    s.bind(path)
    s.close()


def linked(make):
    """The name as a link to a thing made in a folder beside it."""
    def prepare(path):
        real = os.path.join(os.path.dirname(path), "elsewhere", os.path.basename(path))
        os.makedirs(os.path.dirname(real), exist_ok=True)
        make(real)
        os.symlink(real, path)
    return prepare


def kinds(d):
    """What every name in d is, by its type and (for a link) its target."""
    found = {}
    for root, dirs, files in os.walk(d):
        for name in dirs + files:
            path = os.path.join(root, name)
            st = os.lstat(path)
            found[os.path.relpath(path, d)] = (stat.S_IFMT(st.st_mode), st.st_rdev,
                                               os.readlink(path) if os.path.islink(path) else
                                               read(path) if stat.S_ISREG(st.st_mode) else None)
    return found


class NotARegularFile(unittest.TestCase):
    def test_refused_at_the_start(self):
        makers = [("a FIFO", fifo), ("a link to a FIFO", linked(fifo)),
                  ("a socket", unix_socket)]
        if os.geteuid() == 0:
            makers += [("a device", device), ("a link to a device", linked(device))]
        # (program, arguments, the name that is made something else)
        targets = [(p, ["-log0"], "pool") for p in PROGRAMS]
        targets += [(p, [], "pool.log") for p in PROGRAMS]
        targets += [("quibrun", ["-log0", "-gif1"], "pool.gif")]
        for what, make in makers:
            for program, args, name in targets:
                with self.subTest(program=program, name=name, target=what):
                    d = tempdir(self.addCleanup)
                    make(os.path.join(d, name))
                    before = kinds(d)
                    r = run(program, args + ["-rnd1", "-pau0", "-yrs1", "pool"]
                            if program == "quibrun" else args + ["-rnd1", "pool"], d)
                    self.assertEqual((r.returncode, r.stdout, r.stderr),
                                     (1, b"", name.encode() + b": Not a regular file\n"))
                    self.assertEqual(kinds(d), before, "nothing written, nothing replaced")


class ForeignLinks(unittest.TestCase):
    def setUp(self):
        if os.geteuid() != 0:
            self.skipTest("a link of another user's needs root to make")

    def shared_folder(self):
        d = tempdir(self.addCleanup)
        shared = os.path.join(d, "shared")
        os.mkdir(shared)
        os.chmod(shared, 0o1777)
        real = os.path.join(d, "real")
        os.mkdir(real)
        return shared, real

    def test_a_link_planted_by_another_user_is_refused(self):
        for program, args, name in [("quibtty", [], "pool"), ("quibtty", [], "pool.log"),
                                    ("quibrun", ["-yrs1"], "pool"),
                                    ("quibrun", ["-yrs1", "-log0", "-gif1"], "pool.gif")]:
            with self.subTest(program=program, name=name):
                shared, real = self.shared_folder()
                victim = os.path.join(real, "precious")
                with open(victim, "wb") as f:
                    f.write(b"not yours\n")
                link = os.path.join(shared, name)
                os.symlink(victim, link)
                os.lchown(link, STRANGER, STRANGER)
                r = run(program, args + ["-rnd1", "pool"], shared)
                self.assertEqual((r.returncode, r.stdout, r.stderr),
                                 (1, b"", name.encode() +
                                  b": Refusing a link owned by another user\n"))
                self.assertEqual(read(victim), b"not yours\n")
                self.assertEqual(sorted(os.listdir(shared)), [name])

    def test_every_link_on_the_way_is_judged(self):
        # Ours, in a folder of our own, leads to one another user planted,
        # to a file that could pass for a pool.
        shared, real = self.shared_folder()
        victim = os.path.join(real, "precious")
        with open(victim, "wb") as f:
            f.write(b"12 34\n")
        planted = os.path.join(shared, "planted")
        os.symlink(victim, planted)
        os.lchown(planted, STRANGER, STRANGER)
        d = tempdir(self.addCleanup)
        os.symlink(planted, os.path.join(d, "pool"))
        r = run("quibrun", ["-rnd1", "-yrs1", "pool"], d)
        self.assertEqual((r.returncode, r.stdout, r.stderr),
                         (1, b"", b"pool: Refusing a link owned by another user\n"))
        self.assertEqual(read(victim), b"12 34\n")
        self.assertEqual(os.listdir(d), ["pool"])

    def test_own_links_and_the_folder_owners_are_followed(self):
        for owner in (0, "folder"):
            with self.subTest(owner=owner):
                shared, real = self.shared_folder()
                if owner == "folder":
                    os.chown(shared, STRANGER, STRANGER)
                with open(os.path.join(real, "pool"), "wb") as f:
                    f.write(b"12 34\n")
                os.symlink(os.path.join(real, "pool"), os.path.join(shared, "pool"))
                os.lchown(os.path.join(shared, "pool"), STRANGER if owner == "folder" else 0,
                          STRANGER if owner == "folder" else 0)
                r = run("quibrun", ["-rnd1", "-yrs1", "pool"], shared)
                self.assertEqual((r.returncode, r.stderr), (0, b""))
                self.assertTrue(os.path.islink(os.path.join(shared, "pool")))
                self.assertNotEqual(read(os.path.join(real, "pool")), b"12 34\n", "saved there")


class LongNames(unittest.TestCase):
    def test_found_before_the_first_year(self):
        limit = os.pathconf("/tmp", "PC_NAME_MAX")
        near = "p" * (limit - 3)  # the pool fits, NAME.log and NAME.gif don't
        cases = [
            ("quibtty", ["-rnd1", near], near + ".log"),
            ("quibrun", ["-rnd1", "-yrs1", "-log0", "-gif1", near], near + ".gif"),
            ("quibrun", ["-rnd1", "-yrs1", "p" * (limit + 1)], "p" * (limit + 1)),
        ]
        for program, args, name in cases:
            with self.subTest(program=program, name=len(name)):
                d = tempdir(self.addCleanup)
                r = run(program, args, d)
                self.assertEqual((r.returncode, r.stdout, r.stderr),
                                 (1, b"", name.encode() + b": File name too long\n"))
                self.assertEqual(os.listdir(d), [], "no year run, nothing written")
