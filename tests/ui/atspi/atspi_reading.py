#!/usr/bin/python3
"""The app as a screen reader meets it: over AT-SPI, from the accessibility registry.

Starts the stand-in backend with its demo catalogue, an X server (Xvfb), the accessibility bus and
the app with Qt's AT-SPI bridge on, signs in and moves about by keys (xdotool, as a keyboard user
does), and at each place walks the app's accessible tree the way a screen reader does (pyatspi):
home, a title's details page and the watchlist must read named controls with roles: cards read
their titles and what they are, the details page's Play button reads "Play", and no focusable node
that is showing lacks a name.

Run inside a private D-Bus session (scripts/with-keyring.sh). A missing prerequisite skips
(exit 77), or fails under CI=true.

    atspi_reading.py --app build/debug/src/navri --devserver build/debug/devserver/navri-devserver
"""
import argparse
import configparser
import json
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import urllib.request

SKIP = 77


def give_up(reason):
    if os.environ.get("CI") == "true":
        print("atspi: missing prerequisite under CI: " + reason, file=sys.stderr)
        sys.exit(1)
    print("atspi: skipped: " + reason)
    sys.exit(SKIP)


try:
    import gi

    gi.require_version("Atspi", "2.0")
    import pyatspi
except (ImportError, ValueError) as error:
    give_up("pyatspi / Atspi 2.0 introspection not available (%s)" % error)

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
        print("FAIL: " + message)
    return condition


def wait_for(predicate, timeout, step=0.25):
    end = time.monotonic() + timeout
    while True:
        value = predicate()
        if value or time.monotonic() > end:
            return value
        time.sleep(step)


# ---- the accessible tree as a screen reader reads it

class Node:
    """One accessible object as read once: role, name, description, states, children."""

    def __init__(self, accessible, depth=0):
        self.accessible = accessible
        self.role = accessible.getRoleName()
        self.name = (accessible.name or "").strip()
        self.description = (accessible.description or "").strip()
        states = accessible.getState()
        self.focusable = states.contains(pyatspi.STATE_FOCUSABLE)
        self.focused = states.contains(pyatspi.STATE_FOCUSED)
        self.showing = states.contains(pyatspi.STATE_SHOWING)
        self.selected = states.contains(pyatspi.STATE_SELECTED)
        self.checked = states.contains(pyatspi.STATE_CHECKED)
        self.children = []
        if depth < 60:
            for child in accessible:
                if child is not None:
                    self.children.append(Node(child, depth + 1))

    def text(self):
        try:
            text = self.accessible.queryText()
            return text.getText(0, text.characterCount)
        except NotImplementedError:
            return ""

    def walk(self):
        yield self
        for child in self.children:
            yield from child.walk()

    def __str__(self):
        return "%s %r%s" % (self.role, self.name, (" (%s)" % self.description) if self.description else "")


def app_accessible(pid):
    desktop = pyatspi.Registry.getDesktop(0)
    for app in desktop:
        if app is not None and app.get_process_id() == pid:
            return app
    return None


def read_tree(app):
    app.clear_cache()
    return Node(app)


def unnamed_focusable(tree):
    # Scroll bars read as focusable but no key reaches them (no Tab stop; the in-process walk of
    # the item tree checks that); a screen reader reads them by their value.
    return [str(n) for n in tree.walk() if n.focusable and n.showing and not n.name and n.role != "scroll bar"]


def cards(tree):
    """Push buttons that read as titles: described by their kind first."""
    return [n for n in tree.walk()
            if n.role == "push button" and n.showing and n.description.split(",")[0] in ("Movie", "Series")]


def dump(tree, path):
    with open(path, "w") as out:
        def write(node, depth):
            out.write("  " * depth + str(node) + (" F" if node.focusable else "") + (" *" if node.focused else "")
                      + ("" if node.showing else " hidden") + "\n")
            for child in node.children:
                write(child, depth + 1)
        write(tree, 0)


# ---- processes

