"""Writes a generated source file, or with --check compares it with a fresh run.

Shared by the table generators of the HTML engine (make_*.py).
"""


def write_or_check(path, fresh, check, generator, what):
    """Writes Fresh to Path, or when Check is set compares them; the exit code.

    Generator names the script to rerun when the file is out of date, What the
    file in the message that it is current.
    """
    if check:
        with open(path, encoding="utf-8") as f:
            current = f.read()
        if current != fresh:
            print("%s is out of date: run %s" % (path, generator))
            return 1
        print("%s is current" % what)
        return 0
    with open(path, "w", encoding="utf-8") as f:
        f.write(fresh)
    return 0
