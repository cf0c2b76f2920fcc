"""make_zip.py [--stored] ARCHIVE NAME CONTENT [NAME CONTENT]...

Writes a zip archive whose entries carry the names exactly as given
(backslashes stay), deflated unless --stored.
"""
import sys
import zipfile

args = sys.argv[1:]
method = zipfile.ZIP_DEFLATED
if args and args[0] == "--stored":
    method = zipfile.ZIP_STORED
    args = args[1:]
archive, pairs = args[0], args[1:]
if len(pairs) % 2:
    sys.exit("every NAME needs a CONTENT")
with zipfile.ZipFile(archive, "w", compression=method) as z:
    for name, content in zip(pairs[0::2], pairs[1::2]):
        z.writestr(zipfile.ZipInfo(name), content, compress_type=method)