class Processes:
    def __init__(self):
        self.started = []

    def start(self, args, **kw):
        process = subprocess.Popen(args, **kw)
        self.started.append(process)
        return process

    def stop(self):
        for process in reversed(self.started):
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(10)
                except subprocess.TimeoutExpired:
                    process.kill()


def start_standin(processes, devserver, root):
    ini = os.path.join(root, "navri.ini")
    server = processes.start([devserver, "--data-dir", os.path.join(root, "server"), "--seed", "demo",
                              "--write-app-config", ini],
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    account = {}
    lines = []

    def read():
        for line in server.stdout:
            lines.append(line)
            if "Demo account: " in line:
                email, _, password = line.split("Demo account: ", 1)[1].strip().partition(" / ")
                account.update(email=email, password=password)
    threading.Thread(target=read, daemon=True).start()
    if not wait_for(lambda: account and os.path.exists(ini), 120):
        sys.exit("atspi: the stand-in did not start:\n" + "".join(lines))
    return ini, account


def catalogue_titles(ini):
    settings = configparser.ConfigParser()
    settings.read(ini)
    base = settings["backend"]["url"].rstrip("/")
    key = settings["backend"]["anonKey"] if "anonKey" in settings["backend"] else settings["backend"]["anonkey"]
    titles = set()
    for table in ("movies", "series"):
        request = urllib.request.Request(base + "/rest/v1/%s?select=title" % table, headers={"apikey": key})
        try:
            with urllib.request.urlopen(request, timeout=10) as reply:
                titles.update(row["title"] for row in json.load(reply) if row.get("title"))
        except OSError:
            pass
    return titles


def start_display(processes):
    read_end, write_end = os.pipe()
    processes.start(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x800x24", "-nolisten", "tcp"],
                    pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    number = b""
    while not number.endswith(b"\n"):
        chunk = os.read(read_end, 16)
        if not chunk:
            sys.exit("atspi: Xvfb did not start")
        number += chunk
    os.close(read_end)
    return ":" + number.decode().strip()


def start_accessibility_bus(processes):
    # The bus a screen reader and the app meet on, up before the app so that the app registers at
    # start, with accessibility switched on as a desktop's setting would.
    processes.start(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"],
                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    ready = wait_for(lambda: subprocess.run(
        ["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus",
         "org.a11y.Bus.GetAddress"], capture_output=True).returncode == 0, 20)
    if not ready:
        sys.exit("atspi: the accessibility bus did not start")
    set_accessibility(True)


def set_accessibility(on):
    """The desktop's accessibility switch on the session: the tests that share the session after
    this one run with it off again (with it on, every Qt app there serves its tree over AT-SPI)."""
    subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus",
                    "org.freedesktop.DBus.Properties.Set", "string:org.a11y.Status", "string:IsEnabled",
                    "variant:boolean:" + ("true" if on else "false")], check=on, capture_output=True)


class Keys:
    """Keys as a person presses them, into the app's window."""

    def __init__(self, display):
        self.env = dict(os.environ, DISPLAY=display)
        self.window = None

    def focus_window(self, title):
        def find():
            found = subprocess.run(["xdotool", "search", "--name", title], env=self.env, capture_output=True, text=True)
            return found.stdout.split()[0] if found.returncode == 0 and found.stdout.split() else None
        self.window = wait_for(find, 30)
        if not self.window:
            sys.exit("atspi: the app's window did not show")
        subprocess.run(["xdotool", "windowfocus", "--sync", self.window], env=self.env, check=True)

    def press(self, *keys):
        for key in keys:
            subprocess.run(["xdotool", "key", "--clearmodifiers", key], env=self.env, check=True)
            time.sleep(0.15)

    def type(self, text):
        subprocess.run(["xdotool", "type", "--delay", "20", text], env=self.env, check=True)


# ---- the reading

def focused(tree):
    """The node with the keyboard: the innermost focused one (its focus scopes read focused too)."""
    return next((n for n in reversed(list(tree.walk())) if n.focused), None)


def reading(app, timeout, what, predicate, dump_dir, tag):
    """Reads the tree until `predicate(tree)` holds; the last tree read either way."""
    tree = None

    def ready():
        nonlocal tree
        tree = read_tree(app)
        return predicate(tree)
    ok = wait_for(ready, timeout, step=1.0)
    if dump_dir:
        dump(tree, os.path.join(dump_dir, tag + ".txt"))
    check(ok, what)
    return tree


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--app", required=True)
    parser.add_argument("--devserver", required=True)
    parser.add_argument("--dump", help="a folder to write each tree read into")
    options = parser.parse_args()

    for tool in ("Xvfb", "xdotool", "dbus-send"):
        if not shutil.which(tool):
            give_up(tool + " not found")
    if not os.path.exists("/usr/libexec/at-spi-bus-launcher"):
        give_up("at-spi-bus-launcher not found (at-spi2-core)")
    if not os.environ.get("DBUS_SESSION_BUS_ADDRESS"):
        give_up("no D-Bus session (run under scripts/with-keyring.sh)")

    processes = Processes()
    root = tempfile.mkdtemp(prefix="navri-atspi-")
    try:
        ini, account = start_standin(processes, options.devserver, root)
        titles = catalogue_titles(ini)
        check(titles, "the catalogue lists titles")
        display = start_display(processes)
        start_accessibility_bus(processes)
        env = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb", QT_QUICK_BACKEND="software",
                   QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", NAVRI_DATA_DIR=os.path.join(root, "app"))
        log = open(os.path.join(root, "app.log"), "w")
        app_process = processes.start([options.app, "--config", ini], env=env, stdout=log, stderr=subprocess.STDOUT)
        app = wait_for(lambda: app_accessible(app_process.pid), 60, step=0.5)
        if not app:
            sys.exit("atspi: the app never registered with the accessibility registry")
        keys = Keys(display)
        keys.focus_window("Navri movies")

        # Onboarding, then sign-in by keys: "Get Started" has the keyboard, the login screen
        # opens on the e-mail field.
        tree = reading(app, 60, "onboarding reads a focused \"Get Started\" button",
                       lambda t: any(n.role == "push button" and n.name == "Get Started" and n.focused for n in t.walk()),
                       options.dump, "onboarding")
        keys.press("Return")
        tree = reading(app, 30, "the login screen's e-mail field has the keyboard",
                       lambda t: focused(t) is not None and focused(t).role in ("text", "entry", "password text")
                       and "mail" in (focused(t).name + focused(t).description).lower(), options.dump, "login")
        keys.type(account["email"])
        reading(app, 10, "the e-mail field reads what was typed",
                lambda t: focused(t) is not None and focused(t).text() == account["email"], options.dump, "login_email")
        keys.press("Return")
        tree = reading(app, 10, "Enter moves on to the password field",
                       lambda t: focused(t) is not None and focused(t).role == "password text", options.dump,
                       "login_password")
        # Qt withholds the name of a password field (it could be bound to the secret), so that one
        # reads by its description.
        fields = {n.role: n.name or n.description for n in tree.walk() if n.role in ("text", "password text") and n.showing}
        check(fields == {"text": "Email", "password text": "Enter Your Password"},
              "login: the fields read their names: %s" % fields)
        unnamed = [n for n in unnamed_focusable(tree) if not n.startswith("password text")]
        check(not unnamed, "login: focusable nodes without a name: %s" % unnamed)
        keys.type(account["password"])
        keys.press("Return")

        # Home: page tabs named, cards that read a catalogue title and their kind.
        tree = reading(app, 90, "home shows cards", lambda t: len(cards(t)) >= 5, options.dump, "home")
        check(not unnamed_focusable(tree), "home: focusable nodes without a name: %s" % unnamed_focusable(tree))
        tabs = {c.name: c for n in tree.walk() if n.role == "page tab list" for c in n.children}
        check({"Home", "Search", "Downloads", "Profile"} <= set(tabs), "home: the main tabs read their names: %s" % sorted(tabs))
        check(all(tab.role == "page tab" for tab in tabs.values()),
              "home: the main tabs read as page tabs: %s" % [str(t) for t in tabs.values()])
        check([name for name, tab in tabs.items() if tab.selected] == ["Home"],
              "home: the Home tab reads selected, no other: %s" % [n for n, t in tabs.items() if t.selected])
        home_cards = cards(tree)
        check(all(card.name in titles for card in home_cards),
              "home: every card reads a catalogue title: %s" % [c.name for c in home_cards if c.name not in titles])
        on = focused(tree)
        check(on is not None and on.name, "home: the keyboard is on a named control: %s" % on)

        # Down into the first row of titles, Enter: its details page opens on "Play".
        def on_card(t):
            f = focused(t)
            return f is not None and f.role == "push button" and f.name in titles
        for _ in range(8):
            if on_card(read_tree(app)):
                break
            keys.press("Down")
            time.sleep(0.3)
        tree = reading(app, 10, "home: Down reaches a card", on_card, options.dump, "home_card")
        title = focused(tree).name if on_card(tree) else ""
        keys.press("Return")
        tree = reading(app, 60, "details: the keyboard is on \"Play\"",
                       lambda t: focused(t) is not None and focused(t).role == "push button" and focused(t).name == "Play",
                       options.dump, "details")
        check(not unnamed_focusable(tree), "details: focusable nodes without a name: %s" % unnamed_focusable(tree))
        names = {n.name for n in tree.walk() if n.role == "push button" and n.showing}
        check({"Play", "My List", "Back"} <= names, "details: Play, My List and Back read as buttons: %s" % sorted(names))
        check(focused(tree) is not None and focused(tree).description == title,
              "details: Play reads the title %r: %s" % (title, focused(tree)))

        # My List (Down, Enter), then the watchlist from the Profile tab: its card reads the title.
        keys.press("Down")
        tree = reading(app, 10, "details: Down reaches \"My List\"",
                       lambda t: focused(t) is not None and focused(t).name == "My List", options.dump, "details_mylist")
        keys.press("Return")
        time.sleep(2)
        keys.press("Escape")
        reading(app, 30, "back home with the keyboard on the card",
                lambda t: focused(t) is not None and focused(t).name == title, options.dump, "home_back")
        keys.press("ctrl+4")
        reading(app, 30, "profile: the keyboard on \"Edit Profile\"",
                lambda t: focused(t) is not None and "Edit Profile" in focused(t).name, options.dump, "profile")
        keys.press("Down")
        keys.press("Return")
        tree = reading(app, 30, "the watchlist opens on a card and lists the title just saved",
                       lambda t: focused(t) is not None and focused(t).role == "push button"
                       and any(n.name == title for n in cards(t)), options.dump, "watchlist")
        check(not unnamed_focusable(tree), "watchlist: focusable nodes without a name: %s" % unnamed_focusable(tree))
        on = focused(tree)
        check(on is not None and on.role == "push button" and on.description.split(",")[0] in ("Movie", "Series"),
              "watchlist: the card reads its kind: %s" % on)

        # Back to the tabs and on to Downloads: its filter chips read as radio buttons, "All" checked.
        keys.press("Escape")
        keys.press("ctrl+3")
        tree = reading(app, 30, "downloads: the filter chips read as radio buttons",
                       lambda t: {"All", "Movies", "Episodes"} <= {n.name for n in t.walk() if n.role == "radio button"},
                       options.dump, "downloads")
        checked = [n.name for n in tree.walk() if n.role == "radio button" and n.checked]
        check(checked == ["All"], "downloads: only \"All\" reads checked: %s" % checked)
        app_process.terminate()
    finally:
        set_accessibility(False)
        processes.stop()
        shutil.rmtree(root, ignore_errors=True)

    if failures:
        print("atspi: %d check(s) failed" % len(failures))
        return 1
    print("atspi: every check passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
