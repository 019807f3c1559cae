"""Every format kestrune-convert writes, read back by readers that are not
ours, each from a Debian package: kbd's psfxtable, xfonts-utils' bdftopcf
and fonttosfnt, FreeType (python3-freetype), fontTools and its ttx, the
OpenType sanitizer that browsers use (opentype-sanitizer), fontconfig's
fc-query and PIL. The fonts are console-setup-linux's and console-data's,
read where those packages put them, and a few made here; the code page
references are console-data's screen font maps and Python's own code page
codecs.

Usage: /usr/bin/python3 readers.py CHECK KESTRUNE_CONVERT
CHECK is one of the functions named in CHECKS below. KESTRUNE_CONVERT_PROGRAM
and KESTRUNE_RUNNER in the environment run another build, as the end-to-end
tests do (kestrune-convert.exe under wine).
       /usr/bin/python3 readers.py missing CHECK
prints the Debian packages of the readers CHECK needs that are not there, on
one line, empty when it has them all (readers.sh asks this first).
"""

import gzip
import importlib
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile

CONSOLE_FONTS = "/usr/share/consolefonts"
SCREEN_MAPS = "/usr/share/consoletrans"
# Each reader a check uses, a Python module, a program or a file of fonts or
# maps, with the Debian package that brings it.
MODULES = {"freetype": "python3-freetype", "PIL": "python3-pil", "fontTools": "python3-fonttools"}
PROGRAMS = {"psfxtable": "kbd", "bdftopcf": "xfonts-utils", "fonttosfnt": "xfonts-utils",
            "ttx": "fonttools", "ots-sanitize": "opentype-sanitizer", "fc-query": "fontconfig",
            "fc-list": "fontconfig"}
CONSOLE_SETUP = CONSOLE_FONTS + "/Lat15-VGA16.psf.gz"
CONSOLE_DATA = SCREEN_MAPS + "/cp437.sfm.gz"
FILES = {CONSOLE_SETUP: "console-setup-linux", CONSOLE_DATA: "console-data"}
CODE_PAGES = (437, 850, 852, 857, 865, 866)
# The graphic glyphs DOS fonts draw at 01-1F and 7F, as console-data's
# cp437.sfm lists them (there among others).
GRAPHIC_PLACES = list(range(0x01, 0x20)) + [0x7F]


class Checks:
    """Counts what held and tells what did not, with the case it was."""

    def __init__(self):
        self.passed = 0
        self.failed = 0

    def expect(self, holds, what):
        if holds:
            self.passed += 1
        else:
            self.failed += 1
            print("FAILED:", what)


def convert(raw_path, output, code_page=437, options=()):
    """Runs kestrune-convert on the raw font, as a user would."""
    program = os.path.abspath(os.environ.get("KESTRUNE_CONVERT_PROGRAM") or sys.argv[2])
    runner = os.environ.get("KESTRUNE_RUNNER")
    words = ([runner] if runner else []) + [program, "--codepage", str(code_page), *options,
                                            os.path.basename(raw_path), os.path.basename(output)]
    run = subprocess.run(words, cwd=os.path.dirname(raw_path), capture_output=True)
    if run.returncode != 0 or run.stdout:
        sys.exit("kestrune-convert failed on %s: %s" % (raw_path, run.stderr.decode(errors="replace")))


