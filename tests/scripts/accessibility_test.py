#!/usr/bin/python3
"""The miner as a screen reader meets it: over AT-SPI, on the test's X display.

Starts the real binary on a fresh profile and goes, by pressing buttons through their
accessible names as a screen reader user would, to every screen: identities (making an
identity and copying its private key with the export dialog's own button, so the app
holds a key the test knows), home, the create-job dialog (making a job, so home has a
card and history its filters), history with its filters open, and settings. On each,
every control that shows must have a name (a drop-down, whose name is its value, a label
too) and sliders and bars a readable value; no name or description anywhere may hold
the private key, as hex or WIF.

Usage: accessibility_test.py <quorix-miner>; run inside scripts/with-display (it reads
QUORIX_TEST_DISPLAY), a session bus and an unlocked keyring, as scripts/test runs it.
Debian's python3, which pyatspi is installed for.
"""
import hashlib
import os
import subprocess
import sys
import tempfile
import time

B58 = "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz"
TIMEOUT = 30.0


class Failure(Exception):
    pass


def wait_for(what, condition, timeout=TIMEOUT):
    """Polls a condition until it holds (its value returned) or the time is up."""
    end = time.monotonic() + timeout
    while True:
        try:
            value = condition()
        except Exception:  # a widget may go while the tree is read; ask again
            value = None
        if value:
            return value
        if time.monotonic() > end:
            raise Failure("timed out waiting for " + what)
        time.sleep(0.1)


def key_hex_of_wif(wif):
    """The 32-byte private key a WIF carries, after checking its checksum."""
    number = 0
    for char in wif:
        number = number * 58 + B58.index(char)
    raw = number.to_bytes(38 if len(wif) > 51 else 37, "big")
    body, checksum = raw[:-4], raw[-4:]
    if hashlib.sha256(hashlib.sha256(body).digest()).digest()[:4] != checksum:
        raise Failure("the copied private key is no WIF: its checksum is wrong")
    return body[1:33].hex()


class Miner:
    def __init__(self, binary, display):
        import pyatspi
        self.pyatspi = pyatspi
        self.roles = Roles(pyatspi)
        self.profile = tempfile.TemporaryDirectory(prefix="quorix-a11y.")
        env = dict(os.environ)
        env.update({
            "QT_QPA_PLATFORM": "xcb",
            "DISPLAY": display,
            "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
            "XDG_CONFIG_HOME": os.path.join(self.profile.name, "config"),
            "XDG_DATA_HOME": os.path.join(self.profile.name, "data"),
        })
        env.pop("WAYLAND_DISPLAY", None)
        self.log = open(os.path.join(self.profile.name, "miner.log"), "w+")
        self.process = subprocess.Popen([binary], env=env, stdout=self.log, stderr=subprocess.STDOUT)
        self.app = wait_for("the miner on the accessibility bus", self._find_app)

    def _find_app(self):
        if self.process.poll() is not None:
            raise SystemExit("the miner ended with status %d:\n%s" % (self.process.returncode, self.said()))
        desktop = self.pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            if app is not None and app.get_process_id() == self.process.pid:
                return app
        return None

    def said(self):
        self.log.flush()
        self.log.seek(0)
        return self.log.read()

    def close(self):
        self.process.kill()
        self.process.wait()
        self.log.close()
        self.profile.cleanup()

    # --- reading the tree

    def nodes(self, root=None, path=""):
        """Every accessible under root (the app's windows by default), with its path."""
        root = root or self.app
        for i in range(root.childCount):
            child = root.getChildAtIndex(i)
            if child is None:
                continue
            here = "%s/%s" % (path, describe(child))
            yield child, here
            yield from self.nodes(child, here)

    def showing(self, accessible):
        return accessible.getState().contains(self.pyatspi.STATE_SHOWING)

    def find(self, name, roles):
        for node, _ in self.nodes():
            if node.name == name and node.getRole() in roles and self.showing(node):
                return node
        return None

    def wait_find(self, name, roles=None):
        roles = roles or self.roles.buttons
        return wait_for('"%s" to show' % name, lambda: self.find(name, roles))

    def wait_gone(self, name):
        """Until no button of that name shows: the dialog that had it has closed."""
        wait_for('"%s" to go' % name, lambda: not self.find(name, self.roles.buttons))

    # --- acting

    def press(self, name):
        """Presses the showing button of that accessible name, by its own action."""
        node = self.wait_find(name)
        action = node.queryAction()
        names = [action.getName(i) for i in range(action.nActions)]
        for wanted in ("Press", "press", "Toggle", "toggle", "click"):
            if wanted in names:
                action.doAction(names.index(wanted))
                return
        raise Failure('"%s" has no press action (it has %s)' % (name, names))

    def type_into(self, name, text):
        field = self.wait_find(name, self.roles.texts)
        field.queryEditableText().setTextContents(text)


