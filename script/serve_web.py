#!/usr/bin/env python3
"""Serves a folder (KAVRA's web page) on 127.0.0.1 only, with the WebAssembly type.

Usage: serve_web.py FOLDER PORT
Prints the page's address as its last line once it listens.
"""
import functools
import http.server
import os
import sys


class PageHandler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {
        **http.server.SimpleHTTPRequestHandler.extensions_map,
        ".wasm": "application/wasm",
        ".js": "text/javascript",
        ".html": "text/html; charset=utf-8",
        ".webmanifest": "application/manifest+json",
    }

    etag = None

    def send_head(self):
        # Each file is validated by an ETag of its size and its time of change to the
        # nanosecond, not by Last-Modified, which counts whole seconds: a file rebuilt within
        # the second it was last served would be answered "not modified", and the browser
        # (and the page's service worker) would keep the old one.
        del self.headers["If-Modified-Since"]
        path = self.translate_path(self.path)
        if os.path.isdir(path):
            path = os.path.join(path, "index.html")
        try:
            stat = os.stat(path)
            self.etag = f'"{stat.st_size:x}-{stat.st_mtime_ns:x}"'
        except OSError:
            self.etag = None
        if self.etag is not None and self.headers.get("If-None-Match") == self.etag:
            self.send_response(http.HTTPStatus.NOT_MODIFIED)
            self.end_headers()
            return None
        return super().send_head()

    def end_headers(self):
        # A rebuilt page is always the one served.
        self.send_header("Cache-Control", "no-cache")
        if self.etag is not None:
            self.send_header("ETag", self.etag)
        super().end_headers()

    def log_message(self, format, *args):
        pass


def main():
    folder, port = sys.argv[1], int(sys.argv[2])
    handler = functools.partial(PageHandler, directory=folder)
    with http.server.ThreadingHTTPServer(("127.0.0.1", port), handler) as server:
        print(f"http://127.0.0.1:{server.server_address[1]}/", flush=True)
        try:
            server.serve_forever()
        except KeyboardInterrupt:
            pass


if __name__ == "__main__":
    main()
