#!/usr/bin/env python3
"""Writes the packages of a staged install tree, the same bytes for the same
input wherever it runs: every entry stamped with the given time, entries in
sorted order, owner root and modes fixed, gzip without a name or a time.

    make_packages.py CONFIG.json

The configuration (written by make_packages.cmake from packaging.cmake)
names the tree, the output folder, the time, the archives to write (zip,
tar.gz: the whole tree in one folder) and whether to make the .debs that
the source's debian/ describes.
Each package gets a checksum file beside it, PACKAGE.sha256, in the form
`sha256sum --check` reads; the packages an earlier run left there go.
Prints the path of each package made, one a line.
"""
import glob
import gzip
import hashlib
import io
import json
import os
import re
import shutil
import stat
import subprocess
import sys
import tarfile
import tempfile
import time
import zipfile

ELF_MAGIC = b"\x7fELF"


def fail(message):
    sys.exit("make_packages.py: error: " + message)


def walk(root):
    """Every path below root, relative, sorted; folders before what they hold."""
    found = []
    for folder, folders, files in os.walk(root):
        folders.sort()
        relative = os.path.relpath(folder, root)
        if relative != ".":
            found.append(relative)
        for name in folders:
            if os.path.islink(os.path.join(folder, name)):
                found.append(os.path.normpath(os.path.join(relative, name)))
        for name in sorted(files):
            found.append(os.path.normpath(os.path.join(relative, name)))
    return sorted(set(found))


def is_elf(path):
    if os.path.islink(path) or not os.path.isfile(path):
        return False
    with open(path, "rb") as file:
        return file.read(4) == ELF_MAGIC


def is_shared_library(path):
    return ".so" in os.path.basename(path)


def mode_of(path):
    """0755 for folders and programs, 0644 for the rest (shared libraries
    included, as Debian has them)."""
    status = os.lstat(path)
    if stat.S_ISDIR(status.st_mode):
        return 0o755
    if status.st_mode & 0o111 and not is_shared_library(path):
        return 0o755
    return 0o644


def gzip_bytes(data, epoch):
    """gzip -9n: no name and no time in the header (the entries carry the
    time), as Debian's tools write it."""
    del epoch
    out = io.BytesIO()
    with gzip.GzipFile(filename="", mode="wb", compresslevel=9, fileobj=out, mtime=0) as packed:
        packed.write(data)
    return out.getvalue()


def strip_binaries(tree, strip):
    """Symbols and the compiler's notes out of the ELF files, as Debian's
    dh_strip does: what is not needed to link against a library, all of a
    program's."""
    for relative in walk(tree):
        path = os.path.join(tree, relative)
        if not is_elf(path):
            continue
        options = ["--remove-section=.comment", "--remove-section=.note"]
        if is_shared_library(path):
            options.append("--strip-unneeded")
        subprocess.run([strip] + options + [path], check=True)


def write_tar_gz(tree, top, output, epoch):
    data = io.BytesIO()
    with tarfile.open(fileobj=data, mode="w", format=tarfile.GNU_FORMAT) as tar:
        for relative in [""] + walk(tree):
            path = os.path.join(tree, relative)
            info = tar.gettarinfo(path, arcname=os.path.join(top, relative).rstrip("/"))
            info.uid = info.gid = 0
            info.uname = info.gname = "root"
            info.mtime = epoch
            if not info.issym():
                info.mode = mode_of(path)
            if info.isfile():
                with open(path, "rb") as file:
                    tar.addfile(info, file)
            else:
                tar.addfile(info)
    with open(output, "wb") as file:
        file.write(gzip_bytes(data.getvalue(), epoch))