class Roles:
    """The AT-SPI roles of what a user operates, by kind."""

    def __init__(self, pyatspi):
        self.buttons = (pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_TOGGLE_BUTTON, pyatspi.ROLE_CHECK_BOX)
        self.texts = (pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY, pyatspi.ROLE_PASSWORD_TEXT)
        self.valued = (pyatspi.ROLE_SLIDER, pyatspi.ROLE_PROGRESS_BAR)
        self.controls = self.buttons + self.texts + self.valued + (
            pyatspi.ROLE_RADIO_BUTTON, pyatspi.ROLE_SPIN_BUTTON, pyatspi.ROLE_COMBO_BOX)


def describe(accessible):
    return "%s '%s'" % (accessible.getRoleName(), accessible.name or "")


def labels_of(accessible, pyatspi):
    """The names of the labels a control is labelled by (a combo box's name is its value)."""
    return [relation.getTarget(i).name for relation in accessible.getRelationSet()
            if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY for i in range(relation.getNTargets())]


class Audit:
    """What each screen shows a screen reader, with every fault found on the way."""

    def __init__(self, miner):
        self.miner = miner
        self.secrets = []
        self.faults = []
        self.screens = []

    def check(self, screen, expected=()):
        """Every showing control named, the expected ones among them (by name or label),
        values readable; no secret in any name or description."""
        pyatspi = self.miner.pyatspi
        roles = self.miner.roles
        seen = set()
        count = 0
        for node, path in self.miner.nodes():
            name = node.name or ""
            description = node.description or ""
            for secret in self.secrets:
                for kind, text in (("name", name), ("description", description)):
                    if secret.lower() in text.lower():
                        self.faults.append("%s: the private key is in the %s of %s" % (screen, kind, path))
            role = node.getRole()
            if role not in roles.controls or not self.miner.showing(node):
                continue
            count += 1
            labels = labels_of(node, pyatspi)
            seen.update([name] + labels)
            if not name.strip():
                self.faults.append("%s: no accessible name: %s" % (screen, path))
            if role == pyatspi.ROLE_COMBO_BOX and not labels and not description:
                self.faults.append("%s: a drop-down whose name is its value, with no label: %s" % (screen, path))
            if role in roles.valued:
                try:
                    node.queryValue().currentValue
                except NotImplementedError:
                    self.faults.append("%s: no readable value: %s" % (screen, path))
        for name in expected:
            if name not in seen:
                self.faults.append('%s: no showing control named "%s"' % (screen, name))
        self.screens.append("%s (%d controls)" % (screen, count))


def read_clipboard(display):
    return subprocess.run(["xclip", "-display", display, "-selection", "clipboard", "-o"],
                          capture_output=True, text=True, timeout=10, check=True).stdout.strip()


