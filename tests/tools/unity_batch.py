#!/usr/bin/env python3
# unity_batch.py: writes one source that compiles several test files together: most of the
# cost of compiling a test file is GoogleTest and the standard library, the same for every
# file. Each file's leading block of comments and preprocessor lines (its includes) stays at
# file scope; the rest of it goes inside a namespace of its own, so what one file keeps to
# itself never meets another file's, and the macros it defines are undefined after it.
# #line directives keep diagnostics, __LINE__ and the debugger on the file's own lines.
#   usage: unity_batch.py OUTPUT BUILD_DIR TEST_FILE...
# The output is rewritten only when it changes, so an unchanged batch is not compiled again.
import os
import re
import sys

INCLUDE = re.compile(r'\s*#\s*include\b')
EXTERN = re.compile(r'\s*extern\s+(?!"C")')
DEFINE = re.compile(r'^\s*#\s*define\s+(\w+)', re.M)
CONDITION_OPEN = re.compile(r'\s*#\s*if')
CONDITION_CLOSE = re.compile(r'\s*#\s*endif\b')


def fail(path, line, why):
    sys.exit(f"{path}:{line}: {why} (the test files are compiled in batches: tests/tools/unity_batch.py)")


def split(path, text):
    """The leading comment and preprocessor lines, and the rest."""
    lines = text.split('\n')
    i = 0
    continued = comment = False
    depth = 0
    while i < len(lines):
        s = lines[i].strip()
        if comment:
            comment = '*/' not in s
        elif continued:
            continued = s.endswith('\\')
        elif not s or s.startswith('//'):
            pass
        elif s.startswith('/*'):
            comment = '*/' not in s
        elif s.startswith('#'):
            continued = s.endswith('\\')
            if CONDITION_OPEN.match(s):
                depth += 1
            elif CONDITION_CLOSE.match(s):
                depth -= 1
        else:
            break
        i += 1
    if depth != 0:
        fail(path, i + 1, "a conditional block opened among the includes ends after them")
    for n, line in enumerate(lines[i:], start=i + 1):
        if INCLUDE.match(line):
            fail(path, n, "an #include after the first declaration: move it up to the others")
        if EXTERN.match(line):
            fail(path, n, "an extern declaration would name something of this file's own: include the header that declares it")
    return lines[:i], lines[i:], i + 1


def main():
    output, build_dir, files = sys.argv[1], sys.argv[2], sys.argv[3:]
    parts = [f"// Made by tests/tools/unity_batch.py from {len(files)} test files.\n"]
    for k, path in enumerate(files):
        with open(path, encoding='utf-8') as f:
            text = f.read()
        shown = os.path.relpath(path, build_dir)
        lead, body, first = split(path, text)
        parts.append(f'#line 1 "{shown}"\n' + '\n'.join(lead) + '\n')
        parts.append(f'namespace dz_batch_{k} {{\n#line {first} "{shown}"\n' + '\n'.join(body) +
                     f'\n}}  // namespace dz_batch_{k}\n')
        for name in sorted(set(DEFINE.findall(text))):
            parts.append(f'#undef {name}\n')
    content = ''.join(parts)
    try:
        with open(output, encoding='utf-8') as f:
            if f.read() == content:
                return
    except FileNotFoundError:
        pass
    os.makedirs(os.path.dirname(output), exist_ok=True)
    with open(output, 'w', encoding='utf-8') as f:
        f.write(content)


if __name__ == '__main__':
    main()
