"""Drives the real ZOR8-Lab window as a person does.

A Session starts its own X server (Xvfb), D-Bus session and accessibility bus, a simulated meter
on a pseudo-terminal and the program, and ends every process it started, by its process id.
Controls are found through AT-SPI by role and name, clicked and typed into with real input
events (XTEST), and every wait is for a condition (an AT-SPI state, a name, a file), never for
a fixed time. When a step fails, the screen and the accessible tree are kept in the case's
output folder.

Run with Debian's /usr/bin/python3: python3-pyatspi and python3-xlib live there.
"""

import contextlib
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

from gui_processes import POLL, StepFailed, alive, descendants, read_line, write_png

DEFAULT_TIMEOUT = 60.0  # a bound for slow machines, never a measure of speed
SCREEN = (1280, 800)

# Settings the program starts with: English, auto-save on, debug level 1.
DEFAULT_SETTINGS = "[System]\nLanguageID=2\nIsAutoSave=1\nDebugLevel=1\n"


_SESSION_STARTED = False


class Node:
    """One accessible object of the program."""

    def __init__(self, session, acc):
        self.session = session
        self.acc = acc

    @property
    def name(self):
        return self.acc.get_name() or ""

    @property
    def role(self):
        return self.acc.get_role_name()

    @property
    def description(self):
        return self.acc.get_description() or ""

    def has_state(self, state_name):
        from gi.repository import Atspi
        state = getattr(Atspi.StateType, state_name.upper())
        return self.acc.get_state_set().contains(state)

    @property
    def showing(self):
        return self.has_state("showing") and self.has_state("visible")

    @property
    def enabled(self):
        return self.has_state("enabled") and self.has_state("sensitive")

    @property
    def checked(self):
        return self.has_state("checked")

    @property
    def text(self):
        """The text of an edit or label (its name when it has no text interface)."""
        iface = self.acc.get_text_iface()
        if iface is None:
            return self.name
        return iface.get_text(0, -1)

    def children(self):
        return [Node(self.session, c) for c in _child_list(self.acc)]

    def extents(self):
        from gi.repository import Atspi
        r = self.acc.get_extents(Atspi.CoordType.SCREEN)
        return r.x, r.y, r.width, r.height

    def actions(self):
        iface = self.acc.get_action_iface()
        if iface is None:
            return []
        return [iface.get_action_name(i) for i in range(iface.get_n_actions())]

    def do_action(self, *names):
        """Runs the first of the named actions the object offers (what a screen reader does)."""
        iface = self.acc.get_action_iface()
        offered = self.actions()
        for n in names:
            if n in offered:
                iface.do_action(offered.index(n))
                return
        raise StepFailed("%s offers none of %s (it has %s)" % (self, names, offered))

    def click(self):
        """A left click in the middle of the control, once it shows and takes input."""
        self.session.wait_until("%s to show and be enabled" % self,
                                lambda: self.showing and self.enabled)
        x, y, w, h = self.session.wait_until(
            "%s to have a place on the screen" % self,
            lambda: (lambda e: e if e[2] > 0 and e[3] > 0 else None)(self.extents()))
        self.session.pointer_click(x + w // 2, y + h // 2)

    def type_text(self, text, replace=True):
        """Clicks into the edit and types the text; replace first selects what it holds."""
        self.click()
        self.session.wait_until("%s to take the keyboard" % self, lambda: self.has_state("focused"))
        if replace:
            self.session.key("ctrl+a")
        self.session.type_keys(text)

    def __repr__(self):
        return "%s %r" % (self.role, self.name)


def _child_list(acc):
    try:
        n = acc.get_child_count()
    except Exception:
        return []
    out = []
    for i in range(n):
        try:
            c = acc.get_child_at_index(i)
        except Exception:
            c = None
        if c is not None:
            out.append(c)
    return out


# Roles whose children are many data cells: searched only when a cell is what is asked for.
_BULK_ROLES = {"table", "tree table", "tree", "list", "list box", "table cell", "canvas"}


class Session:
    """Everything one case needs, from the X server to the program; a context manager."""

    def __init__(self, case, out_dir, app_path, sim_path, sim_args=(), settings=DEFAULT_SETTINGS,
                 app_env=None, sim_signal="formula"):
        self.case = case
        self.sim_signal = sim_signal
        self.out_dir = out_dir
        self.app_path = os.path.abspath(app_path)
        self.sim_path = os.path.abspath(sim_path)
        self.sim_args = list(sim_args)
        self.settings = settings
        self.app_env = dict(app_env or {})
        self.tmp = tempfile.mkdtemp(prefix="zor8-gui-")
        self.work = os.path.join(self.tmp, "work")
        self.procs = []  # (label, Popen), in the order started
        self.display = None
        self.xdisplay = None
        self.app = None
        self.app_root = None
        self.sim = None
        self.sim_port = None
        self.failures = 0
        self._log_files = []

    # ---- Life ---------------------------------------------------------------------------------

    def __enter__(self):
        try:
            self.start()
        except BaseException:
            self.record_failure("start")
            self.close()
            raise
        return self

    def __exit__(self, kind, value, tb):
        if kind is not None and not getattr(value, "zor8_recorded", False):
            self.record_failure("failure")
        self.close()
        return False

    def start(self):
        global _SESSION_STARTED
        # The accessibility client binds to the first session's bus for the life of the process.
        if _SESSION_STARTED:
            raise RuntimeError("one Session per process: start each case in a process of its own")
        _SESSION_STARTED = True
        os.makedirs(self.out_dir, exist_ok=True)
        for name in ("work", "cfg", "rt"):
            os.makedirs(os.path.join(self.tmp, name), mode=0o700, exist_ok=True)
        with open(os.path.join(self.tmp, "cfg", "ZOR8-Lab.ini"), "w") as f:
            f.write(self.settings)
        self._start_x()
        self._start_buses()
        self.start_sim()
        self.start_app()

    def close(self):
        """Ends the processes in reverse order, each by its id, with whatever they started."""
        for label, proc in reversed(self.procs):
            self._end(label, proc)
        self.procs = []
        if self.xdisplay is not None:
            try:
                self.xdisplay.close()
            except Exception:
                pass
            self.xdisplay = None
        for f in self._log_files:
            f.close()
        self._log_files = []
        shutil.rmtree(self.tmp, ignore_errors=True)

    def _log(self, name):
        f = open(os.path.join(self.out_dir, name), "wb")
        self._log_files.append(f)
        return f

    def _spawn(self, label, argv, **kw):
        proc = subprocess.Popen(argv, **kw)
        self.procs.append((label, proc))
        return proc

    def _end(self, label, proc, grace=20.0):
        if proc.poll() is not None:
            return
        family = descendants(proc.pid)
        if label == "sim" and proc.stdin:
            try:
                proc.stdin.write(b"quit\n")
                proc.stdin.flush()
            except OSError:
                pass
        else:
            os.kill(proc.pid, signal.SIGTERM)
        try:
            proc.wait(grace)
        except subprocess.TimeoutExpired:
            os.kill(proc.pid, signal.SIGKILL)
            proc.wait()
        # Helpers it started (the accessibility bus its launcher runs) end with it; any left over
        # are ended here, each by its own id.
        for pid in family:
            if alive(pid):
                try:
                    os.kill(pid, signal.SIGTERM)
                except ProcessLookupError:
                    pass
        deadline = time.monotonic() + 5
        for pid in family:
            while alive(pid) and time.monotonic() < deadline:
                time.sleep(POLL)
            if alive(pid):
                try:
                    os.kill(pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass

    def _start_x(self):
        r, w = os.pipe()
        self._spawn("Xvfb", ["Xvfb", "-displayfd", str(w), "-screen", "0",
                             "%dx%dx24" % SCREEN, "-nolisten", "tcp", "-noreset"],
                    pass_fds=[w], stdout=subprocess.DEVNULL, stderr=self._log("xvfb.log"))
        os.close(w)
        try:
            self.display = ":" + read_line(r, 30, "Xvfb")
        finally:
            os.close(r)
        from Xlib import display as xdisplay
        self.xdisplay = xdisplay.Display(self.display)
        os.environ["DISPLAY"] = self.display

    def _start_buses(self):
        r, w = os.pipe()
        self._spawn("dbus", ["dbus-daemon", "--session", "--nofork", "--nopidfile",
                             "--address=unix:path=" + os.path.join(self.tmp, "bus"),
                             "--print-address=%d" % w],
                    pass_fds=[w], stdout=subprocess.DEVNULL, stderr=self._log("dbus.log"))
        os.close(w)
        try:
            self.bus = read_line(r, 30, "dbus-daemon")
        finally:
            os.close(r)
        os.environ["DBUS_SESSION_BUS_ADDRESS"] = self.bus
        env = dict(os.environ)
        self._spawn("a11y", ["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"],
                    env=env, stdout=subprocess.DEVNULL, stderr=self._log("a11y.log"))
        from gi.repository import Gio, GLib
        conn = Gio.DBusConnection.new_for_address_sync(
            self.bus, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
            | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)

        def owned():
            reply = conn.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                   "org.freedesktop.DBus", "NameHasOwner",
                                   GLib.Variant("(s)", ("org.a11y.Bus",)),
                                   GLib.VariantType("(b)"), Gio.DBusCallFlags.NONE, -1, None)
            return reply.unpack()[0]

        self.wait_until("the accessibility bus", owned, check_app=False)
        conn.close_sync(None)

    def start_sim(self):
        argv = [self.sim_path, "--signal", self.sim_signal] + self.sim_args
        self.sim = self._spawn("sim", argv, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                               stderr=self._log("sim.log"))
        self.sim_port = read_line(self.sim.stdout.fileno(), 30, "zor8-sim")

    def start_app(self):
        env = dict(os.environ)
        env.update({
            "QT_QPA_PLATFORM": "xcb",
            "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
            "QT_ACCESSIBILITY": "1",
            # A pseudo-terminal's name is reused once its simulator is gone, by a case running
            # beside this one: a program started after its meter quit looks at no port of it.
            "ZOR8_EXTRA_PORTS": self.sim_port if self.sim and self.sim.poll() is None else "",
            "ZOR8_CONFIG_DIR": os.path.join(self.tmp, "cfg"),
            "XDG_RUNTIME_DIR": os.path.join(self.tmp, "rt"),
            "TZ": env.get("TZ", "Asia/Shanghai"),
            "LC_ALL": "C.UTF-8",
        })
        # The program's debug lines go to app.err as well: a failed case shows what it did.
        env["ZOR8_DEBUG_ECHO"] = "1"
        env.update(self.app_env)
        self.app = self._spawn("app", [self.app_path], cwd=self.work, env=env,
                               stdout=self._log("app.out"), stderr=self._log("app.err"))
        # Imported once the buses are in the environment: the client binds to them at once.
        import pyatspi  # noqa: F401  (loads the Atspi bindings in the version it needs)
        from gi.repository import Atspi
        self.Atspi = Atspi

        def window():
            desktop = Atspi.get_desktop(0)
            for app in _child_list(desktop):
                try:
                    if app.get_process_id() != self.app.pid:
                        continue
                except Exception:
                    continue
                # Events are not read here, so nothing may be answered from a cache.
                app.set_cache_mask(Atspi.Cache.NONE)
                frames = [c for c in _child_list(app) if c.get_role_name() == "frame"]
                if frames:
                    return app
            return None

        self.app_root = Node(self, self.wait_until("the program's window", window))

    # ---- Waiting and finding -------------------------------------------------------------------

    def wait_until(self, what, predicate, timeout=DEFAULT_TIMEOUT, check_app=True):
        """Polls predicate until it returns something true, and returns that."""
        deadline = time.monotonic() + timeout
        while True:
            try:
                value = predicate()
            except StepFailed:
                raise
            except Exception:
                value = None  # an object that went away while it was read
            if value:
                return value
            if check_app and self.app is not None and self.app.poll() is not None:
                raise StepFailed("the program ended (code %s) while waiting for %s"
                                 % (self.app.returncode, what))
            if time.monotonic() > deadline:
                raise StepFailed("timed out waiting for " + what)
            time.sleep(POLL)

    def windows(self):
        """The program's top-level windows (main window, dialogs, open menus)."""
        return self.app_root.children()

    def _match(self, node, role, name):
        if role is not None and node.role != role:
            return False
        if name is None:
            return True
        n = node.name.strip()
        return bool(name.fullmatch(n)) if isinstance(name, re.Pattern) else n == name.strip()

    def find_all(self, role=None, name=None, root=None, showing=True):
        """Every object below root (all windows) of that role and name (text or compiled
        pattern); only those that show unless showing is False."""
        start = [root] if root is not None else self.windows()
        found = []
        todo = list(start)
        bulk_ok = role in _BULK_ROLES or role in ("table cell", "list item", "tree item")
        while todo:
            node = todo.pop(0)
            try:
                if showing and node.role not in ("application",) and not node.showing:
                    continue
                if self._match(node, role, name):
                    found.append(node)
                if node.role in _BULK_ROLES and not bulk_ok:
                    continue
                todo.extend(node.children())
            except Exception:
                continue  # gone while it was looked at
        return found

    def find(self, role, name, root=None, timeout=DEFAULT_TIMEOUT):
        """Waits for exactly one showing object of that role and name, and returns it."""
        seen = [0]

        def one():
            hits = self.find_all(role, name, root)
            seen[0] = len(hits)
            return hits[0] if len(hits) == 1 else None
        try:
            return self.wait_until("%s %r" % (role, getattr(name, "pattern", name)), one, timeout)
        except StepFailed as e:
            if seen[0] > 1:
                raise StepFailed("%s (%d of them show: give a root)" % (e, seen[0])) from None
            raise

    def window(self, role, name, timeout=DEFAULT_TIMEOUT):
        """A top-level window (frame or dialog) of that name."""
        def one():
            for w in self.windows():
                if w.role == role and self._match(w, None, name) and w.showing:
                    return w
            return None
        return self.wait_until("%s window %r" % (role, name), one, timeout)

    def main_window(self):
        return self.window("frame", "ZOR8-Lab")

    def value_of(self, caption, root=None):
        """The text shown beside a caption label: the object the label labels, or else the
        one that follows it."""
        label = self.find("label", caption, root)
        for rel in label.acc.get_relation_set() or []:
            if rel.get_relation_type() == self.Atspi.RelationType.LABEL_FOR and rel.get_n_targets():
                return Node(self, rel.get_target(0)).text
        parent = Node(self, label.acc.get_parent())
        kids = parent.children()
        for i, k in enumerate(kids):
            if k.acc == label.acc and i + 1 < len(kids):
                return kids[i + 1].text
        raise StepFailed("nothing follows the label %r" % caption)

    def no_window(self, role, name):
        """True once no showing window of that role and name is left."""
        return not any(w.role == role and self._match(w, None, name) and w.showing
                       for w in self.windows())

    # ---- Acting ---------------------------------------------------------------------------------

    def menu_bar(self):
        return self.find("menu bar", None, self.main_window())

    def menu(self, *path):
        """Opens the menu bar entry path[0], then the sub-menus along path, and clicks the last
        item: menu("File", "Exit")."""
        node = self.find("menu item", path[0], self.menu_bar())
        for name in path[1:]:
            node.click()
            popup = self.wait_until("the menu %r to open" % node.name,
                                    lambda: [c for c in node.children()
                                             if c.role == "popup menu" and c.showing])[0]
            node = self.find("menu item", name, popup)
        node.click()

    def toolbar_button(self, name):
        bar = self.find("tool bar", None, self.main_window())
        return self.find("push button", name, bar)

    def dialog(self, title):
        return self.window("dialog", title)

    def pointer_click(self, x, y):
        from Xlib import X
        from Xlib.ext import xtest
        d = self.xdisplay
        xtest.fake_input(d, X.MotionNotify, x=x, y=y)
        xtest.fake_input(d, X.ButtonPress, 1)
        xtest.fake_input(d, X.ButtonRelease, 1)
        d.sync()

    def key(self, combo):
        """Presses a key combination such as "ctrl+a", "Return" or "Escape"."""
        from Xlib import X, XK
        from Xlib.ext import xtest
        d = self.xdisplay
        names = combo.split("+")
        mods = {"ctrl": "Control_L", "shift": "Shift_L", "alt": "Alt_L"}
        codes = [d.keysym_to_keycode(XK.string_to_keysym(mods.get(n, n))) for n in names]
        if 0 in codes:
            raise StepFailed("no key for " + combo)
        for c in codes:
            xtest.fake_input(d, X.KeyPress, c)
        for c in reversed(codes):
            xtest.fake_input(d, X.KeyRelease, c)
        d.sync()

    def type_keys(self, text):
        from Xlib import X, XK
        from Xlib.ext import xtest
        d = self.xdisplay
        shift = d.keysym_to_keycode(XK.string_to_keysym("Shift_L"))
        for ch in text:
            sym = XK.string_to_keysym(ch) or ord(ch)
            if ch == " ":
                sym = XK.string_to_keysym("space")
            code = d.keysym_to_keycode(sym)
            if not code:
                raise StepFailed("no key types %r" % ch)
            shifted = d.keycode_to_keysym(code, 0) != sym
            if shifted:
                xtest.fake_input(d, X.KeyPress, shift)
            xtest.fake_input(d, X.KeyPress, code)
            xtest.fake_input(d, X.KeyRelease, code)
            if shifted:
                xtest.fake_input(d, X.KeyRelease, shift)
        d.sync()

    def sim_control(self, word):
        """A control word for the simulated meter (start, stop, push-state, ...)."""
        self.sim.stdin.write((word + "\n").encode())
        self.sim.stdin.flush()

    def sim_log(self):
        with open(os.path.join(self.out_dir, "sim.log"), "rb") as f:
            return f.read().decode(errors="replace")

    def wait_sim_log(self, pattern, after=0):
        """The first match of pattern in the simulator's log past offset after."""
        rx = re.compile(pattern)
        return self.wait_until("the simulated meter to log %r" % pattern,
                               lambda: rx.search(self.sim_log(), after))

    def files(self, pattern="**/*.csv"):
        import glob
        return sorted(glob.glob(os.path.join(self.work, pattern), recursive=True))

    def settings_text(self):
        with open(os.path.join(self.tmp, "cfg", "ZOR8-Lab.ini"), encoding="utf-8",
                  errors="replace") as f:
            return f.read()

    # ---- Evidence -------------------------------------------------------------------------------

    def screenshot(self, name, node=None, path=None):
        """The screen, or only the part node covers, as a PNG in the output folder (or at
        path); returns its path."""
        from Xlib import X
        root = self.xdisplay.screen().root
        geo = root.get_geometry()
        x, y, w, h = 0, 0, geo.width, geo.height
        if node is not None:
            nx, ny, nw, nh = node.extents()
            x, y = max(nx, 0), max(ny, 0)
            w, h = min(nw, geo.width - x), min(nh, geo.height - y)
        img = root.get_image(x, y, w, h, X.ZPixmap, 0xFFFFFFFF)
        data = img.data if isinstance(img.data, (bytes, bytearray)) else img.data.encode("latin-1")
        rgb = bytearray(w * h * 3)
        rgb[0::3] = data[2::4]
        rgb[1::3] = data[1::4]
        rgb[2::3] = data[0::4]
        path = path or os.path.join(self.out_dir, name + ".png")
        write_png(path, w, h, rgb)
        return path

    def dump_tree(self, name):
        path = os.path.join(self.out_dir, name + ".txt")
        with open(path, "w", encoding="utf-8") as f:
            def walk(node, depth):
                try:
                    states = " ".join(s for s in ("showing", "enabled", "checked", "focused")
                                      if node.has_state(s))
                    f.write("%s%s %r [%s]\n" % ("  " * depth, node.role, node.name, states))
                    if node.role in _BULK_ROLES:
                        return
                    for c in node.children():
                        walk(c, depth + 1)
                except Exception as e:  # an object that went away
                    f.write("%s(gone: %s)\n" % ("  " * depth, e))
            if self.app_root is not None:
                walk(self.app_root, 0)
        return path

    def record_failure(self, what):
        self.failures += 1
        stem = "failure-%d-%s" % (self.failures, re.sub(r"[^A-Za-z0-9]+", "-", what).strip("-"))
        kept = []
        for make in (self.screenshot, self.dump_tree):
            try:
                kept.append(make(stem))
            except Exception as e:
                kept.append("(%s failed: %s)" % (make.__name__, e))
        sys.stderr.write("kept for %s: %s\n" % (what, ", ".join(kept)))

    @contextlib.contextmanager
    def step(self, what):
        """A named step: when it fails, the screen and the accessible tree are kept."""
        try:
            yield
        except BaseException as e:
            if not getattr(e, "zor8_recorded", False):
                self.record_failure(what)
                try:
                    e.zor8_recorded = True
                except AttributeError:
                    pass
            raise
