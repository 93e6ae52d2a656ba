#!/usr/bin/env python3
"""Acceptance sweep: every GIF of a folder converted by quorvane-cli, played
by an independent player (Ruffle through the swfrender tool) and compared
with the GIF as a browser shows it over white (ImageMagick's -coalesce).

For each GIF:
  1. quorvane-cli -o SCRATCH FILE            (a refusal is listed with its reason)
  2. the movie's tags are read: every PlaceObject2 followed by ShowFrame tags
     starts one shown picture; its first movie frame is rendered (at most
     --cap pictures per file);
  3. convert FILE -coalesce -background white -alpha remove -alpha off
     gives one expected picture per GIF image;
  4. both sequences are collapsed (consecutive identical pictures count once,
     since optimising may drop frames that repeat the picture before) and
     compared picture by picture; a pixel differs when some channel differs
     by more than --tolerance.

Python 3 standard library only; needs ImageMagick (convert, identify), node
and Chromium for the player. Run from the project root:

    tests/app/player_sweep.py --cli build-accept/app/quorvane-cli \
        --gifs ../shared/testdata/gif --work /tmp/qv-sweep

Writes WORK/results.json and prints a summary; -k/--keep keeps the scratch
folders of files that differ.

Where the reference itself is not what a browser shows (seen on the shared
files; check a difference against the Chromium decodes stored beside them,
gif/**/expected/*/frames.json, before blaming the converter):
  - ImageMagick paints the GIF's background colour where no frame has drawn
    yet and where disposal 2 clears; browsers leave those pixels transparent
    (white here);
  - ImageMagick reads a GIF with an all-grey palette as linear grey, so its
    colours come out gamma-converted;
  - ImageMagick leaves pixels transparent whose index has no colour (no colour
    table at all, or an index past the table); Chromium paints them black,
    as the converter does;
  - Chromium widens the screen to fit a frame 0 larger than it; the others
    clip.
"""

import argparse
import fnmatch
import json
import os
import shutil
import struct
import subprocess
import sys
import time
import zlib

TAG_END = 0
TAG_SHOW_FRAME = 1
TAG_PLACE_OBJECT2 = 26

# The player (Ruffle 0.6.0 in Chromium, as swfrender runs it) shows a stage
# less than 14 pixels high moved down by 14 - height rows, white above:
# seen with every movie tried, ours or not. Such a movie is played from a
# copy whose frame rectangle is 14 pixels high (the rows below the stage
# stay white) and only the stage's own rows are compared.
PLAYER_MIN_HEIGHT = 14


class MovieError(Exception):
    pass


def read_movie(path):
    """Header and tags of an SWF file: (width, height, [(code, body)]).

    Layout: "FWS"/"CWS", version u8, file length u32le, then (zlib-inflated
    for CWS) a RECT (5-bit Nbits, four Nbits signed fields, padded to a
    byte), frame rate u16le (8.8), frame count u16le, then tags: u16le =
    code << 6 | length, length 0x3F means a u32le length follows.
    """
    with open(path, "rb") as f:
        data = f.read()
    if len(data) < 8 or data[:3] not in (b"FWS", b"CWS"):
        raise MovieError("not an SWF file")
    body = data[8:]
    if data[:3] == b"CWS":
        body = zlib.decompress(body)
    if not body:
        raise MovieError("empty body")
    nbits = body[0] >> 3
    total_bits = 5 + 4 * nbits
    rect_bytes = (total_bits + 7) // 8
    bits = int.from_bytes(body[:rect_bytes], "big")
    fields = []
    for k in range(4):
        shift = rect_bytes * 8 - 5 - (k + 1) * nbits
        v = (bits >> shift) & ((1 << nbits) - 1) if nbits else 0
        if nbits and v >> (nbits - 1):
            v -= 1 << nbits
        fields.append(v)
    xmin, xmax, ymin, ymax = fields
    pos = rect_bytes + 4
    tags = []
    while pos + 2 <= len(body):
        (h,) = struct.unpack_from("<H", body, pos)
        pos += 2
        code, length = h >> 6, h & 0x3F
        if length == 0x3F:
            if pos + 4 > len(body):
                raise MovieError("cut tag header")
            (length,) = struct.unpack_from("<I", body, pos)
            pos += 4
        if pos + length > len(body):
            raise MovieError("tag %d runs past the end" % code)
        tags.append((code, body[pos:pos + length]))
        pos += length
        if code == TAG_END:
            break
    width = round((xmax - xmin) / 20)
    height = round((ymax - ymin) / 20)
    return width, height, tags


