#!/usr/bin/python3
"""The Kubernetes image's runtime stage installs every library quorix-mine links.

The runtime stage names its Debian packages by hand, to stay small; a library the
miner comes to link later would make every pod fail at start. This reads the binary's
NEEDED entries, finds the package that ships each (dpkg -S, on this Debian 12 machine,
where the image's build stage gets the same packages), and expects each among the
runtime stage's apt-get install list, or in debian:bookworm-slim itself.

Usage: container_libraries_test.py <Containerfile> <quorix-mine>. Debian's python3.
"""
import os
import re
import subprocess
import sys

from verdict import verdict

# In debian:bookworm-slim already: the C and C++ runtimes apt itself runs on.
IN_SLIM = {"libc6", "libgcc-s1", "libstdc++6"}


def runtime_packages(containerfile):
    """The packages the last stage's apt-get install names."""
    stages = re.split(r"^FROM\s", containerfile, flags=re.M)
    text = stages[-1].replace("\\\n", " ")
    packages = set()
    for install in re.findall(r"apt-get install ([^&\n]*)", text):
        packages |= {word for word in install.split() if not word.startswith("-")}
    return packages


def needed(binary):
    dynamic = subprocess.run(["readelf", "-d", binary], capture_output=True, text=True, check=True).stdout
    return re.findall(r"\(NEEDED\)\s+Shared library: \[([^\]]+)\]", dynamic)


def resolved(binary):
    """Each needed library's path, as the dynamic linker finds it here."""
    listing = subprocess.run(["ldd", binary], capture_output=True, text=True, check=True).stdout
    return dict(re.findall(r"^\s*(\S+) => (/\S+)", listing, flags=re.M))


def package_of(path):
    """The package that ships `path`; with merged /usr, under either name."""
    real = os.path.realpath(path)
    for candidate in dict.fromkeys([path, real, "/usr" + path, real.replace("/usr/", "/", 1)]):
        owner = subprocess.run(["dpkg", "-S", candidate], capture_output=True, text=True)
        if owner.returncode == 0:
            return owner.stdout.split(":")[0]
    return None


def main():
    if len(sys.argv) != 3:
        raise SystemExit(__doc__)
    with open(sys.argv[1], encoding="utf-8") as file:
        installed = runtime_packages(file.read()) | IN_SLIM
    paths = resolved(sys.argv[2])
    faults = []
    libraries = [name for name in needed(sys.argv[2]) if not name.startswith("ld-linux")]
    for name in libraries:
        package = package_of(paths[name]) if name in paths else None
        if package is None:
            faults.append("%s: no package here ships it" % name)
        elif package not in installed:
            faults.append("%s comes with %s, which the runtime stage does not install" % (name, package))
    if not libraries:
        faults.append("quorix-mine needs no library at all: not the binary it should be")
    return verdict(faults, "the runtime stage installs the packages of all %d libraries quorix-mine links"
                   % len(libraries))


if __name__ == "__main__":
    sys.exit(main())
