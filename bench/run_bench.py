#!/usr/bin/env python3
"""Installer and packer speed against zlib itself and the usual archivers, side by side.

Builds corpora from this machine's own files and measures the commands of each row in turn,
round after round (a warm-up round first), so that a noisy machine slows all of them alike. It
prints medians and the ratios the targets are stated in; nothing here passes or fails.

    cmake --preset posix && cmake --build --preset posix
    python3 bench/run_bench.py [--quick] [--runs N] [--workdir DIR] [--build DIR]
        [--before DIR] [--large] [--installs] [--sweep] [--only mix,small,...]
"""

import argparse
import gzip
import lzma
import os
import random
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
import zlib

MB = 1000 * 1000
MIB = 1024 * 1024
NAME_LIMIT = 31
# A pack command slower than this in its first timed round is not timed again.
SLOW_SECONDS = 10.0
FAST_SECONDS = 0.5
# The noise of the pictures made for the already-compressed corpus: the low bits of each byte.
LOW_BITS = bytes(b & 0x0F for b in range(256))
# Files of that corpus made one by one; the rest repeat them (each member is deflated alone).
DISTINCT_COMPRESSED = 800
# The installer's threads that create and write files: the writer and up to eight inflaters,
# which write the drafts of large members (package/extraction/extraction_queue.cpp).
MOST_INFLATERS = 8
# The folders and files the commands being timed write, emptied or removed after each run.
OUTPUTS = []
# The corpora, in the order they are measured.
CORPORA = ("mix", "small", "huge", "compressed", "app", "scaling")
# What the summary shows of each corpus, in the order they were measured: label -> figures.
SUMMARY = {}

# Where each kind of file comes from and its share of a corpus.
SOURCES = [
    ("shared libraries", "/usr/lib/x86_64-linux-gnu", 0.57, lambda n: ".so" in n),
    ("executables", "/usr/bin", 0.23, lambda n: True),
    ("headers", "/usr/include", 0.12, lambda n: True),
    ("text", "/usr/share/doc", 0.08, lambda n: not n.endswith((".gz", ".xz", ".bz2"))),
]


def usable_name(name, limit):
    """A name no shell or archiver treats specially. Whether Windows takes it (no device name, no
    dot at the end) is the packer's to say: it refuses such a member by its name."""
    return len(name) <= limit and re.fullmatch(r"[A-Za-z0-9][A-Za-z0-9._+-]*", name) is not None


def candidates(root, accept, limit, largest):
    for top, dirs, files in os.walk(root):
        dirs.sort()
        for name in sorted(files):
            path = os.path.join(top, name)
            if not os.path.isfile(path) or os.path.islink(path):
                continue
            if not accept(name) or not usable_name(name, limit):
                continue
            size = os.path.getsize(path)
            if 0 < size <= largest and os.access(path, os.R_OK):
                yield name, path, size


def build_corpus(dest, total, largest, limit=NAME_LIMIT, big_first=True):
    """Copies about total bytes of this machine's files into dest, flat, names unique in any
    case. With big_first the largest shared library that fits goes in first: the member that
    would set the packer's floor if one member were compressed on one thread."""
    if os.path.isdir(dest):
        shutil.rmtree(dest)
    os.makedirs(dest)
    taken = set()
    for kind, root, share, accept in SOURCES:
        budget = total * share
        found = list(candidates(root, accept, limit, largest))
        if big_first and kind == "shared libraries" and found:
            found.insert(0, max(found, key=lambda item: item[2]))
        used = 0
        for name, path, size in found:
            if name.lower() in taken or used + size > budget:
                continue
            shutil.copyfile(path, os.path.join(dest, name))
            taken.add(name.lower())
            used += size


def numbered_corpus(dest, roots, accept, count, largest):
    """Up to count files of at most largest bytes from roots, flat, each named by a number in
    front of its own name, so that files of one name in many folders all come along."""
    fresh_dir(dest)
    taken = 0
    for root in roots:
        for name, path, _ in candidates(root, accept, 10 ** 6, largest):
            stem = re.sub(r"[^A-Za-z0-9._+-]", "_", name)
            member = f"{taken:05d}-{stem}"[:NAME_LIMIT].rstrip(".")
            shutil.copyfile(path, os.path.join(dest, member))
            taken += 1
            if taken == count:
                return


