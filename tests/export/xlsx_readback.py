"""Prints what an .xlsx file holds as JSON, read with openpyxl: the tests compare it with what the
export wrote."""
import json
import sys

import openpyxl
from openpyxl.utils import get_column_letter


def side(s):
    return s.style if s is not None else None


def main(path):
    book = openpyxl.load_workbook(path)
    out = {"sheets": book.sheetnames, "cells": {}, "widths": {}}
    sheet = book.worksheets[0]
    out["titles"] = sheet.print_title_rows
    # An absent setting is the sheet's default: gridlines shown.
    out["gridlines"] = sheet.sheet_view.showGridLines is not False
    for row in sheet.iter_rows():
        for c in row:
            fill = c.fill.fgColor.rgb if c.fill is not None and c.fill.fill_type == "solid" else None
            out["cells"][c.coordinate] = {
                "v": c.value, "t": c.data_type, "fmt": c.number_format,
                "top": side(c.border.top), "bottom": side(c.border.bottom),
                "left": side(c.border.left), "right": side(c.border.right),
                "fill": fill if isinstance(fill, str) else None,
                "font": c.font.name if c.font is not None else None,
                "size": c.font.sz if c.font is not None else None,
                "h": c.alignment.horizontal if c.alignment is not None else None,
                "vert": c.alignment.vertical if c.alignment is not None else None,
            }
    for i in range(1, sheet.max_column + 1):
        letter = get_column_letter(i)
        dim = sheet.column_dimensions.get(letter)
        out["widths"][letter] = dim.width if dim is not None and dim.customWidth else None
    out["heights"] = {str(r): d.height for r, d in sheet.row_dimensions.items() if d.height is not None}
    out["rows"] = sheet.max_row
    json.dump(out, sys.stdout, ensure_ascii=False, default=str)


main(sys.argv[1])
