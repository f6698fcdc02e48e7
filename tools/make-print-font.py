#!/usr/bin/python3
"""The font the print path lays reports out in, made at build time from the system CJK font.

A PDF's text layer names each glyph by a character found through the font's character map.
Two things in Noto Sans CJK defeat that:
- an ideograph and the Kangxi radical (or CJK radical, stroke, ...) that looks like it share one
  glyph, and the lower code point, the radical, wins: pdftotext reads 色 as ⾊. Here every glyph
  that a unified ideograph maps to keeps that ideograph only.
- substitutions on by default swap in glyphs that no character maps to (the digits of a Latin
  run, "ABC01", get proportional forms; Chinese punctuation its localised forms), and these
  drop out of the text layer. Here those substitutions are left out: the character's own glyph
  prints.
The outlines are left as they are. The family is renamed, so that it never stands in for the
system font.

usage: make-print-font.py SOURCE.ttc|SOURCE.otf "SOURCE FAMILY" OUTPUT.otf "NEW FAMILY"
"""
import sys

from fontTools.ttLib import TTCollection, TTFont


def is_unified_ideograph(cp):
    return (0x4E00 <= cp <= 0x9FFF or 0x3400 <= cp <= 0x4DBF or 0x20000 <= cp <= 0x323AF)


# Features a shaper applies to horizontal text without being asked.
DEFAULT_FEATURES = {"ccmp", "locl", "calt", "rlig", "liga", "clig", "rclt"}


def nested_lookups(obj, seen):
    """Lookup indices that contextual subtables under obj call."""
    found = []
    if id(obj) in seen or not hasattr(obj, "__dict__"):
        return found
    seen.add(id(obj))
    for name, value in vars(obj).items():
        items = value if isinstance(value, list) else [value]
        for item in items:
            if name in ("SubstLookupRecord", "ChainSubstLookupRecord") and hasattr(item, "LookupListIndex"):
                found.append(item.LookupListIndex)
            elif hasattr(item, "__dict__"):
                found.extend(nested_lookups(item, seen))
    return found


def drop_unmapped_substitutions(font):
    """Leaves out default substitutions whose result no character maps to; returns how many."""
    if "GSUB" not in font:
        return 0
    mapped = set(font.getBestCmap().values())
    table = font["GSUB"].table
    lookups = table.LookupList.Lookup
    todo = [i for record in table.FeatureList.FeatureRecord
            if record.FeatureTag in DEFAULT_FEATURES for i in record.Feature.LookupListIndex]
    reached = set()
    while todo:
        i = todo.pop()
        if i in reached:
            continue
        reached.add(i)
        for sub in lookups[i].SubTable:
            todo.extend(nested_lookups(sub, set()))
    dropped = 0
    for i in reached:
        for sub in lookups[i].SubTable:
            sub = getattr(sub, "ExtSubTable", sub)
            if hasattr(sub, "mapping"):
                keep = {a: b for a, b in sub.mapping.items() if b in mapped}
                dropped += len(sub.mapping) - len(keep)
                sub.mapping = keep
            elif hasattr(sub, "ligatures"):
                for first, ligatures in list(sub.ligatures.items()):
                    keep = [l for l in ligatures if l.LigGlyph in mapped]
                    dropped += len(ligatures) - len(keep)
                    sub.ligatures[first] = keep
    return dropped


def main():
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    source, face, output, family = sys.argv[1:]
    if source.lower().endswith(".ttc"):
        faces = [f for f in TTCollection(source, lazy=True).fonts
                 if f["name"].getDebugName(1) == face]
        if not faces:
            sys.exit("make-print-font: %s holds no face %r" % (source, face))
        font = faces[0]
    else:
        font = TTFont(source, lazy=True)
    best = font.getBestCmap()
    ideograph_glyphs = {g for cp, g in best.items() if is_unified_ideograph(cp)}
    dropped = sorted(cp for cp, g in best.items()
                     if g in ideograph_glyphs and not is_unified_ideograph(cp))
    if not dropped:
        sys.exit("make-print-font: no shared glyph found in %s (%s)" % (source, face))
    drop = set(dropped)
    for table in font["cmap"].tables:
        if table.isUnicode():
            table.cmap = {cp: g for cp, g in table.cmap.items() if cp not in drop}
    substitutions = drop_unmapped_substitutions(font)
    names = font["name"]
    for record in list(names.names):
        if record.nameID in (1, 3, 4, 6, 16, 17, 18, 21, 22):
            names.removeNames(nameID=record.nameID)
    postscript = family.replace(" ", "") + "-Regular"
    for name_id, text in ((1, family), (2, "Regular"), (3, postscript), (4, family),
                          (6, postscript)):
        names.setName(text, name_id, 3, 1, 0x409)
        names.setName(text, name_id, 1, 0, 0)
    font.save(output)
    print("make-print-font: %s: %d code points and %d substitutions left out (%s ...)"
          % (output, len(dropped), substitutions, " ".join("U+%04X" % cp for cp in dropped[:4])))


if __name__ == "__main__":
    main()
