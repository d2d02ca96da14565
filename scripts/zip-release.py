#!/usr/bin/env python3
"""Writes a zip archive whose bytes depend only on what is put in it.

Usage: SOURCE_DATE_EPOCH=SECONDS scripts/zip-release.py ARCHIVE FOLDER NAME...

Each NAME is a path inside FOLDER with "/" between folders; a NAME ending in "/"
is a folder entry. Entries go into the archive in the order given, each with
the time SOURCE_DATE_EPOCH (as UTC, in the archive's DOS time), MS-DOS as the
system that made it and nothing but a Windows attribute (directory for a folder,
archive for a file, the state of any new file), so the archive is the same wherever and whenever it is made.
Files are deflated at level 9.

Names are stored in code page 936, which Windows' own compressed folders read on
a Chinese-locale desktop (they ignore the UTF-8 flag on Windows 7), with a UTF-8
copy in an Info-ZIP Unicode Path field, which 7-Zip, WinRAR and Info-ZIP's unzip
read wherever they run.
"""

import os
import struct
import sys
import time
import zipfile
import zlib

FILE_ATTRIBUTE_DIRECTORY = 0x10
FILE_ATTRIBUTE_ARCHIVE = 0x20
UNICODE_PATH_FIELD = 0x7075


class Cp936ZipInfo(zipfile.ZipInfo):
    # zipfile writes every non-ASCII name as UTF-8 with the language encoding flag
    # and has no public way to store another code page; this is where its local
    # and central headers both take the stored name from.
    def _encodeFilenameFlags(self):
        return self.filename.encode("cp936"), self.flag_bits


def unicode_path_field(name):
    """The Info-ZIP Unicode Path extra field for a name stored in code page 936."""
    stored = name.encode("cp936")
    data = struct.pack("<BI", 1, zlib.crc32(stored)) + name.encode("utf-8")
    return struct.pack("<HH", UNICODE_PATH_FIELD, len(data)) + data


def entry(name, date_time):
    info = Cp936ZipInfo(name, date_time)
    info.create_system = 0
    info.create_version = 20
    info.external_attr = FILE_ATTRIBUTE_DIRECTORY if name.endswith("/") else FILE_ATTRIBUTE_ARCHIVE
    info.compress_type = zipfile.ZIP_STORED if name.endswith("/") else zipfile.ZIP_DEFLATED
    if not name.isascii():
        info.extra = unicode_path_field(name)
    return info


def main():
    if len(sys.argv) < 4:
        sys.exit("usage: SOURCE_DATE_EPOCH=SECONDS zip-release.py ARCHIVE FOLDER NAME...")
    archive, folder, names = sys.argv[1], sys.argv[2], sys.argv[3:]
    epoch = os.environ.get("SOURCE_DATE_EPOCH", "")
    if not epoch.isdigit():
        sys.exit("zip-release.py: SOURCE_DATE_EPOCH must be set to whole seconds")
    # DOS time starts in 1980 and counts seconds in twos.
    date_time = time.gmtime(max(int(epoch), 315532800))[:6]

    partial = archive + ".partial"
    with zipfile.ZipFile(partial, "w") as zip_file:
        for name in names:
            info = entry(name, date_time)
            if name.endswith("/"):
                zip_file.writestr(info, b"")
            else:
                with open(os.path.join(folder, name), "rb") as content:
                    zip_file.writestr(info, content.read(), compresslevel=9)
    os.replace(partial, archive)


if __name__ == "__main__":
    main()
