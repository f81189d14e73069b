"""Compares what two .xlsx files hold, cell by cell: each cell's value and type, and its look as the
styles resolve it (number format, the four borders, the fill, the font, the alignment), the
columns' widths and formats, the sheet's name and its print titles. The style numbers themselves
may differ: two writers make the same looks in another order. Prints the first differences and
exits 1 when there are any. Streams the sheets, so that the largest export reads in a minute.

    python3 compare_workbooks.py A.xlsx B.xlsx
"""
import sys
import zipfile
import xml.etree.ElementTree as ET

NS = "{http://schemas.openxmlformats.org/spreadsheetml/2006/main}"
BUILTIN_FORMATS = {0: "General", 1: "0", 2: "0.00", 3: "#,##0", 4: "#,##0.00", 9: "0%", 10: "0.00%", 14: "m/d/yyyy",
                   49: "@"}


def canonical(element):
    return ET.tostring(element, encoding="unicode") if element is not None else ""


def looks(z):
    root = ET.fromstring(z.read("xl/styles.xml"))
    formats = dict(BUILTIN_FORMATS)
    for f in root.iter(NS + "numFmt"):
        formats[int(f.get("numFmtId"))] = f.get("formatCode")
    fonts = [canonical(f) for f in root.find(NS + "fonts")]
    fills = [canonical(f) for f in root.find(NS + "fills")]
    borders = [canonical(b) for b in root.find(NS + "borders")]
    out = []
    for xf in root.find(NS + "cellXfs"):
        out.append((formats.get(int(xf.get("numFmtId", 0))), fonts[int(xf.get("fontId", 0))],
                    fills[int(xf.get("fillId", 0))], borders[int(xf.get("borderId", 0))],
                    canonical(xf.find(NS + "alignment"))))
    return out


def strings(z):
    if "xl/sharedStrings.xml" not in z.namelist():
        return []
    out = []
    for _, si in ET.iterparse(z.open("xl/sharedStrings.xml")):
        if si.tag == NS + "si":
            out.append("".join(t.text or "" for t in si.iter(NS + "t")))
            si.clear()
    return out


def sheet(z):
    """The sheet's name, print titles, columns and cells, the cells as a generator."""
    book = ET.fromstring(z.read("xl/workbook.xml"))
    name = book.find(NS + "sheets")[0].get("name")
    titles = sorted((d.get("name"), d.text) for d in book.iter(NS + "definedName"))
    xfs, shared = looks(z), strings(z)
    cols = []

    def cells():
        for _, e in ET.iterparse(z.open("xl/worksheets/sheet1.xml")):
            if e.tag == NS + "col":
                cols.append((e.get("min"), e.get("max"), e.get("width"), xfs[int(e.get("style", 0))]))
            elif e.tag == NS + "c":
                t, v = e.get("t"), e.find(NS + "v")
                value = None if v is None else shared[int(v.text)] if t == "s" else v.text
                if t == "inlineStr":
                    value = "".join(x.text or "" for x in e.iter(NS + "t"))
                yield e.get("r"), t, value, xfs[int(e.get("s", 0))]
                e.clear()
            elif e.tag == NS + "row":
                e.clear()

    return name, titles, cols, cells()


def main(a, b):
    with zipfile.ZipFile(a) as za, zipfile.ZipFile(b) as zb:
        na, ta, ca, cells_a = sheet(za)
        nb, tb, cb, cells_b = sheet(zb)
        faults = []
        count = 0
        for x, y in zip(cells_a, cells_b):
            count += 1
            if x != y and len(faults) < 10:
                faults.append(f"cell {x[0]} / {y[0]}: {x[1:]} != {y[1:]}")
        rest_a, rest_b = sum(1 for _ in cells_a), sum(1 for _ in cells_b)
        if rest_a or rest_b:
            faults.append(f"cells beyond the {count} compared: {rest_a} in {a}, {rest_b} in {b}")
        if na != nb:
            faults.append(f"sheet names {na!r} != {nb!r}")
        if ta != tb:
            faults.append(f"defined names {ta} != {tb}")
        if ca != cb:
            first = next((i for i, (x, y) in enumerate(zip(ca, cb)) if x != y), min(len(ca), len(cb)))
            faults.append(f"columns differ from the {first + 1}th: {ca[first:first + 1]} != {cb[first:first + 1]}")
    for f in faults:
        print(f)
    print(f"{count} cells compared, {'the same' if not faults else 'DIFFERENT'}")
    return 1 if faults else 0


sys.exit(main(sys.argv[1], sys.argv[2]))