def write_zip(tree, top, output, epoch):
    stamp = time.gmtime(max(epoch, 315532800))[:6]  # a zip's times begin in 1980
    with zipfile.ZipFile(output, "w") as archive:
        for relative in [""] + walk(tree):
            path = os.path.join(tree, relative)
            if os.path.islink(path):
                fail("a link has no place in a zip: " + relative)
            is_folder = os.path.isdir(path)
            name = (top + "/" + relative.replace(os.sep, "/")).rstrip("/") + ("/" if is_folder else "")
            info = zipfile.ZipInfo(name, date_time=stamp)
            info.create_system = 3  # Unix, so that the modes below count
            info.external_attr = ((stat.S_IFDIR if is_folder else stat.S_IFREG) | mode_of(path)) << 16
            if is_folder:
                info.external_attr |= 0x10  # the MS-DOS folder flag
                archive.writestr(info, b"")
            else:
                info.compress_type = zipfile.ZIP_DEFLATED
                with open(path, "rb") as file:
                    archive.writestr(info, file.read(), compresslevel=9)


def read_control(path):
    """The paragraphs of a Debian control file: [{field: value}], a value's
    continuation lines joined with newlines, comments left out."""
    paragraphs, current, field = [], {}, None
    with open(path) as file:
        for line in file.read().splitlines():
            if line.startswith("#"):
                continue
            if not line.strip():
                if current:
                    paragraphs.append(current)
                current, field = {}, None
            elif line[0] in " \t":
                current[field] += "\n" + line
            else:
                field, value = line.split(":", 1)
                current[field] = value.strip()
    if current:
        paragraphs.append(current)
    return paragraphs


def config_lines(path):
    """The lines of a debhelper file, without comments and blank lines."""
    if not os.path.exists(path):
        return []
    with open(path) as file:
        return [line.strip() for line in file if line.strip() and not line.startswith("#")]