def shown_frames(tags):
    """1-based movie frame numbers where a new picture is first shown."""
    frames = []
    frame = 1
    placed = False
    for code, _ in tags:
        if code == TAG_PLACE_OBJECT2:
            placed = True
        elif code == TAG_SHOW_FRAME:
            if placed:
                frames.append(frame)
                placed = False
            frame += 1
    return frames


def run(cmd, timeout, cwd=None):
    try:
        p = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=timeout, cwd=cwd)
        return p.returncode, p.stdout.decode("utf-8", "replace"), p.stderr.decode("utf-8", "replace")
    except subprocess.TimeoutExpired:
        return -1, "", "timed out after %d s" % timeout


def load_rgb(pngs, timeout=300):
    """The pictures as (width, height, RGB bytes), flattened over white."""
    if not pngs:
        return []
    rc, out, err = run(["identify", "-format", "%w %h\n"] + pngs, timeout)
    if rc != 0:
        raise RuntimeError("identify: " + err.strip()[:300])
    sizes = [tuple(int(v) for v in line.split()) for line in out.split("\n") if line.strip()]
    if len(sizes) != len(pngs):
        raise RuntimeError("identify gave %d sizes for %d pictures" % (len(sizes), len(pngs)))
    p = subprocess.run(["convert"] + pngs + ["-background", "white", "-alpha", "remove", "-alpha", "off",
                                             "-depth", "8", "rgb:-"],
                       stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=timeout)
    if p.returncode != 0:
        raise RuntimeError("convert: " + p.stderr.decode("utf-8", "replace").strip()[:300])
    raw = p.stdout
    pictures = []
    pos = 0
    for w, h in sizes:
        n = w * h * 3
        pictures.append((w, h, raw[pos:pos + n]))
        pos += n
    if pos != len(raw):
        raise RuntimeError("convert gave %d bytes, expected %d" % (len(raw), pos))
    return pictures


def collapse(pictures):
    """Consecutive identical pictures once: [(first index, picture)]."""
    out = []
    for i, p in enumerate(pictures):
        if not out or out[-1][1] != p:
            out.append((i, p))
    return out


def difference(a, b, tolerance):
    """(differing pixels, largest channel difference, first differing (x, y))."""
    (w, h, pa), (_, _, pb) = a, b
    if pa == pb:
        return 0, 0, None
    count = 0
    worst = 0
    first = None
    row = w * 3
    for y in range(h):
        ra = pa[y * row:(y + 1) * row]
        rb = pb[y * row:(y + 1) * row]
        if ra == rb:
            continue
        for x in range(w):
            k = x * 3
            d = max(abs(ra[k] - rb[k]), abs(ra[k + 1] - rb[k + 1]), abs(ra[k + 2] - rb[k + 2]))
            if d > worst:
                worst = d
            if d > tolerance:
                count += 1
                if first is None:
                    first = (x, y)
    return count, worst, first


def write_taller_copy(swf, copy, height):
    """Copies an uncompressed SWF file with the frame rectangle made height
    pixels high: the RECT is written again with 16-bit fields, the file
    length updated."""
    with open(swf, "rb") as f:
        data = f.read()
    if data[:3] != b"FWS":
        raise MovieError("only uncompressed movies are made taller")
    body = data[8:]
    nbits = body[0] >> 3
    rect_bytes = (5 + 4 * nbits + 7) // 8
    bits = int.from_bytes(body[:rect_bytes], "big")
    fields = []
    for k in range(4):
        shift = rect_bytes * 8 - 5 - (k + 1) * nbits
        v = (bits >> shift) & ((1 << nbits) - 1) if nbits else 0
        if nbits and v >> (nbits - 1):
            v -= 1 << nbits
        fields.append(v)
    fields[3] = fields[2] + height * 20
    n = 1 + max(abs(v) for v in fields).bit_length()
    value = n
    for v in fields:
        value = value << n | (v & ((1 << n) - 1))
    total = 5 + 4 * n
    size = (total + 7) // 8
    rect = (value << (size * 8 - total)).to_bytes(size, "big")
    new_body = rect + body[rect_bytes:]
    with open(copy, "wb") as f:
        f.write(data[:4] + struct.pack("<I", 8 + len(new_body)) + new_body)


