#!/usr/bin/env python3
"""Writes CopyrightApache2.htm, the Apache License 2.0 (OpenSSL 3's licence)
as a help page, from Debian's copy of the text.

The page deliberately has no title element: it is reached only through the
help search, which lists it by its member name. Its lines wrap, so that the
page view needs no horizontal scroll bar.
"""

import html
import pathlib

SOURCE = pathlib.Path("/usr/share/common-licenses/Apache-2.0")
TARGET = pathlib.Path(__file__).resolve().parent.parent / "CopyrightApache2.htm"

HEAD = """<!DOCTYPE HTML PUBLIC "-//W3C//DTD HTML 4.01 Transitional//EN" "http://www.w3.org/TR/html4/loose.dtd">
<html lang="en">
<head>
<meta http-equiv="Content-Type" content="text/html; charset=utf-8">
</head>
<body>
<pre style="white-space: pre-wrap">"""

TAIL = """</pre>
</body>
</html>
"""


def main():
    text = SOURCE.read_text(encoding="utf-8").rstrip("\n") + "\n"
    page = HEAD + html.escape(text, quote=False) + TAIL
    TARGET.write_bytes(page.replace("\n", "\r\n").encode("utf-8"))


if __name__ == "__main__":
    main()