def concatenated_corpus(source, dest, count, size):
    """count files of size bytes each, made of source's files one after another."""
    fresh_dir(dest)
    names = files_of(source)
    at = 0
    for i in range(count):
        with open(os.path.join(dest, f"huge{i}.bin"), "wb") as out:
            left = size
            while left > 0:
                with open(os.path.join(source, names[at % len(names)]), "rb") as f:
                    left -= out.write(f.read(left))
                at += 1


def text_source():
    """Some MB of this machine's headers: text that compresses as source code does."""
    data = bytearray()
    for name, path, _ in candidates("/usr/include", lambda n: True, 10 ** 6, 1 << 20):
        with open(path, "rb") as f:
            data += f.read()
        if len(data) > 8 * MIB:
            break
    return bytes(data)


def small_flat_corpus(dest, count, text):
    """count files of 0-4 KB in one folder, cut from text at places of their own."""
    fresh_dir(dest)
    pick = random.Random(24)
    for i in range(count):
        size = pick.randrange(0, 4097)
        at = pick.randrange(0, len(text) - size)
        with open(os.path.join(dest, f"f{i:05d}.txt"), "wb") as out:
            out.write(text[at:at + size])


def png_bytes(pixels, width):
    rows = b"".join(b"\0" + pixels[i:i + width * 3] for i in range(0, len(pixels), width * 3))
    def chunk(kind, body):
        return (len(body).to_bytes(4, "big") + kind + body +
                zlib.crc32(kind + body).to_bytes(4, "big"))
    height = len(pixels) // (width * 3)
    head = width.to_bytes(4, "big") + height.to_bytes(4, "big") + bytes([8, 2, 0, 0, 0])
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", head) +
            chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))


