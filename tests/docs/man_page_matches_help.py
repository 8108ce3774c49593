#!/usr/bin/env python3
"""Keeps the manual page in step with the program's --help.

Usage: man_page_matches_help.py APPLET MAN_PAGE_SOURCE

Every option --help names is an entry of the page's OPTIONS and appears in its SYNOPSIS, and
every entry of OPTIONS is an option --help names. Every LCD choice --help lists (the choices
this system serves) is an entry of LCD CHOICES, and every entry there is a choice the program
knows (it may belong to another system's table: the program then knows its name and refuses
it only when the applet would start)."""
import re
import subprocess
import sys


def man_sections(source):
    """{".SH name": [lines]} of a roff page."""
    sections, name = {}, None
    for line in source.splitlines():
        if line.startswith(".SH "):
            name = line[4:].strip().strip('"')
            sections[name] = []
        elif name:
            sections[name].append(line)
    return sections


def unescape(text):
    return re.sub(r"\\f[BIRP]", "", text).replace("\\-", "-")


def tagged_entries(lines):
    """The first word of each .TP entry's tag line: "--lcd", "--", "hidraw", "file:"."""
    entries = []
    for previous, line in zip(lines, lines[1:]):
        if previous.strip() == ".TP":
            words = unescape(line).split()
            if words and words[0].startswith("."):
                words = words[1:]
            entries.append(words[0] if words else "")
    return entries


def help_options(text):
    return set(re.findall(r"(?<![\w-])(--(?:[a-z][a-z-]*)?)(?![\w-])", text))


def help_choices(text):
    names = re.findall(r"^\s+--lcd (\S+)", text, re.MULTILINE)
    return {re.sub(r"\[?:PATH\]?$", "", name) for name in names}


def program_knows_choice(applet, choice):
    """A choice whose name ends in ':' takes a path; --help after it ends the run at once."""
    value = choice + "x" if choice.endswith(":") else choice
    run = subprocess.run([applet, "--lcd", value, "--help"], capture_output=True, text=True)
    return run.returncode == 0


def differences(applet, source):
    usage = subprocess.run([applet, "--help"], capture_output=True, text=True, check=True).stdout
    sections = man_sections(source)
    options = help_options(usage)
    man_options = set(tagged_entries(sections.get("OPTIONS", [])))
    synopsis = set(re.findall(r"--(?:[a-z][a-z-]*)?", unescape("\n".join(sections["SYNOPSIS"]))))
    man_choices = tagged_entries(sections.get("LCD CHOICES", []))
    problems = []
    for option in sorted(options - man_options):
        problems.append(f"--help names {option}, the manual page's OPTIONS does not")
    for option in sorted(man_options - options):
        problems.append(f"the manual page's OPTIONS names {option}, --help does not")
    for option in sorted(options - synopsis):
        problems.append(f"--help names {option}, the manual page's SYNOPSIS does not")
    for choice in sorted(help_choices(usage) - {c.rstrip(":") for c in man_choices}):
        problems.append(f"--help lists --lcd {choice}, the manual page's LCD CHOICES does not")
    for choice in man_choices:
        if not program_knows_choice(applet, choice):
            problems.append(f"the manual page's LCD CHOICES names {choice}, the program does not")
    if not options or not man_choices:
        problems.append("found no options in --help or no LCD choices in the manual page")
    return problems


def main():
    applet, page = sys.argv[1], sys.argv[2]
    with open(page, encoding="utf-8") as file:
        problems = differences(applet, file.read())
    for problem in problems:
        print(problem)
    if problems:
        return 1
    print("the manual page's OPTIONS, SYNOPSIS and LCD CHOICES match --help")
    return 0


if __name__ == "__main__":
    sys.exit(main())
