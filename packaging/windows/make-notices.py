#!/usr/bin/env python3
"""Writes the notices of the runtimes that mingw-w64 links statically into
the Windows programs, from the copyright files of the Debian packages that
hold them. Run it again after the toolchain changes:
    python3 packaging/windows/make-notices.py packaging/windows
"""
import re
import sys
from pathlib import Path

MINGW = Path("/usr/share/doc/mingw-w64-common/copyright")
GCC = Path("/usr/share/doc/gcc-mingw-w64-base/copyright")


def paragraphs(path):
    """The fields of each paragraph of a machine-readable copyright file."""
    for block in re.split(r"\n\s*\n", path.read_text()):
        fields, name = {}, None
        for line in block.splitlines():
            if line[:1] in (" ", "\t") and name:
                fields[name].append(line)
            elif ":" in line:
                name, value = line.split(":", 1)
                fields[name] = [value.strip()]
        if fields:
            yield fields


def unfold(lines):
    return "\n".join("" if l.strip() == "." else l[1:] for l in lines)


def notice(title, wanted):
    """Every Files paragraph of mingw-w64 whose patterns all pass `wanted`,
    with the full text of each licence it names."""
    paras = list(paragraphs(MINGW))
    standalone = {p["License"][0]: p["License"][1:] for p in paras
                  if "License" in p and "Files" not in p and len(p["License"]) > 1}
    out, named = [title, "=" * len(title), ""], []
    for p in paras:
        if "Files" not in p:
            continue
        files = " ".join(p["Files"]).split()
        if not all(wanted(f) for f in files):
            continue
        licence = p["License"][0]
        out += ["Files: " + "\n       ".join(files),
                "Copyright: " + "\n           ".join(l.strip() for l in p["Copyright"] if l.strip()),
                "License: " + licence]
        if len(p["License"]) > 1:
            out.append(unfold(p["License"][1:]))
        else:
            named += [n.strip() for n in licence.split(" and ") if n.strip() not in named]
        out.append("")
    for name in named:
        if name in standalone:
            out += ["License " + name + ":", unfold(standalone[name]), ""]
    return "\n".join(out).rstrip() + "\n"


def runtime_exception():
    text = GCC.read_text()
    start = text.index("The following runtime libraries are licensed")
    exception = text.index("GCC RUNTIME LIBRARY EXCEPTION")
    end = text.index("2. No Weakening of GCC Copyleft.")
    end = text.index("\n\n\n", end)
    intro = text[text.index("Files that have exception clauses"):text.index("The documentation is licensed")]
    # A Windows user has no /usr/share/common-licenses: point to the text.
    debian = intro.index("On Debian GNU/Linux systems")
    intro = (intro[:debian] + "The GNU General Public License, version 3, is at\n"
             "https://www.gnu.org/licenses/gpl-3.0.html\n\n" + intro[intro.index("The following runtime"):])
    return ("libstdc++ and libgcc (GCC's runtime libraries)\n"
            "==============================================\n\n"
            "The programs are compiled with GCC and contain parts of its C++ runtime\n"
            "(libstdc++) and of libgcc, linked in statically.\n\n"
            + intro.strip() + "\n\n" + text[exception:end].strip() + "\n")


def main(folder):
    folder = Path(folder)
    crt = lambda f: f == "*" or (f.startswith("mingw-w64-crt/") and "/profile/" not in f)
    pthreads = lambda f: f.startswith("mingw-w64-libraries/winpthreads/") and "tests_pthread" not in f
    head = ("The programs contain parts of {what}, linked in statically.\n"
            "Its copyright and licence terms follow, as given in the copyright file\n"
            "of Debian's mingw-w64 packages.\n\n")
    (folder / "NOTICE-mingw-w64-runtime.txt").write_text(
        head.format(what="the mingw-w64 runtime (mingw-w64-crt)") +
        notice("mingw-w64 runtime", crt))
    (folder / "NOTICE-winpthreads.txt").write_text(
        head.format(what="winpthreads, the POSIX threads library of mingw-w64") +
        notice("winpthreads", pthreads))
    (folder / "NOTICE-libstdc++.txt").write_text(runtime_exception())


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else Path(__file__).parent)
