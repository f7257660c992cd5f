#!/usr/bin/env python3
"""Checks every source of a build folder once more with clang, syntax only, so that code GCC accepts and clang
refuses (clang builds the fuzz preset) fails the test command instead of the next fuzzing run. The fuzz targets,
which only the fuzz preset compiles, are checked too, with the flags of a source beside them.

    python3 scripts/clang-check.py BUILD_DIR JOBS

Each source keeps its compile command from BUILD_DIR/compile_commands.json, without -Werror: only what clang
refuses counts, not what it warns of. Ninja runs the checks from BUILD_DIR/clang-check/build.ninja, so a folder
checked before checks only what changed since, and through ccache, as the build compiles, a fresh folder reuses the
checks of an earlier one.
"""

import json
import shlex
import shutil
import subprocess
import sys
from pathlib import Path

SOURCE_ROOT = Path(__file__).resolve().parent.parent


def ninja_path(path):
    return path.replace("$", "$$").replace(" ", "$ ").replace(":", "$:")


def arguments_of(entry):
    if "arguments" in entry:
        return list(entry["arguments"])
    return shlex.split(entry["command"])


def flags_of(entry):
    """The entry's compiler flags without the compiler, its output, the source and -Werror; and its output."""
    arguments = arguments_of(entry)[1:]
    flags = []
    output = None
    for index, argument in enumerate(arguments):
        if index > 0 and arguments[index - 1] in ("-o", "-MF", "-MT", "-MQ"):
            if arguments[index - 1] == "-o":
                output = argument
        elif argument in ("-o", "-MF", "-MT", "-MQ", "-c", "-MD", "-MMD", "-Werror") or argument == entry["file"]:
            pass
        else:
            flags.append(argument)
    return flags, output


def fuzz_targets(entries):
    """(stamp, source, flags) of every fuzz target the build does not compile, with the flags of the nearest
    source of its folder that it does."""
    by_folder = {}
    compiled = set()
    for entry in entries:
        by_folder.setdefault(str(Path(entry["file"]).parent), entry)
        compiled.add(entry["file"])
    targets = []
    for source in sorted(SOURCE_ROOT.glob("src/**/*_fuzz.cpp")):
        folder = source.parent
        while str(folder) not in by_folder and folder != SOURCE_ROOT:
            folder = folder.parent
        entry = by_folder.get(str(folder))
        if entry is not None and str(source) not in compiled:
            targets.append((f"fuzz/{source.relative_to(SOURCE_ROOT)}", str(source), flags_of(entry)[0]))
    return targets


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: python3 scripts/clang-check.py BUILD_DIR JOBS")
    build_dir = Path(sys.argv[1]).resolve()
    jobs = sys.argv[2]
    clang = shutil.which("clang++")
    if clang is None:
        sys.exit("clang++ is missing (scripts/install-deps.sh installs it)")
    entries = json.loads((build_dir / "compile_commands.json").read_text())
    checks = []
    for entry in entries:
        flags, output = flags_of(entry)
        if entry["file"].endswith(".cpp") and output:
            checks.append((output, entry["file"], flags))
    checks += fuzz_targets(entries)

    # ccache's depend mode takes the headers from clang's own dependency file instead of preprocessing once more.
    launcher = []
    if shutil.which("ccache"):
        launcher = ["env", f"CCACHE_BASEDIR={SOURCE_ROOT}", "CCACHE_NOHASHDIR=true", "CCACHE_DEPEND=true", "ccache"]
    lines = [
        "ninja_required_version = 1.10",
        "builddir = clang-check",
        "rule check",
        f"  command = {shlex.join(launcher)} {shlex.quote(clang)} $flags -fsyntax-only -MD -MF $out.d -MT $out $in"
        " && touch $out",
        "  depfile = $out.d",
        "  deps = gcc",
        "  description = clang++ -fsyntax-only $in",
    ]
    for name, source, flags in checks:
        stamp = f"clang-check/{name}.ok"
        lines.append(f"build {ninja_path(stamp)}: check {ninja_path(source)}")
        lines.append("  flags = " + shlex.join(flags).replace("$", "$$"))
    ninja_file = build_dir / "clang-check" / "build.ninja"
    ninja_file.parent.mkdir(parents=True, exist_ok=True)
    text = "\n".join(lines) + "\n"
    if not ninja_file.exists() or ninja_file.read_text() != text:
        ninja_file.write_text(text)

    run = subprocess.run(["ninja", "--quiet", "-k", "0", "-j", jobs, "-C", str(build_dir), "-f", str(ninja_file)])
    if run.returncode != 0:
        sys.exit("clang++, the fuzz preset's compiler, refuses the sources above, which GCC accepted")


if __name__ == "__main__":
    main()
