#!/usr/bin/env python3
"""Writes the packages of a staged install tree, the same bytes for the same
input wherever it runs: every entry stamped with the given time, entries in
sorted order, owner root and modes fixed, gzip without a name or a time.

    make_packages.py CONFIG.json

The configuration (written by make_packages.cmake from packaging.cmake)
names the tree, the output folder, the time, the archives to write (zip,
tar.gz: the whole tree in one folder) and the .debs with what each holds.
Each package gets a checksum file beside it, PACKAGE.sha256, in the form
`sha256sum --check` reads; whatever else the output folder held goes.
Prints the path of each package made, one a line.
"""
import gzip
import hashlib
import io
import json
import os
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
    out = io.BytesIO()
    with gzip.GzipFile(filename="", mode="wb", compresslevel=9, fileobj=out, mtime=epoch) as packed:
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


class Debs:
    """The .debs: each a staged tree under /usr with its DEBIAN control
    folder, built by dpkg-deb."""

    def __init__(self, config, tree, work):
        self.config, self.tree, self.work = config, tree, work
        self.version = config["version"] + "-" + config["deb_revision"]
        self.epoch = config["epoch"]
        self.architecture = subprocess.run(["dpkg", "--print-architecture"], check=True, capture_output=True,
                                           text=True).stdout.strip()

    def assign_files(self):
        """{package: [path]} from the lists; every file of the tree in one."""
        owners = {}
        for package, spec in self.config["debs"].items():
            for entry in spec["files"]:
                path = os.path.join(self.tree, entry)
                if not os.path.lexists(path):
                    fail("%s lists %s, which the install does not hold" % (package, entry))
                members = [entry] if not os.path.isdir(path) or os.path.islink(path) else [
                    os.path.join(entry, inner) for inner in walk(path)
                    if not os.path.isdir(os.path.join(path, inner))]
                for member in members:
                    if member in owners:
                        fail("%s is listed for both %s and %s" % (member, owners[member], package))
                    owners[member] = package
        skipped = tuple(folder.rstrip("/") + "/" for folder in self.config.get("deb_skipped", []))
        for relative in walk(self.tree):
            if os.path.isdir(os.path.join(self.tree, relative)) and not os.path.islink(
                    os.path.join(self.tree, relative)):
                continue
            if relative not in owners and not relative.startswith(skipped):
                fail("the install holds %s, which no .deb lists (cmake/packaging.cmake)" % relative)
        packages = {package: [] for package in self.config["debs"]}
        for member, package in owners.items():
            packages[package].append(member)
        return packages

    def copyright(self):
        source = self.config["source"]
        with open(os.path.join(source, "LICENSE")) as file:
            licence = file.read().strip().splitlines()
        holder = next(line for line in licence if line.startswith("Copyright"))
        text = [line for line in licence[licence.index(holder) + 1:]]
        while text and not text[0].strip():
            text.pop(0)
        template_path = os.path.join(source, "cmake", "debian", "copyright.in")
        with open(template_path) as file:
            template = file.read()
        body = "\n".join(" " + line if line.strip() else " ." for line in text)
        return template.replace("@HOLDER@", holder[len("Copyright (c) "):]).replace("@EXPAT@", body)

    def changelog(self):
        date = time.strftime("%a, %d %b %Y %H:%M:%S +0000", time.gmtime(self.epoch))
        return ("wvcs850 (%s) unstable; urgency=medium\n\n"
                "  * Packaging of release %s; changelog.gz in this folder says what it\n"
                "    brings.\n\n"
                " -- %s  %s\n") % (self.version, self.config["version"], self.config["maintainer"], date)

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

    def build(self, package, spec, members):
        root = os.path.join(self.work, package)
        usr = os.path.join(root, "usr")
        for member in sorted(members):
            source, target = os.path.join(self.tree, member), os.path.join(usr, member)
            os.makedirs(os.path.dirname(target), exist_ok=True)
            if os.path.islink(source):
                os.symlink(os.readlink(source), target)
            elif member.startswith("share/man/"):
                with open(source, "rb") as file:
                    packed = gzip_bytes(file.read(), self.epoch)
                with open(target + ".gz", "wb") as file:
                    file.write(packed)
            else:
                shutil.copyfile(source, target)
                shutil.copymode(source, target)
        docs = os.path.join(usr, "share", "doc", package)
        os.makedirs(docs)
        source = self.config["source"]
        with open(os.path.join(docs, "copyright"), "w") as file:
            file.write(self.copyright())
        with open(os.path.join(docs, "changelog.Debian.gz"), "wb") as file:
            file.write(gzip_bytes(self.changelog().encode(), self.epoch))
        with open(os.path.join(source, "CHANGELOG.md"), "rb") as file:
            upstream = file.read()
        with open(os.path.join(docs, "changelog.gz"), "wb") as file:
            file.write(gzip_bytes(upstream, self.epoch))
        if spec.get("notices"):
            with open(os.path.join(source, "THIRD-PARTY-NOTICES"), "rb") as file:
                notices = file.read()
            with open(os.path.join(docs, "THIRD-PARTY-NOTICES.gz"), "wb") as file:
                file.write(gzip_bytes(notices, self.epoch))

        overrides = os.path.join(usr, "share", "lintian", "overrides")
        os.makedirs(overrides)
        shutil.copyfile(os.path.join(source, "cmake", "debian", "lintian-overrides"), os.path.join(overrides, package))

        control = os.path.join(root, "DEBIAN")
        os.mkdir(control)
        elf_files = [os.path.join(usr, member) for member in sorted(members) if is_elf(os.path.join(usr, member))]
        depends = self.shlib_depends(elf_files)
        if spec.get("depends"):
            depends.append(spec["depends"])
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
            ("Source", "wvcs850"),
            ("Version", self.version),
            ("Architecture", self.architecture),
            ("Maintainer", self.config["maintainer"]),
            ("Installed-Size", str(installed_kib)),
            ("Depends", ", ".join(depends)),
            ("Section", spec["section"]),
            ("Priority", "optional"),
        ]
        if package.startswith("lib") and not package.endswith("-dev"):
            fields.append(("Multi-Arch", "same"))
        lines = ["%s: %s" % (name, value) for name, value in fields if value]
        lines.append("Description: " + spec["summary"])
        lines += [" " + line for line in spec["description"]]
        with open(os.path.join(control, "control"), "w") as file:
            file.write("\n".join(lines) + "\n")
        with open(os.path.join(control, "md5sums"), "w") as file:
            file.write("".join(sums))
        if spec.get("shlibs"):
            with open(os.path.join(control, "shlibs"), "w") as file:
                file.write(spec["shlibs"] + "\n")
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
    shutil.rmtree(output, ignore_errors=True)
    os.makedirs(output)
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
            made.append(debs.build(package, config["debs"][package], members))
    for path in made:
        with open(path, "rb") as file:
            digest = hashlib.sha256(file.read()).hexdigest()
        with open(path + ".sha256", "w") as file:
            file.write("%s  %s\n" % (digest, os.path.basename(path)))
        print("package: " + path)


if __name__ == "__main__":
    main()