def stage_rows(picture, height):
    """The top rows of a picture: the stage of a movie played taller."""
    w, h, p = picture
    return (w, height, p[:w * height * 3]) if h > height else picture


def check_file(gif, args, scratch):
    r = {"file": os.path.relpath(gif, args.gifs)}
    t0 = time.monotonic()
    os.makedirs(scratch, exist_ok=True)
    out_dir = os.path.join(scratch, "out")
    os.makedirs(out_dir, exist_ok=True)

    rc, out, err = run([args.cli, "-q", "-j", "1", "-o", out_dir, gif], args.convert_timeout)
    r["convert_s"] = round(time.monotonic() - t0, 3)
    swfs = [f for f in os.listdir(out_dir) if f.endswith(".swf")]
    if rc != 0 or not swfs:
        reason = (err.strip() or out.strip() or "exit status %d" % rc).split("\n")[-1]
        prefix = gif + ": "
        if reason.startswith(prefix):
            reason = reason[len(prefix):]
        r.update(status="refused", reason=reason)
        return r
    swf = os.path.join(out_dir, swfs[0])
    try:
        width, height, tags = read_movie(swf)
    except (MovieError, zlib.error) as e:
        r.update(status="bad-movie", reason=str(e))
        return r
    shown = shown_frames(tags)
    r["movie_size"] = [width, height]
    r["shown"] = len(shown)
    capped = len(shown) > args.cap
    shown = shown[:args.cap]
    r["rendered"] = len(shown)
    if not shown:
        r.update(status="no-frames")
        return r
    if width * height > args.max_stage:
        r.update(status="too-large", reason="stage %dx%d not played" % (width, height))
        return r

    # Expected pictures, one per GIF image.
    exp_dir = os.path.join(scratch, "exp")
    os.makedirs(exp_dir, exist_ok=True)
    rc, _, err = run(["convert", gif, "-coalesce", "-background", "white", "-alpha", "remove", "-alpha", "off",
                      "-scene", "1", os.path.join(exp_dir, "frame-%04d.png")], args.reference_timeout)
    exp_pngs = sorted(os.path.join(exp_dir, f) for f in os.listdir(exp_dir) if f.endswith(".png"))
    if rc != 0 and not exp_pngs:
        r.update(status="no-reference", reason="convert: " + err.strip().split("\n")[0][:200])
        return r
    if rc != 0:
        r["reference_warning"] = err.strip().split("\n")[0][:200]

    # The player's pictures.
    t1 = time.monotonic()
    if 0 < height < PLAYER_MIN_HEIGHT:
        played = os.path.join(scratch, "taller.swf")
        write_taller_copy(swf, played, PLAYER_MIN_HEIGHT)
        r["note"] = "stage %d px high, played %d px high" % (height, PLAYER_MIN_HEIGHT)
        swf = played
    render_dir = os.path.join(scratch, "swf")
    got_pngs, failure = render(args, swf, render_dir, shown, [])
    r["render_s"] = round(time.monotonic() - t1, 3)
    if failure:
        r.update(status="render-failed", reason=failure)
        return r

    try:
        expected = load_rgb(exp_pngs)
        got = [stage_rows(p, height) for p in load_rgb(got_pngs)]
    except (RuntimeError, subprocess.TimeoutExpired) as e:
        r.update(status="compare-failed", reason=str(e))
        return r
    compare_sequences(r, expected, got, shown, capped, height, args)
    if r["status"] == "differ" and args.recheck_canvas:
        # The WebGL renderer of the player blends a few edge pixels of some
        # large bitmaps; its canvas renderer draws them exactly.
        first = r.pop("first_diff")
        got_pngs, failure = render(args, swf, os.path.join(scratch, "swf-canvas"), shown,
                                   ["--renderer", "canvas"])
        if not failure:
            got = [stage_rows(p, height) for p in load_rgb(got_pngs)]
            compare_sequences(r, expected, got, shown, capped, height, args)
            if r["status"] == "equal":
                r["note"] = r.get("note", "") + ("; " if "note" in r else "") + "equal with the player's canvas renderer only; WebGL: " + json.dumps(first)
        if r["status"] != "equal":
            r["status"] = "differ"
            r.setdefault("first_diff", first)
    return r


