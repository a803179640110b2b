#!/usr/bin/env python3
"""Print the first fenced block of a Markdown file in a given language that
contains a given text, so that a test runs the documented snippet itself.

    snippets.py FILE LANGUAGE TEXT

Exit status 1, with a message, when there is no such block.
"""
import sys


def blocks(lines, language):
    inside = False
    body = []
    for line in lines:
        stripped = line.strip()
        if not inside and stripped == "```" + language:
            inside, body = True, []
        elif inside and stripped == "```":
            inside = False
            yield "".join(body)
        elif inside:
            body.append(line)


def main(argv):
    if len(argv) != 4:
        sys.stderr.write(__doc__)
        return 2
    path, language, text = argv[1:]
    with open(path, encoding="utf-8") as f:
        lines = f.readlines()
    for block in blocks(lines, language):
        if text in block:
            sys.stdout.write(block)
            return 0
    sys.stderr.write(f"{path}: no ```{language} block holds {text!r}\n")
    return 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