def walk(miner, audit, display):
    # Identities: one made here, so that the app holds a private key the test knows.
    miner.press("Identity Management")
    miner.press("Create New Identity")
    miner.type_into("Identity Name", "Screen Reader")
    audit.check("the create-identity dialog", ["Identity Name", "Cancel", "Import Instead", "Create"])
    miner.press("Create")
    miner.press("Export")
    miner.press("Copy private key")
    wif = wait_for("the private key on the clipboard", lambda: read_clipboard(display))
    audit.secrets = [wif, key_hex_of_wif(wif)]
    audit.check("the export dialog", ["Copy private key", "Copy profile ID", "Close"])
    miner.press("Close")
    miner.wait_gone("Copy private key")
    audit.check("the identities screen",
                ["Back", "Update All Identities", "Import Identity", "Export Identities", "Import Identities from JSON",
                 "Add Identity", "Update Profile Info", "Edit Name", "Export", "Delete"])
    # The card's and the app bar's other dialogs, each told by a control only it has.
    for opener, own, closer, screen, expected in (
            ("Edit Name", "Save", "Cancel", "the rename dialog", ["Identity Name", "Cancel", "Save"]),
            ("Delete", "Cancel", "Cancel", "the delete question", ["Cancel", "Delete"]),
            ("Import Identity", "Import", "Cancel", "the import-identity dialog",
             ["Identity Name", "Profile ID", "Cancel", "Import"]),
            ("Export Identities", "Download JSON", "Close", "the identities' export",
             ["Exported identities (JSON)", "Copy to Clipboard", "Download JSON", "Close"]),
            ("Import Identities from JSON", "Browse", "Cancel", "the identities' import",
             ["Browse", "JSON content", "Cancel", "Import"])):
        miner.press(opener)
        miner.wait_find(own)
        audit.check(screen, expected)
        miner.press(closer)
        miner.wait_gone(own)
    miner.press("Back")

    miner.wait_find("Create Mining Job")
    audit.check("the home screen", ["Identity Management", "Mining History", "Settings", "Clear All Jobs",
                                    "Create Mining Job"])
    miner.press("Create Mining Job")
    miner.wait_find("Fetch")
    audit.check("the create-job dialog", ["Supported Hash", "Fetch", "Leader", "Block Height", "Mining Reward Address",
                                          "Reward Type", "Difficulty (starting from 6 leading zeros)",
                                          "Start Nonce (Optional)", "End Nonce (Optional)", "Cancel", "Create"])
    # A job that never ends (no ticket has 40 leading zeros) in a known range, so that
    # home shows its card with bars and history its difficulty.
    miner.type_into("Leader", "ab")
    miner.type_into("Block Height", "1")
    miner.type_into("Difficulty (starting from 6 leading zeros)", "40")
    miner.type_into("End Nonce (Optional)", "1000000000")
    miner.press("Create")
    miner.wait_find("Progress", miner.roles.valued)  # once the card has the job's range
    audit.check("the home screen with a job", ["Stop Mining", "Mining Details", "Mining Speed", "Progress",
                                               "Create Mining Job"])

    miner.press("Mining History")
    miner.press("Show filters")
    miner.wait_find("Reset Filters")
    audit.check("the history screen with its filters", ["Back", "Export CSV", "Hide filters", "Sort by:", "Status:",
                                                         "Difficulty Range", "Content Search:", "Reset Filters"])
    miner.press("Back")

    miner.press("Settings")
    miner.wait_find("Test connection")
    audit.check("the settings screen", ["Back", "Save Settings", "Host", "Port", "Password (Optional)", "Show password",
                                        "Use SSL", "Test connection", "Identity Management", "CPU Cores for Mining",
                                        "Enable Authentication"])
    miner.press("Enable Authentication")  # asks for the password first
    miner.wait_find("Save")
    audit.check("the set-password dialog", ["Password", "Confirm Password", "Show password", "Cancel", "Save"])
    miner.press("Cancel")
    miner.wait_gone("Save")


def main():
    if len(sys.argv) != 2:
        raise SystemExit(__doc__)
    display = os.environ.get("QUORIX_TEST_DISPLAY")
    if not display:
        raise SystemExit("QUORIX_TEST_DISPLAY is not set: run through scripts/with-display")
    os.environ["DISPLAY"] = display  # the accessibility bus is found through the display or the session bus
    miner = Miner(sys.argv[1], display)
    audit = Audit(miner)
    try:
        walk(miner, audit, display)
    except Failure as failure:
        audit.faults.append("could not go on: %s" % failure)
    finally:
        said = miner.said()
        miner.close()
    print("Screens read: " + "; ".join(audit.screens))
    if audit.faults:
        print("FAIL:\n  " + "\n  ".join(audit.faults))
        print("The miner said:\n" + said)
        return 1
    print("PASS: every showing control has a name, and no name or description holds the private key")
    return 0


if __name__ == "__main__":
    sys.exit(main())