def render(args, swf, out_dir, shown, extra):
    """Renders the movie frames shown; (PNG paths, failure text or None)."""
    rc, out, err = run([args.render, swf, out_dir, "--frames", ",".join(str(n) for n in shown),
                        "--keep-going"] + extra, args.render_timeout + 5 * len(shown))
    pngs = [os.path.join(out_dir, "frame-%04d.png" % n) for n in shown]
    missing = [n for n, p in zip(shown, pngs) if not os.path.exists(p)]
    if missing:
        return pngs, "frames not rendered: %s; %s" % (missing[:5], (err.strip().split("\n") or [""])[-1][:200])
    return pngs, None


def compare_sequences(r, expected, got, shown, capped, height, args):
    """Sets r["status"] (equal, differ, unchecked) and r["first_diff"]."""
    r["gif_images"] = len(expected)
    e_seq = collapse(expected)
    g_seq = collapse(got)
    r["expected_distinct"] = len(e_seq)
    r["rendered_distinct"] = len(g_seq)

    status = "equal"
    n = min(len(e_seq), len(g_seq))
    for k in range(n):
        ei, ep = e_seq[k]
        gi, gp = g_seq[k]
        if ep[:2] != gp[:2]:
            status = "differ"
            r.update(first_diff={"picture": k, "gif_image": ei + 1, "movie_frame": shown[gi],
                                 "reason": "size %dx%d, expected %dx%d" % (gp[0], gp[1], ep[0], ep[1])})
            break
        count, worst, first = difference(ep, gp, args.tolerance)
        if count:
            status = "differ"
            r.update(first_diff={"picture": k, "gif_image": ei + 1, "movie_frame": shown[gi],
                                 "pixels": count, "share": round(count / (ep[0] * ep[1]), 5),
                                 "max_channel": worst, "first_pixel": first})
            break
    if status == "equal":
        if capped:
            # Only a prefix of the animation was played.
            if len(g_seq) > len(e_seq):
                status = "differ"
                r["first_diff"] = {"picture": len(e_seq), "reason": "more distinct pictures than the GIF"}
        elif len(g_seq) != len(e_seq):
            status = "differ"
            r["first_diff"] = {"picture": n, "reason": "%d distinct pictures played, %d expected" %
                               (len(g_seq), len(e_seq))}
    r["status"] = status


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    root = os.path.dirname(os.path.dirname(here))
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--cli", default=os.path.join(root, "build-accept", "app", "quorvane-cli"))
    ap.add_argument("--gifs", default=os.path.join(os.path.dirname(root), "shared", "testdata", "gif"))
    ap.add_argument("--tools", default=os.path.join(os.path.dirname(root), "shared", "tools", "swfrender"))
    ap.add_argument("--work", default="/tmp/qv-player-sweep")
    ap.add_argument("--cap", type=int, default=40, help="pictures rendered per file")
    ap.add_argument("--tolerance", type=int, default=2)
    ap.add_argument("--only", action="append", default=[], help="glob on the relative path (repeatable)")
    ap.add_argument("--files-from", help="file with relative paths to check, one a line")
    ap.add_argument("--convert-timeout", type=int, default=120)
    ap.add_argument("--reference-timeout", type=int, default=120)
    ap.add_argument("--render-timeout", type=int, default=60)
    ap.add_argument("--max-stage", type=int, default=2048 * 2048, help="largest stage area played (pixels)")
    ap.add_argument("--no-recheck-canvas", dest="recheck_canvas", action="store_false",
                    help="do not play differing movies again with the canvas renderer")
    ap.add_argument("-k", "--keep", action="store_true", help="keep the scratch folders of differing files")
    args = ap.parse_args()
    args.gifs = os.path.abspath(args.gifs)
    args.cli = os.path.abspath(args.cli)
    args.render = os.path.join(args.tools, "render")
    for tool in (args.cli, args.render):
        if not os.access(tool, os.X_OK):
            sys.exit("not found: " + tool)
    for tool in ("convert", "identify", "node"):
        if not shutil.which(tool):
            sys.exit("not installed: " + tool)

    wanted = None
    if args.files_from:
        with open(args.files_from) as f:
            wanted = {line.strip() for line in f if line.strip()}
    gifs = []
    for folder, dirs, files in os.walk(args.gifs):
        dirs.sort()
        for f in sorted(files):
            if f.lower().endswith(".gif"):
                path = os.path.join(folder, f)
                rel = os.path.relpath(path, args.gifs)
                if (not args.only or any(fnmatch.fnmatch(rel, p) for p in args.only)) and \
                        (wanted is None or rel in wanted):
                    gifs.append(path)

    os.makedirs(args.work, exist_ok=True)
    results = []
    started = time.monotonic()
    for n, gif in enumerate(gifs):
        scratch = os.path.join(args.work, "%04d" % n)
        shutil.rmtree(scratch, ignore_errors=True)
        t = time.monotonic()
        try:
            r = check_file(gif, args, scratch)
        except Exception as e:  # a sweep goes on past one broken case
            r = {"file": os.path.relpath(gif, args.gifs), "status": "error", "reason": repr(e)}
        r["seconds"] = round(time.monotonic() - t, 3)
        r["scratch"] = scratch
        results.append(r)
        line = "[%d/%d] %-9s %s" % (n + 1, len(gifs), r["status"], r["file"])
        if "first_diff" in r:
            line += "  " + json.dumps(r["first_diff"])
        elif "reason" in r:
            line += "  (" + r["reason"][:120] + ")"
        if "note" in r:
            line += "  [" + r["note"] + "]"
        print(line, flush=True)
        if r["status"] not in ("differ", "error", "render-failed", "compare-failed") or not args.keep:
            shutil.rmtree(scratch, ignore_errors=True)
        with open(os.path.join(args.work, "results.json"), "w") as f:
            json.dump({"elapsed_s": round(time.monotonic() - started, 1), "results": results}, f, indent=1)

    elapsed = time.monotonic() - started
    by = {}
    for r in results:
        by.setdefault(r["status"], []).append(r)
    converted = [r for r in results if r["status"] not in ("refused",)]
    print()
    print("GIF files:          %d" % len(results))
    print("converted:          %d" % len(converted))
    print("compared equal:     %d" % len(by.get("equal", [])))
    print("differing:          %d" % len(by.get("differ", [])))
    for r in by.get("differ", []):
        print("  %s: %s" % (r["file"], json.dumps(r["first_diff"])))
    for status in ("too-large", "no-reference", "render-failed", "compare-failed", "bad-movie", "no-frames", "error"):
        if by.get(status):
            print("%-19s %d" % (status + ":", len(by[status])))
            for r in by[status]:
                print("  %s: %s" % (r["file"], r.get("reason", r.get("note", ""))))
    print("refused:            %d" % len(by.get("refused", [])))
    reasons = {}
    for r in by.get("refused", []):
        reasons.setdefault(r["reason"], []).append(r["file"])
    for reason, files in sorted(reasons.items(), key=lambda kv: -len(kv[1])):
        print("  %4d  %s  (e.g. %s)" % (len(files), reason, files[0]))
    conv_s = sum(r.get("convert_s", 0) for r in results)
    rend_s = sum(r.get("render_s", 0) for r in results)
    print("time:               %.1f s in all (conversion %.1f s, player %.1f s)" % (elapsed, conv_s, rend_s))
    slow = sorted(results, key=lambda r: -r.get("convert_s", 0))[:3]
    print("slowest conversions: " + ", ".join("%s %.2f s" % (r["file"], r.get("convert_s", 0)) for r in slow))
    return 0 if not by.get("differ") and not by.get("error") else 1


if __name__ == "__main__":
    sys.exit(main())
