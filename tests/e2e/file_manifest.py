#!/usr/bin/env python3
"""Prints one line per file under the given folders, sorted: its path relative
to the current folder, a SHA-256 of its bytes, its Unix mode, the Windows
attributes Wine keeps in its user.DOSATTRIB extended attribute, and its
modification time in the 100 ns units Windows keeps. Two manifests that are equal describe the
same files, byte for byte, attribute for attribute.

    file_manifest.py [--skip PREFIX]... FOLDER...
"""
import hashlib
import os
import sys


def attributes(path):
    try:
        return os.getxattr(path, "user.DOSATTRIB", follow_symlinks=False).hex()
    except OSError:
        return "-"


def manifest(folders, skipped):
    lines = []
    for folder in folders:
        for root, dirs, files in os.walk(folder):
            dirs[:] = [d for d in dirs if not os.path.join(root, d).startswith(skipped)]
            for name in files:
                path = os.path.join(root, name)
                if skipped and path.startswith(skipped):
                    continue
                status = os.lstat(path)
                digest = "link" if os.path.islink(path) else hashlib.sha256(open(path, "rb").read()).hexdigest()
                lines.append(f"{path} {digest} {status.st_mode:o} {attributes(path)} {status.st_mtime_ns // 100}")
    return sorted(lines)


def main(arguments):
    skipped = []
    while arguments[:1] == ["--skip"]:
        skipped.append(arguments[1])
        arguments = arguments[2:]
    for line in manifest(arguments, tuple(skipped)):
        print(line)


if __name__ == "__main__":
    main(sys.argv[1:])