def read_psf(path):
    """(glyphs as a list of row bytes, height, width, has a table) of a PSF 1 or 2 font."""
    data = open(path, "rb").read()
    if path.endswith(".gz"):
        data = gzip.decompress(data)
    if data[:2] == b"\x36\x04":
        mode, height = data[2], data[3]
        count, width, start, table = (512 if mode & 1 else 256), 8, 4, bool(mode & 6)
    else:
        _, _, start, flags, count, size, height, width = struct.unpack("<8I", data[:32])
        table = bool(flags & 1)
    size = height * ((width + 7) // 8)
    glyphs = [data[start + i * size:start + (i + 1) * size] for i in range(count)]
    return glyphs, height, width, table


def console_fonts():
    """console-setup-linux's fonts of 256 glyphs 8 pixels wide: the raw fonts' kind."""
    listing = subprocess.run(["dpkg", "-L", "console-setup-linux"], capture_output=True,
                             text=True, check=True).stdout.split()
    fonts = []
    for path in sorted(listing):
        if path.startswith(CONSOLE_FONTS + "/") and path.endswith(".psf.gz"):
            glyphs, height, width, _ = read_psf(path)
            if len(glyphs) == 256 and width == 8:
                fonts.append((os.path.basename(path)[:-7], b"".join(glyphs), height))
    return fonts


def noise_font(height, seed):
    """A raw font of every kind of row, for the heights no real font has."""
    state, rows = seed, bytearray()
    for _ in range(256 * height):
        state = (state * 1103515245 + 12345) & 0x7FFFFFFF
        rows.append(state >> 16 & 0xFF)
    return bytes(rows)


def sample_fonts():
    """Real fonts of the usual heights; one of them drawn 16 times as high, the
    greatest height cut from it; and made ones of every kind of row."""
    chosen = ("Lat15-VGA8", "Lat15-VGA14", "Lat15-VGA16", "Lat2-Terminus16")
    found = [font for font in console_fonts() if font[0] in chosen]
    vga16 = [font for font in found if font[0] == "Lat15-VGA16"][0][1]
    tall = bytes(vga16[place * 16 + row // 16] for place in range(256) for row in range(255))
    return found + [("tall255", tall, 255), ("noise1", noise_font(1, 1), 1),
                    ("noise24", noise_font(24, 2), 24)]


def screen_map(number):
    """console-data's screen font map: each place's code points, the preferred first."""
    path = os.path.join(SCREEN_MAPS, "cp%d.sfm.gz" % number)
    if not os.path.exists(path):
        return None
    places = {}
    for line in gzip.open(path, "rt"):
        words = line.split("#")[0].split()
        if words:
            places.setdefault(int(words[0], 16), []).extend(
                int(word[2:], 16) for word in words[1:] if word.startswith("U+"))
    return places


def codec_point(number, place):
    """The code point Python's codec of the code page gives the place, or None."""
    try:
        return ord(bytes([place]).decode("cp%d" % number))
    except UnicodeDecodeError:
        return None


def psfxtable(psf, work):
    """What kbd's psfxtable reads of a PSF: its glyphs, rewritten, and its table."""
    font, table = os.path.join(work, "back.psf"), os.path.join(work, "table.txt")
    run = subprocess.run(["psfxtable", "-i", psf, "-o", font, "-ot", table], capture_output=True)
    if run.returncode != 0:
        sys.exit("psfxtable refused %s: %s" % (psf, run.stderr.decode()))
    points = {}
    for line in open(table):
        words = line.split("#")[0].split()
        if words:
            points[int(words[0], 16)] = [int(word[2:], 16) for word in words[1:]]
    return read_psf(font)[0], points


# Each byte with every bit doubled: a raw row drawn at twice its size.
DOUBLED = [sum((byte >> bit & 1) * 3 << 2 * bit for bit in range(8)) for byte in range(256)]


def doubled(row, cell):
    """A row of cell bits (8 or 9) drawn at twice its size."""
    return DOUBLED[row] if cell == 8 else DOUBLED[row >> 1] << 2 | (row & 1) * 3


def raw_cell(glyph, scale, cell=8):
    """The glyph's rows of cell bits as numbers of cell x scale bits, each row scale times."""
    rows = glyph if scale == 1 else [doubled(row, cell) for row in glyph]
    return [row for row in rows for _ in range(scale)]


# The line-drawing glyphs, whose eighth column the VGA card draws again as
# the ninth, so that their lines join; it leaves every other ninth column blank.
LINE_DRAWING = range(0xC0, 0xE0)


def nine_columns(glyph, place):
    """The raw glyph's rows in a cell of nine, as the VGA card draws it."""
    return [row << 1 | (row & 1 if place in LINE_DRAWING else 0) for row in glyph]


# The ways a glyph is loaded and drawn, each as FreeType's load flags and
# render mode: its default load, which desktops use, hinted by the font's
# own instructions (or by the auto-hinter over a font that has none) and
# drawn in grey; hinted for monochrome and for the light target; and
# unhinted in grey and in monochrome.
def loads():
    """The load flags and render mode of each way, by its name."""
    import freetype
    return {
        "hinted grey": (freetype.FT_LOAD_DEFAULT, freetype.FT_RENDER_MODE_NORMAL),
        "hinted mono": (freetype.FT_LOAD_TARGET_MONO, freetype.FT_RENDER_MODE_MONO),
        "light grey": (freetype.FT_LOAD_TARGET_LIGHT, freetype.FT_RENDER_MODE_LIGHT),
        "unhinted grey": (freetype.FT_LOAD_NO_HINTING, freetype.FT_RENDER_MODE_NORMAL),
        "unhinted mono": (freetype.FT_LOAD_NO_HINTING | freetype.FT_LOAD_TARGET_MONO,
                          freetype.FT_RENDER_MODE_MONO),
    }


# A grey pixel as a binary digit: full ink 1 and paper 0.
GREY_DIGITS = bytes.maketrans(b"\x00\xff", b"01")


def bitmap_rows(bitmap):
    """Each row of a rendered bitmap as a number of its width in bits, ink set; None
    when a grey pixel is neither full ink (255) nor paper (0)."""
    import freetype
    rows, buffer = [], bytes(bitmap.buffer)
    for y in range(bitmap.rows):
        line = buffer[y * bitmap.pitch:(y + 1) * bitmap.pitch]
        if bitmap.pixel_mode == freetype.FT_PIXEL_MODE_GRAY:
            levels = line[:bitmap.width]
            if levels.translate(None, b"\x00\xff"):
                return None
            rows.append(int(levels.translate(GREY_DIGITS) or b"0", 2))
        else:
            span = (bitmap.width + 7) // 8
            rows.append(int.from_bytes(line[:span], "big") >> (span * 8 - bitmap.width))
    return rows


def freetype_cell(face, height, scale, index=None, point=None, load="unhinted mono", cell=8):
    """Glyph index (or the glyph of a code point) loaded and drawn as loads()[load] says at
    height x scale pixels, placed in its cell of cell columns as the rows raw_cell gives;
    None where ink falls outside it or a pixel is only partly ink."""
    face.set_pixel_sizes(0, height * scale)
    flags, mode = loads()[load]
    if index is not None:
        face.load_glyph(index, flags)
    else:
        face.load_char(point, flags)
    slot, width = face.glyph, cell * scale
    slot.render(mode)
    bitmap = slot.bitmap
    rows = bitmap_rows(bitmap)
    if rows is None:
        return None
    top = (face.size.ascender >> 6) - slot.bitmap_top
    grid = [0] * (height * scale)
    for y, bits in enumerate(rows):
        shift = width - slot.bitmap_left - bitmap.width
        if bits == 0:
            continue
        if not 0 <= top + y < len(grid) or shift < 0 or slot.bitmap_left < 0:
            return None
        grid[top + y] |= bits << shift
    return grid


def owned_points(table):
    """Each code point of psfxtable's table with the place of the last glyph that carries
    it, as the formats that map a point to one glyph map it."""
    owners = {}
    for place in sorted(table):
        for point in table[place]:
            owners[point] = place
    return owners


PAGES_READ = {}


def our_points(code_page, work):
    """The code page as kestrune-convert writes it, read by psfxtable: one point a place
    or None, and the table as psfxtable gives it."""
    if code_page not in PAGES_READ:
        PAGES_READ[code_page] = read_page(code_page, work)
    return PAGES_READ[code_page]


def read_page(code_page, work):
    raw = os.path.join(work, "PAGE.FNT")
    open(raw, "wb").write(noise_font(1, 3))
    convert(raw, os.path.join(work, "page.psf"), code_page)
    _, table = psfxtable(os.path.join(work, "page.psf"), work)
    return [table[place][0] if table.get(place) else None for place in range(256)], table


# --- The checks ---------------------------------------------------------------

def code_pages(checks, work):
    """psfxtable reads back one code point a glyph: the codec's for ASCII and the upper
    half, cp437.sfm's for the graphic glyphs, and one console-data's map lists for
    the place (where it has a map), save the places said below."""
    graphics = screen_map(437)
    # console-data's cp850.sfm keeps code page 437's characters at five
    # places where 850 has others of its own; its cp866.sfm gives 7F only
    # the control character DEL.
    map_differs = {(850, 0xEE): 0x3B5, (850, 0xF0): 0x2261, (850, 0xF2): 0x2265,
                   (850, 0xF4): 0x2320, (850, 0xF5): 0x2321, (866, 0x7F): 0x7F}
    for number in CODE_PAGES:
        points, table = our_points(number, work)
        for place in range(0x20, 0x100):
            if place != 0x7F:
                checks.expect(points[place] == codec_point(number, place),
                              "%d: %02X is U+%04X" % (number, place, points[place] or 0))
        for place in GRAPHIC_PLACES:
            checks.expect(points[place] in graphics[place], "%d: %02X graphic" % (number, place))
        checks.expect(points[0] == 0, "%d: 00 is U+0000" % number)
        shipped = screen_map(number)
        for place in range(256) if shipped else ():
            if (number, place) in map_differs:
                checks.expect(shipped[place] == [map_differs[number, place]],
                              "%d: %02X as console-data's map has it" % (number, place))
            else:
                checks.expect(points[place] in shipped[place],
                              "%d: %02X in console-data's map" % (number, place))


# kbd's tables that give a DOS glyph more than one code point: console-data's
# screen font maps of 437 and 850 and its font of 437's glyphs, whose table
# gives the kernel's equivalences.
DOS_FONT_437 = CONSOLE_FONTS + "/default8x16.psf.gz"
# What those tables give a place that our glyph does not carry: a look-alike
# of another character (the sixteenth notes beside the eighth notes, the
# turned not sign beside the right angle, Ø and ø beside Φ and φ, the empty
# set and the diameter sign beside φ, the end of proof beside the black
# square, the euro beside the currency sign) or an ASCII letter standing in
# for an accented one, which a font of that letter's glyph lacks.
LOOK_ALIKES = {(437, 0x0E, 0x266C), (437, 0x1C, 0x2319), (437, 0xE8, 0xD8), (437, 0xED, 0xF8),
               (437, 0xED, 0x2205), (437, 0xED, 0x2300), (437, 0xFE, 0x220E), (850, 0xCF, 0x20AC)}
KELVIN = 0x212A


KBD_NAMES = {}


def kbd_names(number, work):
    """Each place's code points as kbd's tables of the code page give them, where they
    give more than one."""
    if number not in KBD_NAMES:
        KBD_NAMES[number] = read_kbd_names(number, work)
    return KBD_NAMES[number]


def read_kbd_names(number, work):
    places = {}
    tables = [screen_map(number) or {}]
    if number == 437:
        plain = os.path.join(work, "dos437.psf")
        open(plain, "wb").write(gzip.open(DOS_FONT_437).read())
        tables.append(psfxtable(plain, work)[1])
    for table in tables:
        for place, listed in table.items():
            if len(listed) > 1 and (place < 0x20 or place >= 0x7F or KELVIN in listed):
                places.setdefault(place, set()).update(listed)
    return places


def glyph_names(checks, work):
    """Each glyph's code points after its own are ones kbd's tables give one glyph beside
    its own, and
    every other one that kbd's tables of 437 and 850 give it is there, save those of
    LOOK_ALIKES; a point that another glyph carries as its own stays there alone."""
    for number in CODE_PAGES:
        points, table = our_points(number, work)
        others = [(place, point) for place in range(256) for point in table.get(place, [])[1:]]
        owners = [point for point in points if point is not None]
        checks.expect(all(point not in owners for _, point in others),
                      "%d: another glyph's point as a second" % number)
        together = [listed for code in CODE_PAGES for listed in kbd_names(code, work).values()]
        for place, point in others:
            held = any(points[place] in listed and point in listed for listed in together)
            checks.expect(held, "%d: %02X's U+%04X by kbd's tables" % (number, place, point))
        if number in (437, 850):
            for place, listed in sorted(kbd_names(number, work).items()):
                if points[place] not in listed:
                    continue
                missing = [point for point in listed if point not in table[place] and
                           (number, place, point) not in LOOK_ALIKES and
                           (place >= 0x20 and place < 0x7F) == (point == KELVIN)]
                checks.expect(not missing, "%d: %02X lacks %s" % (number, place, missing))
    # The points the console lacked for 437's glyphs, in the PSF's table, and in the BDF
    # and TrueType that FreeType reads, each drawing its glyph.
    import freetype
    _, table = our_points(437, work)
    raw = os.path.join(work, "NAMES.FNT")
    raw_font = noise_font(8, 6)
    open(raw, "wb").write(raw_font)
    faces = []
    for kind in ("bdf", "ttf"):
        convert(raw, os.path.join(work, "names." + kind))
        faces.append((kind, freetype.Face(os.path.join(work, "names." + kind))))
    for place, point in ((0xE1, 0x3B2), (0xE6, 0x3BC), (0xEE, 0x2208), (0xFE, 0xFFFD)):
        checks.expect(point in table[place], "437: %02X carries U+%04X" % (place, point))
        glyph = raw_cell(raw_font[place * 8:place * 8 + 8], 1)
        for kind, face in faces:
            checks.expect(face.get_char_index(point) != 0 and freetype_cell(face, 8, 1, point=point) == glyph,
                          "437 %s: U+%04X draws %02X" % (kind, point, place))


def shipped_fonts(checks, work):
    """console-data's fonts for 850, 857, 865 and 866: their glyphs taken raw and
    written as PSF are the same glyphs; 857's, the one with a table, has ours save
    at 01-1F and 7F, which it gives the control characters where DOS fonts draw
    graphic glyphs. The others have no table to compare."""
    for number in (850, 857, 865, 866):
        for height in (8, 14, 16):
            path = os.path.join(CONSOLE_FONTS, "cp%d-8x%d.psf.gz" % (number, height))
            if not os.path.exists(path):
                continue
            glyphs, _, _, has_table = read_psf(path)
            raw = os.path.join(work, "SHIPPED.FNT")
            open(raw, "wb").write(b"".join(glyphs[:256]))
            convert(raw, os.path.join(work, "shipped.psf"), number)
            back, ours = psfxtable(os.path.join(work, "shipped.psf"), work)
            checks.expect(back == glyphs[:256], "cp%d-8x%d: the same glyphs" % (number, height))
            if not has_table:
                continue
            plain = os.path.join(work, "plain.psf")
            open(plain, "wb").write(gzip.open(path).read())
            _, theirs = psfxtable(plain, work)
            for place in range(256):
                if place in GRAPHIC_PLACES:
                    holds = theirs.get(place) == [place] and ours.get(place) != [place]
                else:
                    # Ours gives some glyphs more points (the glyph-names check).
                    holds = ours.get(place, [])[:len(theirs.get(place, []))] == theirs.get(place, [])
                checks.expect(holds, "cp%d-8x%d: %02X's table" % (number, height, place))


def bdf(checks, work):
    """bdftopcf compiles the BDF without a word; fonttosfnt makes an OTB of it;
    FreeType loads the BDF, the PCF and the OTB, each glyph the raw one; the
    baseline holds where a capital strays."""
    import freetype
    baseline_kept(checks, work)
    for name, raw_font, height in sample_fonts():
        raw = os.path.join(work, "RAW.FNT")
        open(raw, "wb").write(raw_font)
        for code_page in (437, 866):
            _, table = our_points(code_page, work)
            bdf_path = os.path.join(work, name + ".bdf")
            convert(raw, bdf_path, code_page)
            compiled = subprocess.run(["bdftopcf", "-o", bdf_path[:-4] + ".pcf", bdf_path],
                                      capture_output=True)
            checks.expect(compiled.returncode == 0 and not compiled.stderr + compiled.stdout,
                          "%s: bdftopcf %s" % (name, compiled.stderr))
            otb = subprocess.run(["fonttosfnt", "-b", "-o", bdf_path[:-4] + ".otb", bdf_path],
                                 capture_output=True)
            checks.expect(otb.returncode == 0 and not otb.stderr, "%s: fonttosfnt %s" % (name, otb.stderr))
            glyphs = [raw_font[i * height:(i + 1) * height] for i in range(256)]
            # An OTB keeps each glyph's bearings in signed bytes, so fonttosfnt's
            # cannot place the ink of a glyph taller than 127 rows.
            for kind in ("bdf", "pcf", "otb") if height <= 127 else ("bdf", "pcf"):
                face = freetype.Face(bdf_path[:-4] + "." + kind)
                wrong = [point for point, place in owned_points(table).items()
                         if freetype_cell(face, height, 1, point=point) != raw_cell(glyphs[place], 1)]
                checks.expect(not wrong, "%s %d %s: glyphs %s" % (name, code_page, kind, wrong[:8]))


def baseline_kept(checks, work):
    """Lat15-VGA8's capitals and digits end on row 6 with a descender below: a descent
    of 1; with one stray pixel under K three in four still end there, and the
    descent stays."""
    vga8 = [font for font in console_fonts() if font[0] == "Lat15-VGA8"][0][1]
    stray = bytearray(vga8)
    stray[ord("K") * 8 + 7] |= 0x10
    for kind, raw_font in (("as shipped", vga8), ("a pixel under K", bytes(stray))):
        raw = os.path.join(work, "VGA8.FNT")
        open(raw, "wb").write(raw_font)
        convert(raw, os.path.join(work, "vga8.bdf"))
        text = open(os.path.join(work, "vga8.bdf")).read()
        checks.expect("\nFONT_ASCENT 7\nFONT_DESCENT 1\n" in text,
                      "Lat15-VGA8, %s: descent %s" % (kind, re.findall(r"FONT_DESCENT \d+", text)))


def truetype(checks, work):
    """FreeType draws every glyph at h and 2h pixels as the raw one (doubled at 2h),
    every pixel full ink or paper, whichever way it is loaded: hinted by default (as
    desktops load it), for monochrome or light, or unhinted, in grey or monochrome;
    and every code point to its glyph; fontTools opens the font and ttx writes it
    without a word; ots-sanitize passes it, and what it passes on draws the same;
    OS/2 tells the code page and the Unicode ranges."""
    import freetype
    from fontTools.ttLib import TTFont
    for name, raw_font, height in sample_fonts():
        raw = os.path.join(work, "RAW.FNT")
        open(raw, "wb").write(raw_font)
        _, table = our_points(850, work)
        ttf = os.path.join(work, name + ".ttf")
        convert(raw, ttf, 850)
        glyphs = [raw_font[i * height:(i + 1) * height] for i in range(256)]
        face = freetype.Face(ttf)
        checks.expect(face.family_name == name.encode() and face.is_fixed_width,
                      "%s: family and pitch" % name)
        for load in loads():
            for scale in (1, 2):
                wrong = [place for place in range(256) if freetype_cell(face, height, scale, index=place + 1, load=load)
                         != raw_cell(glyphs[place], scale)]
                checks.expect(not wrong, "%s %s at %dx: glyphs %s" % (name, load, scale, wrong[:8]))
        mapped = [point for point, place in owned_points(table).items()
                  if face.get_char_index(point) != place + 1]
        checks.expect(not mapped, "%s: cmap %s" % (name, mapped[:8]))
        font = TTFont(ttf)
        font.ensureDecompiled()
        checks.expect(font["post"].isFixedPitch == 1 and font["maxp"].numGlyphs == 257,
                      "%s: fontTools" % name)
        # Unicode's subtable, and Windows' Unicode BMP one (not its symbol one): Windows
        # maps text through it. Regular weight, as fontconfig lists the font.
        subtables = sorted((table.platformID, table.platEncID) for table in font["cmap"].tables)
        checks.expect(subtables == [(0, 3), (3, 1)], "%s: cmap subtables %s" % (name, subtables))
        listed = subprocess.run(["fc-query", "-f", "%{weight} %{style}", ttf], capture_output=True, text=True)
        checks.expect(font["OS/2"].usWeightClass == 400 and listed.stdout == "80 Regular",
                      "%s: weight %d, %r" % (name, font["OS/2"].usWeightClass, listed.stdout))
        ttx = subprocess.run(["ttx", "-q", "-o", os.path.join(work, name + ".ttx"), ttf],
                             capture_output=True)
        checks.expect(ttx.returncode == 0 and not ttx.stderr, "%s: ttx %s" % (name, ttx.stderr))
        sane = os.path.join(work, "sane.ttf")
        ots = subprocess.run(["ots-sanitize", ttf, sane], capture_output=True)
        checks.expect(ots.returncode == 0 and not ots.stderr, "%s: ots %s %s" % (name, ots.stdout, ots.stderr))
        # What a browser loads: the font as the sanitizer passes it on.
        face = freetype.Face(sane)
        for scale in (1, 2):
            wrong = [place for place in range(256) if freetype_cell(face, height, scale, index=place + 1, load="hinted grey")
                     != raw_cell(glyphs[place], scale)]
            checks.expect(not wrong, "%s sanitized, hinted grey at %dx: glyphs %s" % (name, scale, wrong[:8]))
    truetype_ranges(checks, work)


# OS/2's code page range bits, as OpenType's OS/2 table numbers them (0 to 31 in
# ulCodePageRange1, 32 to 63 in ulCodePageRange2): each DOS code page's own, and
# that of the Windows code page of the same languages, 1252 Latin 1 (0), 1250
# Latin 2 (1), 1251 Cyrillic (2) or 1254 Turkish (4).
CODE_PAGE_BITS = {437: {63, 0}, 850: {62, 0}, 852: {58, 1}, 857: {56, 4}, 865: {50, 0}, 866: {49, 2}}


def truetype_ranges(checks, work):
    """fontTools reads OS/2's code page ranges as the code page's, and its Unicode
    ranges as the Unicode blocks, by OS/2's bits, that the font's cmap reaches, as
    fontTools works them out."""
    from fontTools.ttLib import TTFont
    raw = os.path.join(work, "RANGES.FNT")
    open(raw, "wb").write(noise_font(8, 5))
    for number in CODE_PAGES:
        ttf = os.path.join(work, "ranges.ttf")
        convert(raw, ttf, number)
        os2 = TTFont(ttf)["OS/2"]
        pages = os2.ulCodePageRange1 | os2.ulCodePageRange2 << 32
        checks.expect({bit for bit in range(64) if pages >> bit & 1} == CODE_PAGE_BITS[number],
                      "%d: code page ranges %016X" % (number, pages))
        font = TTFont(ttf)
        written = font["OS/2"].getUnicodeRanges()
        checks.expect(written == font["OS/2"].recalcUnicodeRanges(font),
                      "%d: Unicode ranges %s" % (number, sorted(written)))


def atlas_cells(png, height, cell=8):
    """The atlas's cells, of cell columns, as the rows raw_cell gives, ink where a pixel
    is opaque: None when the image is not the grid, or a pixel is neither opaque nor
    transparent."""
    from PIL import Image
    image = Image.open(png).convert("RGBA")
    alpha = image.getchannel("A")
    levels = alpha.histogram()
    if image.size != (16 * cell, 16 * height) or sum(levels[1:255]) != 0:
        return None
    # Each image row as binary digits, one a pixel, ink 1.
    pixels = alpha.tobytes().translate(GREY_DIGITS)
    rows = [pixels[y * 16 * cell:(y + 1) * 16 * cell] for y in range(16 * height)]
    return [[int(rows[place // 16 * height + row][place % 16 * cell:(place % 16 + 1) * cell], 2)
             for row in range(height)] for place in range(256)]


def png(checks, work):
    """PIL decodes the atlas, ink opaque and paper transparent, every cell its glyph;
    every BMFont char line points at its code point's glyph."""
    for name, raw_font, height in sample_fonts():
        raw = os.path.join(work, "RAW.FNT")
        open(raw, "wb").write(raw_font)
        _, table = our_points(852, work)
        convert(raw, os.path.join(work, name + ".png"), 852)
        glyphs = [raw_font[i * height:(i + 1) * height] for i in range(256)]
        cells = atlas_cells(os.path.join(work, name + ".png"), height)
        checks.expect(cells == [raw_cell(glyph, 1) for glyph in glyphs], "%s: atlas cells" % name)
        text = open(os.path.join(work, name + ".bmfont.fnt")).read()
        chars = re.findall(r"^char id=(\d+) x=(\d+) y=(\d+) width=8 height=(\d+) ", text, re.M)
        owners = owned_points(table)
        checks.expect(len(chars) == len(owners) and 'file="%s.png"' % name in text,
                      "%s: BMFont lines" % name)
        for point, x, y, char_height in chars:
            place = int(y) // height * 16 + int(x) // 8
            checks.expect(owners.get(int(point)) == place and int(char_height) == height,
                          "%s: BMFont char %s" % (name, point))


def fontconfig_sees(checks, font, family, work):
    """fc-query reads the font as a bitmap font of its family; fc-list, under the
    machine's own rules, lists it from its folder once a rule lets that family's bitmap
    fonts in (Debian's fontconfig rejects them all)."""
    query = subprocess.run(["fc-query", "--format=%{family}:%{scalable}:%{spacing}\\n", font],
                           capture_output=True, text=True)
    checks.expect(query.returncode == 0 and query.stdout == "%s:False:100\n" % family,
                  "%s: fc-query %r %s" % (family, query.stdout, query.stderr))
    folder = os.path.join(work, "fonts")
    os.makedirs(folder, exist_ok=True)
    shutil.copy(font, folder)
    config = os.path.join(work, "fonts.conf")
    open(config, "w").write(
        '<fontconfig><include ignore_missing="yes">/etc/fonts/fonts.conf</include>'
        "<dir>%s</dir><cachedir>%s</cachedir><selectfont><acceptfont><pattern>"
        '<patelt name="family"><string>%s</string></patelt></pattern></acceptfont>'
        "</selectfont></fontconfig>" % (folder, os.path.join(work, "fc-cache"), family))
    listed = subprocess.run(["fc-list", "--format=%{family}:%{file}\\n", ":scalable=False"],
                            capture_output=True, text=True, env=dict(os.environ, FONTCONFIG_FILE=config))
    mine = os.path.join(folder, os.path.basename(font))
    checks.expect(listed.returncode == 0 and "%s:%s\n" % (family, mine) in listed.stdout,
                  "%s: fc-list %s" % (family, listed.stderr))
    shutil.rmtree(folder)


def otb(checks, work):
    """FreeType, loading each glyph as desktops do, draws the strike's every glyph as the
    raw one, 8 pixels across, the line h high; every code point maps to its glyph; the
    advance in hmtx is exactly 8 pixels at the strike's size, as HarfBuzz and Pango
    scale it; fontTools reads every table and ttx writes it without a word; fontconfig
    sees it. (ots-sanitize passes no font without outlines, as browsers load none; the
    TrueType check holds the tables the two share to it.)"""
    import freetype
    from fontTools.ttLib import TTFont
    for name, raw_font, height in sample_fonts():
        raw = os.path.join(work, "RAW.FNT")
        open(raw, "wb").write(raw_font)
        _, table = our_points(850, work)
        path = os.path.join(work, name + ".otb")
        convert(raw, path, 850)
        glyphs = [raw_font[i * height:(i + 1) * height] for i in range(256)]
        face = freetype.Face(path)
        sizes = [(size.width, size.height) for size in face.available_sizes]
        checks.expect(face.family_name == name.encode() and face.is_fixed_width and not face.is_scalable
                      and sizes == [(8, height)], "%s: family, pitch, strike %s" % (name, sizes))
        wrong = [place for place in range(256) if freetype_cell(face, height, 1, index=place + 1, load="hinted grey")
                 != raw_cell(glyphs[place], 1)]
        checks.expect(not wrong, "%s: glyphs %s" % (name, wrong[:8]))
        advances = {face.glyph.advance.x for index in range(257) if face.load_glyph(index) is None}
        checks.expect(advances == {8 * 64} and face.size.height == height * 64 and
                      face.size.ascender - face.size.descender == height * 64,
                      "%s: advances %s, line %d" % (name, advances, face.size.height))
        mapped = [point for point, place in owned_points(table).items()
                  if face.get_char_index(point) != place + 1]
        checks.expect(not mapped, "%s: cmap %s" % (name, mapped[:8]))
        font = TTFont(path)
        font.ensureDecompiled()
        per_em = font["head"].unitsPerEm
        strike = font["EBLC"].strikes[0].bitmapSizeTable
        checks.expect({advance * height for advance, _ in font["hmtx"].metrics.values()} == {8 * per_em}
                      and strike.ppemX == strike.ppemY == height and font["maxp"].numGlyphs == 257,
                      "%s: fontTools" % name)
        ttx = subprocess.run(["ttx", "-q", "-o", os.path.join(work, name + ".ttx"), path], capture_output=True)
        checks.expect(ttx.returncode == 0 and not ttx.stderr, "%s: ttx %s" % (name, ttx.stderr))
        fontconfig_sees(checks, path, name, work)


# The longest font file kbd reads.
KBD_FILE_MOST = 65536


def nine_cells(checks, work):
    """With --cell 9, each format holds the ninth column the VGA card draws: the PSF is
    9 wide in 2 bytes a row, and psfxtable gives every glyph back where kbd reads it; FreeType reads
    the BDF, the PCF bdftopcf compiles of it, the TrueType font (as desktops load it,
    and unhinted, at h and 2h) and the OTB, every glyph 9 columns with an advance of 9;
    ots-sanitize passes the TrueType font; PIL decodes the atlas of 9-pixel cells, which
    the BMFont lines place 9 apart, each advancing 9."""
    import freetype
    for name, raw_font, height in sample_fonts():
        raw = os.path.join(work, "RAW.FNT")
        open(raw, "wb").write(raw_font)
        owners = owned_points(our_points(437, work)[1])
        cells = [nine_columns(raw_font[i * height:(i + 1) * height], i) for i in range(256)]
        stem = os.path.join(work, name)
        for extension in (".psf", ".bdf", ".ttf", ".otb", ".png"):
            convert(raw, stem + extension, options=("--cell", "9"))
        rows = [b"".join((row << 7).to_bytes(2, "big") for row in cell) for cell in cells]
        written, _, width, _ = read_psf(stem + ".psf")
        checks.expect(width == 9 and written == rows, "%s: PSF" % name)
        if os.path.getsize(stem + ".psf") <= KBD_FILE_MOST:
            checks.expect(psfxtable(stem + ".psf", work)[0] == rows, "%s: psfxtable" % name)
        compiled = subprocess.run(["bdftopcf", "-o", stem + ".pcf", stem + ".bdf"], capture_output=True)
        checks.expect(compiled.returncode == 0 and not compiled.stderr, "%s: bdftopcf %s" % (name, compiled.stderr))
        for kind in (".bdf", ".pcf"):
            face = freetype.Face(stem + kind)
            wrong = [point for point, place in owners.items()
                     if freetype_cell(face, height, 1, point=point, cell=9) != raw_cell(cells[place], 1, 9)
                     or face.glyph.advance.x != 9 * 64]
            checks.expect(not wrong, "%s%s: glyphs %s" % (name, kind, wrong[:8]))
        face = freetype.Face(stem + ".ttf")
        for load in ("hinted grey", "unhinted mono"):
            for scale in (1, 2):
                wrong = [place for place in range(256)
                         if freetype_cell(face, height, scale, index=place + 1, load=load, cell=9)
                         != raw_cell(cells[place], scale, 9) or face.glyph.advance.x != 9 * 64 * scale]
                checks.expect(not wrong, "%s.ttf %s at %dx: glyphs %s" % (name, load, scale, wrong[:8]))
        ots = subprocess.run(["ots-sanitize", stem + ".ttf", os.path.join(work, "sane.ttf")], capture_output=True)
        checks.expect(ots.returncode == 0 and not ots.stderr, "%s: ots %s %s" % (name, ots.stdout, ots.stderr))
        face = freetype.Face(stem + ".otb")
        wrong = [place for place in range(256)
                 if freetype_cell(face, height, 1, index=place + 1, load="hinted grey", cell=9)
                 != raw_cell(cells[place], 1, 9) or face.glyph.advance.x != 9 * 64]
        checks.expect(not wrong, "%s.otb: glyphs %s" % (name, wrong[:8]))
        checks.expect(atlas_cells(stem + ".png", height, 9) == cells, "%s: atlas cells" % name)
        text = open(stem + ".bmfont.fnt").read()
        chars = re.findall(r"^char id=(\d+) x=(\d+) y=(\d+) width=9 height=\d+ xoffset=0 yoffset=0 xadvance=9 ",
                           text, re.M)
        placed = {int(point): int(y) // height * 16 + int(x) // 9 for point, x, y in chars if int(x) % 9 == 0}
        checks.expect(placed == owners and " scaleW=144 " in text, "%s: BMFont" % name)
        for made in os.listdir(work):
            if made.startswith(name + "."):
                os.remove(os.path.join(work, made))


# Names as bytes that no format's grammar holds as they are: a line end, a
# quote, other control characters, bytes that are not UTF-8 (a surrogate
# and a point past U+10FFFF), and characters beyond ASCII.
AWKWARD_NAMES = (b"Two\nLines", b'Say "Hi"', b"\tBell\a\r", b"\xed\xa0\x80", b"\xf7\xbf\xbf\xbf",
                 "Ünï 字体".encode())
# A BMFont line: its tag, then keys, each value in quotes or up to a blank.
BMFONT_LINE = re.compile(rb'(\w+)((?: +\w+=(?:"[^"\n]*"|[^ "\n]+))*) *')
BMFONT_PAIR = re.compile(rb' +(\w+)=("[^"\n]*"|[^ "\n]+)')


def quotable(name):
    """The name as a text format's quoted string must hold it: each control character
    as '_', each quote as an apostrophe."""
    return bytes(b"_"[0] if byte < 0x20 or byte == 0x7F else byte for byte in name).replace(b'"', b"'")


def bmfont_tags(text):
    """Each line of a BMFont text file as its tag and its keys' values, unquoted;
    None when a line does not keep to the grammar."""
    tags = []
    for line in text.split(b"\n")[:-1]:
        whole = BMFONT_LINE.fullmatch(line)
        if not whole:
            return None
        tags.append((whole.group(1), {key: value.strip(b'"') for key, value in
                                      BMFONT_PAIR.findall(whole.group(2))}))
    return tags


def names(checks, work):
    """Whatever the output's name, each reader reads one family name back: bdftopcf and
    fonttosfnt take the BDF without a word and FreeType reads FAMILY_NAME from the BDF
    and the PCF; fontTools decodes every record of the TrueType name table, the family
    as the name decoded with U+FFFD for what is not UTF-8, and ots-sanitize passes it;
    the BMFont file keeps every tag on its line, its face and the atlas's file one
    value each. The files are named as typed."""
    import freetype
    from fontTools.ttLib import TTFont
    raw = os.path.join(os.fsencode(work), b"RAW.FNT")
    open(raw, "wb").write(noise_font(8, 4))
    for name in AWKWARD_NAMES:
        shown = repr(name)
        for extension in (b".bdf", b".ttf", b".png"):
            convert(raw, os.path.join(os.fsencode(work), name + extension))
        stem = os.path.join(os.fsencode(work), name)
        checks.expect(sorted(os.listdir(os.fsencode(work))) ==
                      sorted([b"RAW.FNT", name + b".bdf", name + b".ttf", name + b".png", name + b".bmfont.fnt"]),
                      "%s: the files as named" % shown)
        family = quotable(name)
        compiled = subprocess.run(["bdftopcf", "-o", stem + b".pcf", stem + b".bdf"], capture_output=True)
        checks.expect(compiled.returncode == 0 and not compiled.stderr + compiled.stdout,
                      "%s: bdftopcf %s" % (shown, compiled.stderr))
        otb = subprocess.run(["fonttosfnt", "-b", "-o", stem + b".otb", stem + b".bdf"], capture_output=True)
        checks.expect(otb.returncode == 0 and not otb.stderr, "%s: fonttosfnt %s" % (shown, otb.stderr))
        for kind in (b".bdf", b".pcf") if compiled.returncode == 0 else (b".bdf",):
            face = freetype.Face(open(stem + kind, "rb"))
            checks.expect(face.family_name == family, "%s%s: FreeType reads %r" % (shown, kind, face.family_name))
        font = TTFont(stem + b".ttf")
        try:
            read = [record.toUnicode() for record in font["name"].names]
            family_read = font["name"].getName(1, 3, 1, 0x409).toUnicode()
        except UnicodeDecodeError as error:
            read, family_read = None, str(error)
        checks.expect(read is not None and family_read == name.decode("utf-8", "replace"),
                      "%s: fontTools reads %r" % (shown, family_read))
        ots = subprocess.run(["ots-sanitize", stem + b".ttf", os.path.join(work, "sane.ttf")], capture_output=True)
        checks.expect(ots.returncode == 0 and not ots.stderr, "%s: ots %s %s" % (shown, ots.stdout, ots.stderr))
        tags = bmfont_tags(open(stem + b".bmfont.fnt", "rb").read())
        kinds = [tag for tag, _ in tags or []]
        checks.expect(kinds[:4] == [b"info", b"common", b"page", b"chars"] and kinds[-1] == b"kernings" and
                      set(kinds[4:-1]) == {b"char"}, "%s: BMFont tags %s" % (shown, kinds[:5]))
        checks.expect(tags and tags[0][1].get(b"face") == family and tags[2][1].get(b"file") == family + b".png",
                      "%s: BMFont face and file %s" % (shown, tags and tags[:3]))
        for made in os.listdir(os.fsencode(work)):
            if made != b"RAW.FNT":
                os.remove(os.path.join(os.fsencode(work), made))


def round_trip(checks, work):
    """console-setup-linux's fonts, raw, through every format and back unchanged."""
    import freetype
    fonts = console_fonts()
    owners = owned_points(our_points(437, work)[1])
    checks.expect(len(fonts) == 141, "141 console fonts of 256 glyphs 8 wide, found %d" % len(fonts))
    for name, raw_font, height in fonts:
        raw = os.path.join(work, "RAW.FNT")
        open(raw, "wb").write(raw_font)
        glyphs = [raw_font[i * height:(i + 1) * height] for i in range(256)]
        convert(raw, os.path.join(work, "font.psf"))
        back, _ = psfxtable(os.path.join(work, "font.psf"), work)
        checks.expect(back == glyphs, "%s: PSF" % name)
        convert(raw, os.path.join(work, "font.bdf"))
        face = freetype.Face(os.path.join(work, "font.bdf"))
        wrong = [place for point, place in owners.items()
                 if freetype_cell(face, height, 1, point=point) != raw_cell(glyphs[place], 1)]
        checks.expect(not wrong, "%s: BDF %s" % (name, wrong[:8]))
        convert(raw, os.path.join(work, "font.ttf"))
        face = freetype.Face(os.path.join(work, "font.ttf"))
        for load in ("unhinted mono", "hinted grey"):
            wrong = [place for place in range(256)
                     if freetype_cell(face, height, 1, index=place + 1, load=load) != raw_cell(glyphs[place], 1)]
            checks.expect(not wrong, "%s: TrueType %s %s" % (name, load, wrong[:8]))
        convert(raw, os.path.join(work, "font.png"))
        checks.expect(atlas_cells(os.path.join(work, "font.png"), height) ==
                      [raw_cell(glyph, 1) for glyph in glyphs], "%s: PNG" % name)


CHECKS = {"code-pages": code_pages, "glyph-names": glyph_names, "shipped-fonts": shipped_fonts,
          "bdf": bdf, "truetype": truetype, "otb": otb, "png": png, "nine-cells": nine_cells,
          "names": names, "round-trip": round_trip}
NEEDS = {"code-pages": ("psfxtable", CONSOLE_DATA),
         "glyph-names": ("psfxtable", "freetype", CONSOLE_DATA),
         "shipped-fonts": ("psfxtable", CONSOLE_DATA),
         "bdf": ("psfxtable", "bdftopcf", "fonttosfnt", "freetype", CONSOLE_SETUP),
         "truetype": ("psfxtable", "freetype", "fontTools", "ttx", "ots-sanitize", "fc-query",
                      CONSOLE_SETUP),
         "otb": ("psfxtable", "freetype", "fontTools", "ttx", "fc-query", "fc-list", CONSOLE_SETUP),
         "png": ("psfxtable", "PIL", CONSOLE_SETUP),
         "nine-cells": ("psfxtable", "bdftopcf", "freetype", "ots-sanitize", "PIL", CONSOLE_SETUP),
         "names": ("bdftopcf", "fonttosfnt", "freetype", "fontTools", "ots-sanitize"),
         "round-trip": ("psfxtable", "freetype", "PIL", CONSOLE_SETUP)}


def importable(module):
    try:
        importlib.import_module(module)
        return True
    except ImportError:
        return False


def missing_packages(check):
    """The Debian packages of the readers the check needs and cannot find, each once."""
    packages = []
    for need in NEEDS[check]:
        if need in MODULES:
            there, package = importable(need), MODULES[need]
        elif need in PROGRAMS:
            there, package = shutil.which(need) is not None, PROGRAMS[need]
        else:
            there, package = os.path.exists(need), FILES[need]
        if not there and package not in packages:
            packages.append(package)
    return packages


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "missing" and sys.argv[2] in CHECKS:
        print(" ".join(missing_packages(sys.argv[2])))
        return
    if len(sys.argv) != 3 or sys.argv[1] not in CHECKS:
        sys.exit(__doc__)
    checks = Checks()
    with tempfile.TemporaryDirectory(prefix="kestrune-readers-") as work:
        CHECKS[sys.argv[1]](checks, work)
    print("%s: %d passed, %d failed" % (sys.argv[1], checks.passed, checks.failed))
    sys.exit(1 if checks.failed or not checks.passed else 0)


if __name__ == "__main__":
    main()
