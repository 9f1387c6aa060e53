#!/usr/bin/python3
"""Token streams of html5lib's tokenizer, the oracle of the tokenizer tests.

Reads one JSON string per line (an HTML text) and writes one JSON list of tokens per line.
After a start tag the state is switched as tree construction would, by the same table as the
tests' sink. Adjacent character tokens are merged; parse errors are left out.
"""
import json
import sys

from html5lib._tokenizer import HTMLTokenizer
from html5lib.constants import tokenTypes

TEXT_STATES = {
    "title": "rcdataState", "textarea": "rcdataState",
    "style": "rawtextState", "xmp": "rawtextState", "iframe": "rawtextState",
    "noembed": "rawtextState", "noframes": "rawtextState", "noscript": "rawtextState",
    "script": "scriptDataState", "plaintext": "plaintextState",
}


class Tokenizer(HTMLTokenizer):
    """html5lib 1.1 stays in the two comment start states after a NUL ("<!--\\0>" would end the
    comment); the standard goes on in the comment state."""

    def commentStartState(self):
        data = self.stream.char()
        if data == "\u0000":
            self.currentToken["data"] += "\uFFFD"
            self.state = self.commentState
            return True
        self.stream.unget(data)
        return HTMLTokenizer.commentStartState(self)

    def commentStartDashState(self):
        data = self.stream.char()
        if data == "\u0000":
            self.currentToken["data"] += "-\uFFFD"
            self.state = self.commentState
            return True
        self.stream.unget(data)
        return HTMLTokenizer.commentStartDashState(self)


def tokens_of(text):
    if text.startswith("\ufeff"):
        text = text[1:]
    tokenizer = Tokenizer(text)
    out = []
    for token in tokenizer:
        kind = token["type"]
        if kind in (tokenTypes["Characters"], tokenTypes["SpaceCharacters"]):
            if out and out[-1][0] == "text":
                out[-1][1] += token["data"]
            else:
                out.append(["text", token["data"]])
        elif kind == tokenTypes["StartTag"]:
            attrs = [[k, v] for k, v in token["data"].items()]
            out.append(["start", token["name"], attrs, bool(token["selfClosing"])])
            state = TEXT_STATES.get(token["name"])
            if state:
                tokenizer.state = getattr(tokenizer, state)
        elif kind == tokenTypes["EndTag"]:
            out.append(["end", token["name"]])
        elif kind == tokenTypes["Comment"]:
            out.append(["comment", token["data"]])
        elif kind == tokenTypes["Doctype"]:
            out.append(["doctype", token["name"] or "", token["publicId"], token["systemId"],
                        not token["correct"]])
    return out


def main():
    for line in sys.stdin:
        sys.stdout.write(json.dumps(tokens_of(json.loads(line)), ensure_ascii=False) + "\n")


if __name__ == "__main__":
    main()