def compressed_corpus(dest, total, text):
    """About total bytes of .gz, .xz, .png and .jpg files made here, 1-24 KB before their own
    compression, so that deflate finds little left to take."""
    fresh_dir(dest)
    pick = random.Random(46)
    made = 0
    i = 0
    pool = []
    while made < total:
        kind = ("gz", "xz", "png", "jpg")[i % 4]
        if i >= DISTINCT_COMPRESSED:
            data = pool[i % DISTINCT_COMPRESSED]
            with open(os.path.join(dest, f"c{i:05d}.{kind}"), "wb") as out:
                out.write(data)
            made += len(data)
            i += 1
            continue
        size = pick.randrange(1024, 24 * 1024)
        if kind in ("gz", "xz"):
            at = pick.randrange(0, len(text) - size)
            body = text[at:at + size]
            data = gzip.compress(body, 9) if kind == "gz" else lzma.compress(body)
        else:
            width = 64
            rows = max(1, size // (width * 3))
            # A smooth picture with noise, as photographs and screenshots mostly are.
            ramp = b"".join(bytes((x + y) & 0xFF for x in range(width * 3))
                            for y in range(rows))
            noise = pick.randbytes(len(ramp)).translate(LOW_BITS)
            pixels = (int.from_bytes(ramp, "big") ^ int.from_bytes(noise, "big")).to_bytes(
                len(ramp), "big")
            if kind == "png":
                data = png_bytes(pixels, width)
            else:
                ppm = b"P6 %d %d 255\n" % (width, rows) + pixels
                data = subprocess.run(["pnmtojpeg", "-quality=85"], input=ppm, check=True,
                                      capture_output=True).stdout
        pool.append(data)
        with open(os.path.join(dest, f"c{i:05d}.{kind}"), "wb") as out:
            out.write(data)
        made += len(data)
        i += 1


def make_tar(corpus, tar_path):
    """An uncompressed tar of corpus in which a file linked twice is stored twice, so that
    tar -xf writes every file's bytes, as the installer does."""
    with open(tar_path, "wb") as out:
        subprocess.run(["tar", "--hard-dereference", "-cf", "-", "."], cwd=corpus, stdout=out,
                       check=True)


def replicate(base, dest, copies):
    """dest holds copies of every file of base under names made unique by a two-digit prefix."""
    fresh_dir(dest)
    for i in range(copies):
        for name in files_of(base):
            os.link(os.path.join(base, name), os.path.join(dest, f"{i:02d}{name}"))


def files_of(corpus):
    return sorted(os.listdir(corpus))


def corpus_bytes(corpus):
    return sum(os.path.getsize(os.path.join(corpus, n)) for n in files_of(corpus))


def fresh_dir(path):
    if os.path.isdir(path):
        shutil.rmtree(path)
    os.makedirs(path)
    return path


def run(command, cwd=None, stdin=None, stdout=None, rss=False, env=None):
    """Wall seconds of one run and, with rss, the command's own peak resident KiB (through
    /usr/bin/time, whose small image is all that the child inherits)."""
    report = None
    if rss:
        report = tempfile.NamedTemporaryFile(prefix="rss-", delete=False).name
        command = ["/usr/bin/time", "-f", "%M", "-o", report] + command
    start = time.perf_counter()
    done = subprocess.run(command, cwd=cwd, stdin=stdin, stdout=stdout or subprocess.DEVNULL,
                          stderr=subprocess.PIPE, env=env)
    seconds = time.perf_counter() - start
    if done.returncode != 0:
        sys.exit(f"bench: {' '.join(command)} failed ({done.returncode}): "
                 f"{done.stderr.decode(errors='replace')[:500]}")
    peak = 0
    if report:
        with open(report) as f:
            peak = int(f.read().split()[-1])
        os.remove(report)
    return seconds, peak


def tidy():
    """Removes what the last command wrote (not timed): what is gone before the kernel writes it
    back costs the disk nothing, so no command pays for the one before it."""
    for path in OUTPUTS:
        if os.path.isdir(path):
            fresh_dir(path)
        elif os.path.exists(path):
            os.remove(path)


def rounds(commands, runs, warm_up=True, slow=None):
    """Runs every (name, go) once per round, a warm-up round first; go gives (seconds, rss).
    Each round starts one command further down the list, so that none always follows the same
    one; what each run wrote is removed after it. A command that took under FAST_SECONDS in the warm-up runs five times a round, as its
    median would otherwise be at the mercy of a few moments of a noisy machine; one slower than
    slow in its first timed round is left out of the later ones.
    Gives name -> (median seconds, largest rss, timed runs)."""
    repeats = {name: 1 for name, _ in commands}
    if warm_up:
        for name, go in commands:
            seconds = go()[0]
            tidy()
            if seconds < FAST_SECONDS:
                repeats[name] = 5
    times = {name: [] for name, _ in commands}
    peaks = {name: 0 for name, _ in commands}
    for r in range(runs):
        turn = r % len(commands)
        for name, go in commands[turn:] + commands[:turn]:
            if r > 0 and slow is not None and times[name][0] > slow:
                continue
            for _ in range(repeats[name]):
                seconds, peak = go()
                tidy()
                times[name].append(seconds)
                peaks[name] = max(peaks[name], peak)
    return {n: (statistics.median(t), peaks[n], len(t)) for n, t in times.items()}


def packed_members(pack, installer):
    """(compressed, uncompressed) of every member, from the packer's listing."""
    listing = subprocess.run([pack, "list", installer], check=True, capture_output=True,
                             text=True).stdout.splitlines()
    return [(int(line.split()[-3]), int(line.split()[-2])) for line in listing[1:-1]]


class Table:
    WIDTHS = [38, 11, 13, 13, 24]

    def __init__(self):
        self.lines = []

    def title(self, text):
        self.lines += ["", text]

    def header(self, *cells):
        self.row(*cells)
        self.lines.append("  " + "-" * sum(self.WIDTHS))

    def row(self, *cells):
        text = "".join(str(c).ljust(w) if i == 0 else str(c).rjust(w)
                       for i, (c, w) in enumerate(zip(cells, self.WIDTHS)))
        self.lines.append("  " + text.rstrip())

    def note(self, text):
        self.lines.append("  " + text)

    def show(self):
        """Prints what has been added since the last call."""
        print("\n".join(self.lines), flush=True)
        self.lines = []


def seconds_text(s):
    return f"{s:.3f} s" if s < 100 else f"{s:.0f} s"


def pack_command(tools, corpus, out, threads=None, best=False):
    command = [tools["pack"], "create", "--allow-missing-targets", "-o", out, "--stub", tools["stub"]]
    if threads:
        command += ["-j", str(threads)]
    if best:
        command.append("--best")
    # A list file, since a large corpus has more names than a command line holds.
    listing = out + ".members"
    with open(listing, "w") as members:
        members.writelines(os.path.join(corpus, n) + "\n" for n in files_of(corpus))
    return command + ["--files-from", listing]


def spine_run(tools, installer, target, rss=False):
    def go():
        fresh_dir(target)
        return run([tools["spine"], installer, target], rss=rss)
    return go


def whole_run(tools, installer, work, rss=False):
    """The installer's whole run on a machine of its own, made afresh for every run (not timed):
    into C:\\Trawlix, links and the uninstall entry included."""
    machine = os.path.join(work, "machine")
    env = dict(os.environ, WINEPREFIX=os.path.join(machine, "prefix"),
               HOME=os.path.join(machine, "home"), USER="bench")

    def go():
        fresh_dir(os.path.join(machine, "home"))
        shutil.rmtree(env["WINEPREFIX"], ignore_errors=True)
        return run([tools["whole"], installer], rss=rss, env=env)
    return go


def install_threads():
    """As many threads as the installer creates and writes files on."""
    cores = os.cpu_count() or 1
    return 1 + (min(MOST_INFLATERS, cores - 1) if cores > 1 else 1)


def floor_run(tools, tar_path, target, threads):
    def go():
        fresh_dir(target)
        return run([tools["floor"], tar_path, target, str(threads)])
    return go


def describe(corpus, label):
    count = len(files_of(corpus))
    return f"{label} ({count:,} files, {corpus_bytes(corpus) / MB:.1f} MB)"


def install_rows(table, tools, work, corpus, label, runs, tar_path, peers=(), before=None,
                 goal=""):
    """The Install and Install memory rows of one corpus: the whole run and the spine (of the
    build before too, when given), the floor and the library's limit, tar -xf of tar_path and
    peers, (name, command) that extract into the current directory. goal is the whole run's
    against tar -xf."""
    installer = os.path.join(work, f"install-{label}.exe")
    run(pack_command(tools, corpus, installer))
    target = os.path.join(work, "target")
    threads = install_threads()
    OUTPUTS[:] = [target, os.path.join(work, "machine")]

    def limit():
        out = subprocess.run([tools["limit"], installer], check=True, capture_output=True,
                             text=True).stdout
        return float(out), 0

    def peer(command):
        def go():
            fresh_dir(target)
            return run(command, cwd=target)
        return go

    whole, spine = "installer: whole run", "install-spine: verify + extract"
    floor, tar = f"floor: create, write, close ({threads} thr)", "tar -xf (of a tar, no compression)"
    commands = [(whole, whole_run(tools, installer, work), goal),
                (spine, spine_run(tools, installer, target), "")]
    if before:
        commands += [("before: " + whole, whole_run(before, installer, work), ""),
                     ("before: install-spine", spine_run(before, installer, target), "")]
    commands += [(floor, floor_run(tools, tar_path, target, threads), ""),
                 ("library limit: CRC-32 + uncompress", limit, ""),
                 (tar, peer(["tar", "-xf", tar_path]), "")]
    commands += [(name, peer(command), "") for name, command in peers]
    results = rounds([(name, go) for name, go, _ in commands], runs)
    ours = results[whole][0]
    tar_time = results[tar][0]
    # Their own runs, so that the timed ones carry no wrapper.
    peak = whole_run(tools, installer, work, rss=True)()[1] * 1024
    tidy()
    spine_peak = spine_run(tools, installer, target, rss=True)()[1] * 1024
    tidy()
    before_peak = None
    if before:
        before_peak = whole_run(before, installer, work, rss=True)()[1] * 1024
        tidy()
    OUTPUTS.clear()
    table.title(f"Install: {describe(corpus, label)} ({os.path.getsize(installer) / MB:.1f} MB "
                f"installer)")
    table.header("command", "median", "/ tar -xf", "whole / this", "target (/ tar -xf)")
    for name, _, row_goal in commands:
        t = results[name][0]
        table.row(name, seconds_text(t), f"{t / tar_time:.2f}", f"{ours / t:.2f}", row_goal)

    members = packed_members(tools["pack"], installer)
    largest = max((c + 2 * u for c, u in members), default=0)
    bound = max(os.path.getsize(installer), largest)
    table.title(f"Install memory: {label} corpus")
    table.header("figure", "MiB", "", "")
    table.row("peak RSS of the installer's whole run", f"{peak / MIB:.1f}")
    table.row("peak RSS of install-spine", f"{spine_peak / MIB:.1f}")
    if before:
        table.row("before: peak RSS of the whole run", f"{before_peak / MIB:.1f}")
    table.row("bound: file, then comp + 2 x uncomp", f"{bound / MIB:.1f}")
    table.row("peak - bound", f"{(peak - bound) / MIB:+.1f}", "", "<= +16.0")
    figures = SUMMARY.setdefault(label, {})
    figures.update(corpus=describe(corpus, label), goal=goal, whole=ours / tar_time,
                   spine=results[spine][0] / tar_time, floor=results[floor][0] / tar_time,
                   peak=peak, bound=bound)
    if before:
        figures.update(before_whole=results["before: " + whole][0] / tar_time,
                       before_spine=results["before: install-spine"][0] / tar_time,
                       before_peak=before_peak)
    os.remove(installer)
    fresh_dir(target)
    return results


def pack_rows(table, tools, work, corpus, label, runs, cores, tar_path, zip_size, before=None):
    """trawlix-pack on all cores (and the build before's, when given) against pigz -9 -z of
    tar_path, a tar of corpus, and the outputs against zip_size, zip -9's (only its size is
    compared)."""
    pigz_out = tar_path + ".zz"
    outputs = {"ours": os.path.join(work, f"pack-{label}.exe"),
               "before": os.path.join(work, f"pack-before-{label}.exe")}

    sizes = {}

    def pack(which, builder):
        def go():
            result = run(pack_command(builder, corpus, outputs[which], cores))
            sizes[which] = os.path.getsize(outputs[which]) - os.path.getsize(builder["stub"])
            return result
        return go

    def pigz():
        with open(tar_path, "rb") as i, open(pigz_out, "wb") as o:
            result = run(["pigz", "-9", "-z"], stdin=i, stdout=o)
        sizes["pigz"] = os.path.getsize(pigz_out)
        return result

    commands = [("ours", pack("ours", tools)), ("pigz", pigz)]
    if before:
        commands.append(("before", pack("before", before)))
    OUTPUTS[:] = list(outputs.values()) + [pigz_out]
    # No warm-up: the inputs are in the page cache already, and every command here runs long.
    results = rounds(commands, runs, warm_up=False)
    OUTPUTS.clear()
    pigz_time = results["pigz"][0]
    table.title(f"Pack: {describe(corpus, label)}, {cores} cores")
    table.header("command", "median", "time / pigz", "", "output (size / zip)")
    names = {"ours": f"trawlix-pack create -j {cores}", "pigz": "pigz -9 -z (of a tar)",
             "before": f"before: trawlix-pack -j {cores}"}
    for name, _ in commands:
        t = results[name][0]
        table.row(names[name], seconds_text(t), f"{t / pigz_time:.2f}", "",
                  f"{sizes[name] / MB:.2f} MB ({sizes[name] / zip_size:.4f})")
    table.note(f"targets: <= 1.00 x pigz, output <= zip -9's ({zip_size / MB:.2f} MB). Our "
               f"output is the package without the stub.")
    figures = SUMMARY.setdefault(label, {})
    figures.update(pack=results["ours"][0] / pigz_time, size=sizes["ours"] / zip_size)
    if before:
        figures.update(before_pack=results["before"][0] / pigz_time,
                       before_size=sizes["before"] / zip_size)


def summary_rows(table, before):
    """One line a corpus of the ratios the targets are stated in, as a Markdown table; with a
    build before, each cell is before -> now. The floor is the same for both."""
    def cell(figures, key, text):
        now = figures.get(key)
        if now is None:
            return "-"
        then = figures.get("before_" + key)
        return text(now) if then is None else f"{text(then)} -> {text(now)}"

    def ratio(value):
        return f"{value:.2f}"

    def mib(value):
        return f"{value / MIB:.0f}"

    table.title("Summary: medians of the rounds above, ratios side by side in the same run" +
                (" (before -> now)" if before else ""))
    table.lines += ["", "| corpus | whole run / tar -xf | target | spine / tar -xf | "
                        "floor / tar -xf | pack / pigz -9 | size / zip -9 | peak RSS MiB (bound) |",
                    "|---|---|---|---|---|---|---|---|"]
    for figures in SUMMARY.values():
        peak = cell(figures, "peak", mib)
        if "bound" in figures:
            peak += f" ({mib(figures['bound'])})"
        table.lines.append(
            f"| {figures.get('corpus', '-')} | {cell(figures, 'whole', ratio)} | "
            f"{figures.get('goal') or '-'} | {cell(figures, 'spine', ratio)} | "
            f"{ratio(figures['floor']) if 'floor' in figures else '-'} | "
            f"{cell(figures, 'pack', ratio)} | {cell(figures, 'size', lambda v: f'{v:.3f}')} | "
            f"{peak} |")


def start_rows(table, tools, work, app, runs):
    """The installer's check and walk of a package of one empty file, and of the sample,
    against a program that does nothing."""
    tiny = fresh_dir(os.path.join(work, "tiny"))
    open(os.path.join(tiny, "empty.txt"), "wb").close()
    empty = os.path.join(work, "empty.exe")
    sample = os.path.join(work, "sample.exe")
    run(pack_command(tools, tiny, empty))
    run(pack_command(tools, app, sample))
    target = os.path.join(work, "target")
    OUTPUTS[:] = [target, os.path.join(work, "machine")]
    commands = [("/bin/true", lambda: run(["/bin/true"])),
                ("install-spine: one empty file", spine_run(tools, empty, target)),
                ("installer: whole run, one empty file", whole_run(tools, empty, work)),
                ("install-spine: the sample (9 files)", spine_run(tools, sample, target))]
    results = rounds(commands, runs)
    OUTPUTS.clear()
    base = results["/bin/true"][0]
    table.title("Start: the installer on tiny packages")
    table.header("command", "median", "/ /bin/true", "", "")
    for name, _ in commands:
        t = results[name][0]
        table.row(name, f"{t * 1000:.2f} ms", f"{t / base:.2f}")
    for path in (empty, sample):
        os.remove(path)
    shutil.rmtree(tiny)


def progress(text, started):
    print(f"bench: {time.perf_counter() - started:4.0f} s: {text}", file=sys.stderr, flush=True)


def machine():
    model = "unknown CPU"
    try:
        with open("/proc/cpuinfo") as f:
            model = next(l.split(":", 1)[1].strip() for l in f if l.startswith("model name"))
    except (OSError, StopIteration):
        pass
    return f"{os.cpu_count()} cores, {model}, Linux {os.uname().release}"


def pack_table(table, tools, work, full, label, tar_path, zip_out, cores, runs):
    """The Pack rows of the main corpus at several -j against zip, 7z and pigz, and --best."""
    stub_size = os.path.getsize(tools["stub"])

    def making(out, command, cwd=None, stdin_path=None):
        def go():
            if os.path.exists(out):
                os.remove(out)
            if stdin_path:
                with open(stdin_path, "rb") as i, open(out, "wb") as o:
                    return run(command, stdin=i, stdout=o)
            return run(command, cwd=cwd)
        return go

    threads = sorted({1, 2, 4, 8, cores})
    outputs = {j: os.path.join(work, f"pack-j{j}.exe") for j in threads}
    peers = [("zip -9 -r", zip_out, ["zip", "-9", "-r", "-q", zip_out, "."], full, None),
             ("7z a -tzip -mx=9", os.path.join(work, "corpus7.zip"),
              ["7z", "a", "-tzip", "-mx=9", "-bd", "-bso0",
               os.path.join(work, "corpus7.zip"), "."], full, None),
             ("pigz -9 -z (of a tar)", os.path.join(work, "corpus.tar.zz"),
              ["pigz", "-9", "-z"], None, tar_path)]
    commands = [(f"trawlix-pack create -j {j}",
                 making(outputs[j], pack_command(tools, full, outputs[j], j)))
                for j in threads]
    commands += [(name, making(out, command, cwd, stdin))
                 for name, out, command, cwd, stdin in peers]
    results = rounds(commands, runs, warm_up=False, slow=SLOW_SECONDS)
    sizes = {f"trawlix-pack create -j {j}": os.path.getsize(outputs[j]) - stub_size
             for j in threads}
    sizes.update({name: os.path.getsize(out) for name, out, _, _, _ in peers})
    zip_time, zip_size = results["zip -9 -r"][0], sizes["zip -9 -r"]
    pigz_time = results["pigz -9 -z (of a tar)"][0]
    first = open(outputs[1], "rb").read()
    identical = all(open(outputs[j], "rb").read() == first for j in threads)
    table.title(f"Pack: {label} corpus, {len(files_of(full))} files, "
                f"{corpus_bytes(full) / MB:.1f} MB, {cores} cores")
    table.header("command", "median", "time / zip", "time / pigz", "output (size / zip)")
    for name, _ in commands:
        t, _, n = results[name]
        table.row(name + ("" if n == runs else f" [{n} run]"), seconds_text(t),
                  f"{t / zip_time:.3f}", f"{t / pigz_time:.2f}",
                  f"{sizes[name] / MB:.2f} MB ({sizes[name] / zip_size:.4f})")
    table.note(f"targets: -j {cores} <= 0.10 x zip and <= 1.00 x pigz, output <= zip's. "
               f"Our output is the package without")
    table.note(f"the {stub_size}-byte stub. Same bytes at every -j: "
               f"{'yes' if identical else 'NO'}. Commands over {SLOW_SECONDS:.0f} s in "
               f"their first round are timed once.")

    best_out = os.path.join(work, "pack-best.exe")
    best = rounds([("best", making(best_out, pack_command(tools, full, best_out,
                                                           best=True)))], 1, False)
    best_time = best["best"][0]
    default_time = results[f"trawlix-pack create -j {cores}"][0]
    default_size = sizes[f"trawlix-pack create -j {cores}"]
    best_size = os.path.getsize(best_out) - stub_size
    table.title(f"Smaller output: --best (libdeflate level 12), {cores} cores, one run")
    table.header("command", "time", "time / zlib 9", "", "output (size / zlib 9)")
    table.row(f"trawlix-pack create -j {cores}", seconds_text(default_time), "1.00", "",
              f"{default_size / MB:.2f} MB (1.0000)")
    table.row("trawlix-pack create --best", seconds_text(best_time),
              f"{best_time / default_time:.1f}", "",
              f"{best_size / MB:.2f} MB ({best_size / default_size:.4f})")
    for out in list(outputs.values()) + [best_out]:
        os.remove(out)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--quick", action="store_true", help="small corpora, for a smoke run")
    parser.add_argument("--runs", type=int, default=5, help="timed rounds (5)")
    parser.add_argument("--build", default=os.path.join(here, "..", "build", "posix"))
    parser.add_argument("--workdir", default=None,
                        help="scratch space, on the disk to measure (default: under $TMPDIR); "
                             "kept when given")
    parser.add_argument("--before", default=None,
                        help="another build (of the code before a change): its whole run, "
                             "spine and packer are timed in the same rounds")
    parser.add_argument("--large", action="store_true",
                        help="the 1 GB row of the scaling series, and beside the three huge "
                             "files a single member of 1 GiB")
    parser.add_argument("--installs", action="store_true",
                        help="the install rows only (no pack rows)")
    parser.add_argument("--sweep", action="store_true",
                        help="on the mix: the packer at -j 1, 2, 4, 8 against zip and 7z, "
                             "--best, and the install against unzip and tar -xzf")
    parser.add_argument("--only", default=",".join(CORPORA),
                        help=f"the corpora to measure, of {','.join(CORPORA)} (all)")
    args = parser.parse_args()
    only = set(args.only.split(","))
    if not only <= set(CORPORA):
        sys.exit(f"bench: --only takes {','.join(CORPORA)}, not {args.only}")

    names = {"pack": "trawlix-pack", "stub": "setup", "spine": "install-spine",
             "limit": "library-limit", "whole": "whole-install", "floor": "write-floor"}
    tools = {k: os.path.join(os.path.abspath(args.build), v) for k, v in names.items()}
    before = None
    if args.before:
        before = {k: os.path.join(os.path.abspath(args.before), names[k])
                  for k in ("pack", "stub", "spine", "whole")}
    missing = [p for p in list(tools.values()) + list((before or {}).values())
               if not os.access(p, os.X_OK)]
    missing += [t for t in ("zip", "unzip", "7z", "pigz", "gzip", "tar", "/usr/bin/time")
                if not shutil.which(t)]
    if missing:
        sys.exit(f"bench: missing {' '.join(missing)}; build with "
                 f"'cmake --preset posix && cmake --build --preset posix'")
    app = os.path.join(os.path.abspath(args.build), "sample")
    if not os.path.isdir(app):
        sys.exit(f"bench: no sample payload in {app}; build the posix preset first")
    work = args.workdir or tempfile.mkdtemp(prefix="trawlix-bench-")
    os.makedirs(work, exist_ok=True)
    os.environ["WINEPREFIX"] = os.path.join(work, "prefix")
    cores = os.cpu_count() or 1
    runs = max(1, args.runs)
    started = time.perf_counter()

    full_size = 50 * MB if args.quick else 300 * MB
    scale_base = 1 * MB if args.quick else 10 * MB
    scales = (1, 10, 100) if args.large else (1, 10)
    table = Table()
    try:
        # Every corpus, its tar and its zip -9 first, the zips on several cores at once, so that
        # nothing but the commands timed runs in the rounds.
        full = os.path.join(work, "corpus")
        build_corpus(full, full_size, 32 * MIB)
        text = text_source()
        corpora = []
        if "mix" in only:
            corpora.append((full, "mix", "mix", "<= 0.70"))
        if "small" in only:
            small = os.path.join(work, "small")
            small_flat_corpus(small, 5000 if args.quick else 50000, text)
            corpora.append((small, "small", "small files in one folder", "<= 0.90"))
        if "huge" in only:
            huge = os.path.join(work, "huge")
            concatenated_corpus(full, huge, 3, (10 if args.quick else 100) * MIB)
            corpora.append((huge, "huge", "three huge files", "<= 0.60"))
            if args.large:
                single = os.path.join(work, "single")
                size = (100 if args.quick else 1024) * MIB
                concatenated_corpus(full, single, 1, size)
                corpora.append((single, "single", f"a single member of {size // MIB} MiB",
                                "<= 0.60"))
        if "compressed" in only:
            packed = os.path.join(work, "compressed")
            compressed_corpus(packed, (5 if args.quick else 46) * MB, text)
            corpora.append((packed, "compressed", "already compressed", "<= 0.90"))
        if "app" in only:
            corpora.append((app, "app", "sample app", ""))
        if "scaling" in only:
            base = os.path.join(work, "scale-base")
            build_corpus(base, scale_base, scale_base // 8, NAME_LIMIT - 2, big_first=False)
            for copies in scales:
                corpus = os.path.join(work, f"scale-{copies}")
                replicate(base, corpus, copies)
                corpora.append((corpus, f"scale-{copies}", f"scaling x{copies}",
                                "<= 0.70" if copies > 1 else ""))
        zipping = []
        for corpus, key, _, _ in corpora:
            make_tar(corpus, os.path.join(work, f"{key}.tar"))
            zip_out = os.path.join(work, f"{key}.zip")
            if os.path.exists(zip_out):
                os.remove(zip_out)
            zipping.append(subprocess.Popen(["zip", "-9", "-r", "-q", zip_out, "."], cwd=corpus))
            while len([z for z in zipping if z.poll() is None]) >= cores:
                time.sleep(0.1)
        if any(z.wait() != 0 for z in zipping):
            sys.exit("bench: zip -9 of a corpus failed")
        progress("corpora ready", started)

        whole = {}
        for corpus, key, name, goal in corpora:
            progress(describe(corpus, name), started)
            tar_path = os.path.join(work, f"{key}.tar")
            zip_out = os.path.join(work, f"{key}.zip")
            # Every input in the page cache before the first round.
            for path in [tar_path] + [os.path.join(corpus, n) for n in files_of(corpus)]:
                with open(path, "rb") as f:
                    while f.read(1 << 24):
                        pass
            peers = []
            if args.sweep and key == "mix":
                pack_table(table, tools, work, full, name, tar_path, zip_out, cores, runs)
                targz = os.path.join(work, "mix.tar.gz")
                with open(tar_path, "rb") as i, open(targz, "wb") as o:
                    subprocess.run(["gzip", "-9"], stdin=i, stdout=o, check=True)
                peers = [("unzip -o -q (of zip -9)", ["unzip", "-o", "-q", zip_out]),
                         ("tar -xzf (of gzip -9)", ["tar", "-xzf", targz])]
            results = install_rows(table, tools, work, corpus, name, runs, tar_path, peers,
                                   before, goal)
            if not args.installs:
                pack_rows(table, tools, work, corpus, name, runs, cores, tar_path,
                          os.path.getsize(zip_out), before)
            if key == "app":
                start_rows(table, tools, work, app, runs)
            if key.startswith("scale-"):
                whole[int(key[6:])] = (results["installer: whole run"][0], corpus_bytes(corpus),
                                       len(files_of(corpus)))
            table.show()
            for path in (tar_path, zip_out):
                os.remove(path)
            if corpus != app:
                shutil.rmtree(corpus)
        if whole:
            table.title("Scaling: the whole run's time per byte of payload (copies of one mix)")
            table.header("payload", "median", "ns / byte", "vs smallest", "target")
            smallest = None
            for copies in scales:
                seconds, payload, count = whole[copies]
                per_byte = seconds / payload * 1e9
                smallest = smallest or per_byte
                table.row(f"{payload / MB:.0f} MB, {count} files", seconds_text(seconds),
                          f"{per_byte:.2f}", f"{per_byte / smallest:.2f}", "within 0.85-1.15")
        summary_rows(table, before)
        table.note("")
        table.note(f"{runs} timed rounds after a warm-up, rotated (five runs a round for "
                   f"commands under {FAST_SECONDS} s), medians;")
        table.note(f"{machine()}; scratch in "
                   f"{work}; {time.perf_counter() - started:.0f} s in all")
        table.show()
    finally:
        if not args.workdir:
            shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
