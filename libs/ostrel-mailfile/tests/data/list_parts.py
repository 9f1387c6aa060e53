#!/usr/bin/env python3
"""Lists what Python's email parser finds in an .eml file, one line per item, for the writer
tests: "text <hex>", "html <hex>", "part <name hex> <content id> <size>" and, for an attached
message, "part <name hex> - msg <subject hex>"."""

import sys
from email import policy
from email.parser import BytesParser


def leaves(part):
    """The leaf parts in order; an attached message is a leaf."""
    if part.get_content_type() == "message/rfc822":
        yield part
    elif part.is_multipart():
        for sub in part.get_payload():
            yield from leaves(sub)
    else:
        yield part


def leaves_of(msg):
    if msg.is_multipart():
        for sub in msg.get_payload():
            yield from leaves(sub)
    else:
        yield msg


def main(path):
    with open(path, "rb") as f:
        msg = BytesParser(policy=policy.default).parse(f)
    for part in leaves_of(msg):
        name = part.get_filename()
        if part.get_content_type() == "message/rfc822":
            inner = part.get_payload()[0]
            subject = str(inner.get("Subject", ""))
            print("part", (name or "").encode("utf-8").hex(), "-", "msg",
                  subject.strip().encode("utf-8").hex())
            continue
        if name is None and part.get_content_type() in ("text/plain", "text/html"):
            kind = "text" if part.get_content_type() == "text/plain" else "html"
            print(kind, part.get_content().encode("utf-8").hex())
            continue
        cid = part.get("Content-ID", "-").strip("<>")
        print("part", (name or "").encode("utf-8").hex(), cid, len(part.get_payload(decode=True)))


if __name__ == "__main__":
    main(sys.argv[1])
