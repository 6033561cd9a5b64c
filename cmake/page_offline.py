#!/usr/bin/env python3
"""Writes the web page's service worker for one build of its files.

Usage: page_offline.py TEMPLATE.js OUTPUT.js FILE...
Puts kBuild in front of the template: every file's name (relative to OUTPUT's folder) and
SHA-256, and the build's version, a hash of them all and of the template. Any changed file
makes a new service worker, which the browser then installs.
"""
import hashlib
import json
import os
import sys


def main():
    template_path, output, files = sys.argv[1], sys.argv[2], sys.argv[3:]
    folder = os.path.dirname(os.path.abspath(output))
    with open(template_path, encoding="utf-8") as file:
        template = file.read()
    hashes = {}
    for path in sorted(files, key=lambda path: os.path.relpath(path, folder)):
        name = os.path.relpath(os.path.abspath(path), folder).replace(os.sep, "/")
        if name.startswith("../"):
            sys.exit(f"page_offline.py: {path} is not in the page's folder")
        with open(path, "rb") as file:
            hashes[name] = hashlib.sha256(file.read()).hexdigest()
    everything = json.dumps(hashes, sort_keys=True) + template
    version = hashlib.sha256(everything.encode("utf-8")).hexdigest()[:16]
    build = json.dumps({"version": version, "files": hashes}, indent=2)
    with open(output, "w", encoding="utf-8") as file:
        file.write("// Written by cmake/page_offline.py for this build of the page; do not edit.\n")
        file.write(f"const kBuild = {build};\n\n")
        file.write(template)


if __name__ == "__main__":
    main()