class Debs:
    """The .debs that debian/ describes (its control file, and for each
    package PACKAGE.install, .symbols and .lintian-overrides), made from the
    install tree as dpkg-buildpackage makes them: each a staged tree under
    /usr with its DEBIAN control folder, built by dpkg-deb."""

    def __init__(self, config, tree, work):
        self.config, self.tree, self.work = config, tree, work
        self.upstream = config["version"]
        self.version = config["version"] + "-" + config["deb_revision"]
        self.epoch = config["epoch"]
        self.debian = os.path.join(config["source"], "debian")
        self.architecture = subprocess.run(["dpkg", "--print-architecture"], check=True, capture_output=True,
                                           text=True).stdout.strip()
        self.multiarch = subprocess.run(["dpkg-architecture", "-qDEB_HOST_MULTIARCH"], check=True,
                                        capture_output=True, text=True).stdout.strip()
        paragraphs = read_control(os.path.join(self.debian, "control"))
        self.source, self.packages = paragraphs[0], {spec["Package"]: spec for spec in paragraphs[1:]}

    def tree_path(self, path):
        """A debian/tmp path (usr/...) as a path of the install tree."""
        path = path.replace("${DEB_HOST_MULTIARCH}", self.multiarch)
        if not path.startswith("usr/"):
            fail("debian/ names %s, which lies outside usr/" % path)
        return path[len("usr/"):]

    def matches(self, pattern):
        found = sorted(glob.glob(os.path.join(self.tree, self.tree_path(pattern))))
        if not found:
            fail("debian/ installs %s, which the install does not hold" % pattern)
        members = []
        for path in found:
            if os.path.isdir(path) and not os.path.islink(path):
                members += [os.path.join(path, inner) for inner in walk(path)
                            if not os.path.isdir(os.path.join(path, inner))]
            else:
                members.append(path)
        return [os.path.relpath(member, self.tree) for member in members]

    def assign_files(self):
        """{package: {tree path: path in the package}} from PACKAGE.install:
        "PATTERN..." keeps each path, "PATTERN... FOLDER" puts the files in
        FOLDER. Every file of the tree goes into a package or is named in
        not-installed."""
        packages, placed = {}, set()
        for package in self.packages:
            packages[package] = {}
            for line in config_lines(os.path.join(self.debian, package + ".install")):
                words = line.split()
                patterns, folder = (words[:-1], self.tree_path(words[-1])) if len(words) > 1 else (words, None)
                for pattern in patterns:
                    for member in self.matches(pattern):
                        target = os.path.join(folder, os.path.basename(member)) if folder else member
                        packages[package][member] = target
                        placed.add(member)
        skipped = {self.tree_path(path) for path in config_lines(os.path.join(self.debian, "not-installed"))}
        for relative in walk(self.tree):
            path = os.path.join(self.tree, relative)
            if os.path.isdir(path) and not os.path.islink(path):
                continue
            if relative not in placed and relative not in skipped:
                fail("the install holds %s, which no debian/*.install names" % relative)
        return packages

    def changelog(self):
        with open(os.path.join(self.debian, "changelog")) as file:
            text = file.read()
        # The revision the build was given, in place of debian/changelog's.
        first, rest = text.split("\n", 1)
        return re.sub(r"\(([^)]*)\)", "(%s)" % self.version, first, count=1) + "\n" + rest

    def shlib_depends(self, files):
        """What dpkg-shlibdeps finds the ELF files need, as a Depends list."""
        if not files:
            return []
        # dpkg-shlibdeps wants a source package's control file in ./debian.
        scratch = tempfile.mkdtemp(dir=self.work)
        os.mkdir(os.path.join(scratch, "debian"))
        with open(os.path.join(scratch, "debian", "control"), "w") as file:
            file.write("Source: wvcs850\n\nPackage: wvcs850\nArchitecture: any\n")
        found = subprocess.run(["dpkg-shlibdeps", "-O"] + files, cwd=scratch, check=True,
                               capture_output=True, text=True).stdout
        for line in found.splitlines():
            if line.startswith("shlibs:Depends="):
                return [part.strip() for part in line[len("shlibs:Depends="):].split(",") if part.strip()]
        return []

    def depends(self, spec, elf_files):
        values = {"shlibs:Depends": ", ".join(self.shlib_depends(elf_files)), "misc:Depends": "",
                  "binary:Version": self.version, "source:Upstream-Version": self.upstream}
        text = re.sub(r"\$\{([^}]+)\}", lambda match: values[match.group(1)], spec.get("Depends", ""))
        return ", ".join(part.strip() for part in text.split(",") if part.strip())

    def place(self, source, target, package):
        """One file into the package, compressed as debhelper does: manual
        pages, and documents over 4 KiB but for copyright and the .md files,
        which link to each other by name."""
        os.makedirs(os.path.dirname(target), exist_ok=True)
        in_docs = "/share/doc/%s/" % package in target
        if os.path.islink(source):
            os.symlink(os.readlink(source), target)
            return
        with open(source, "rb") as file:
            data = file.read()
        if target.endswith(".pc"):
            # Installed under /usr, as `cmake --install --prefix /usr` writes it.
            data = re.sub(rb"(?m)^prefix=.*$", b"prefix=/usr", data, count=1)
        if "/share/man/" in target or (in_docs and len(data) > 4096 and not target.endswith(".md")):
            target, data = target + ".gz", gzip_bytes(data, self.epoch)
        with open(target, "wb") as file:
            file.write(data)
        shutil.copymode(source, target)

    def build(self, package, members):
        spec = self.packages[package]
        root = os.path.join(self.work, package)
        usr = os.path.join(root, "usr")
        for member, target in sorted(members.items()):
            self.place(os.path.join(self.tree, member), os.path.join(usr, target), package)
        docs = os.path.join(usr, "share", "doc", package)
        os.makedirs(docs, exist_ok=True)
        shutil.copyfile(os.path.join(self.debian, "copyright"), os.path.join(docs, "copyright"))
        with open(os.path.join(docs, "changelog.Debian.gz"), "wb") as file:
            file.write(gzip_bytes(self.changelog().encode(), self.epoch))
        with open(os.path.join(self.config["source"], "CHANGELOG.md"), "rb") as file:
            upstream = file.read()
        with open(os.path.join(docs, "changelog.gz"), "wb") as file:
            file.write(gzip_bytes(upstream, self.epoch))
        overrides = os.path.join(self.debian, package + ".lintian-overrides")
        if os.path.exists(overrides):
            folder = os.path.join(usr, "share", "lintian", "overrides")
            os.makedirs(folder)
            shutil.copyfile(overrides, os.path.join(folder, package))

        control = os.path.join(root, "DEBIAN")
        os.mkdir(control)
        elf_files = [os.path.join(usr, target) for target in sorted(members.values())
                     if is_elf(os.path.join(usr, target))]
        installed_kib = 0
        sums = []
        for relative in walk(usr):
            path = os.path.join(usr, relative)
            if os.path.isfile(path) and not os.path.islink(path):
                installed_kib += (os.path.getsize(path) + 1023) // 1024
                with open(path, "rb") as file:
                    sums.append("%s  usr/%s\n" % (hashlib.md5(file.read()).hexdigest(), relative))
            else:
                installed_kib += 1
        fields = [
            ("Package", package),
            ("Source", self.source["Source"]),
            ("Version", self.version),
            ("Architecture", self.architecture if spec["Architecture"] == "any" else spec["Architecture"]),
            ("Maintainer", self.config["maintainer"]),
            ("Installed-Size", str(installed_kib)),
            ("Depends", self.depends(spec, elf_files)),
            ("Section", spec.get("Section", self.source.get("Section"))),
            ("Priority", spec.get("Priority", self.source.get("Priority"))),
            ("Multi-Arch", spec.get("Multi-Arch")),
            ("Homepage", self.source.get("Homepage")),
            ("Description", spec["Description"]),
        ]
        with open(os.path.join(control, "control"), "w") as file:
            file.write("".join("%s: %s\n" % (name, value) for name, value in fields if value))
        with open(os.path.join(control, "md5sums"), "w") as file:
            file.write("".join(sums))
        symbols = os.path.join(self.debian, package + ".symbols")
        if os.path.exists(symbols):
            shutil.copyfile(symbols, os.path.join(control, "symbols"))
            with open(symbols) as file:
                soname = file.readline().split()[0]
            library, major = re.match(r"^(.*)\.so\.(\d+)$", soname).groups()
            with open(os.path.join(control, "shlibs"), "w") as file:
                file.write("%s %s %s (>= %s)\n" % (library, major, package, self.upstream))
            # ldconfig runs once for all packages that change libraries.
            with open(os.path.join(control, "triggers"), "w") as file:
                file.write("activate-noawait ldconfig\n")

        # The control files are data (no maintainer scripts); the rest as
        # installed.
        for relative in [""] + walk(root):
            path = os.path.join(root, relative)
            if not os.path.islink(path):
                is_control_file = relative.startswith("DEBIAN" + os.sep)
                os.chmod(path, 0o644 if is_control_file else mode_of(path))
            os.utime(path, (self.epoch, self.epoch), follow_symlinks=False)
        output = os.path.join(self.config["output"], "%s_%s_%s.deb" % (package, self.version, self.architecture))
        environment = dict(os.environ, SOURCE_DATE_EPOCH=str(self.epoch))
        subprocess.run(["dpkg-deb", "--root-owner-group", "-Zxz", "--build", root, output], check=True,
                       env=environment, stdout=subprocess.DEVNULL)
        return output


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    with open(sys.argv[1]) as file:
        config = json.load(file)
    tree, output, epoch = config["tree"], config["output"], int(config["epoch"])
    config["epoch"] = epoch
    os.makedirs(output, exist_ok=True)
    for name in os.listdir(output):
        if re.search(r"\.(deb|tar\.gz|zip)(\.sha256)?$", name):
            os.remove(os.path.join(output, name))
    if config.get("strip"):
        strip_binaries(tree, config["strip"])
    made = []
    for archive in config["archives"]:
        path = os.path.join(output, config["name"] + "." + archive)
        if archive == "tar.gz":
            write_tar_gz(tree, config["name"], path, epoch)
        elif archive == "zip":
            write_zip(tree, config["name"], path, epoch)
        else:
            fail("no such archive: " + archive)
        made.append(path)
    if config.get("debs"):
        work = config["work"]
        shutil.rmtree(work, ignore_errors=True)
        os.makedirs(work)
        debs = Debs(config, tree, work)
        for package, members in debs.assign_files().items():
            made.append(debs.build(package, members))
    for path in made:
        with open(path, "rb") as file:
            digest = hashlib.sha256(file.read()).hexdigest()
        with open(path + ".sha256", "w") as file:
            file.write("%s  %s\n" % (digest, os.path.basename(path)))
        print("package: " + path)


if __name__ == "__main__":
    main()
