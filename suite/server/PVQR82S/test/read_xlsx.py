"""Prints a workbook as a reader sees it, one line a fact, fields split by tabs:

  S  sheet-name  frozen-cell  auto-filter-range
  P  orientation  fit-to-width  fit-to-height  rows-printed-on-every-page
  W  column-letter  width
  C  row  column  type  number-format  bold  value

rows and columns from 1; type n (a number, its shortest exact text), d (a
date, yyyy-mm-dd) or s (text, tabs and line ends as \\t and \\n)."""

import datetime
import sys

import openpyxl


def text(value):
    return str(value).replace("\\", "\\\\").replace("\t", "\\t").replace("\n", "\\n")


def main(path):
    book = openpyxl.load_workbook(path)
    out = sys.stdout
    for sheet in book.worksheets:
        out.write("S\t%s\t%s\t%s\n" % (sheet.title, sheet.freeze_panes or "",
                                       sheet.auto_filter.ref or ""))
        fits = sheet.sheet_properties.pageSetUpPr is not None and \
            sheet.sheet_properties.pageSetUpPr.fitToPage
        # A fit left out of the file is one page (the format's default).
        fit = lambda pages: ("1" if pages is None else pages) if fits else ""
        out.write("P\t%s\t%s\t%s\t%s\n" % (
            sheet.page_setup.orientation or "", fit(sheet.page_setup.fitToWidth),
            fit(sheet.page_setup.fitToHeight), sheet.print_title_rows or ""))
        for letter, dim in sorted(sheet.column_dimensions.items()):
            if dim.width:
                out.write("W\t%s\t%r\n" % (letter, dim.width))
        for row in sheet.iter_rows():
            for cell in row:
                value = cell.value
                if value is None:
                    continue
                if isinstance(value, bool):
                    kind, shown = "b", str(value)
                elif isinstance(value, (int, float)):
                    kind, shown = "n", repr(value)
                elif isinstance(value, (datetime.datetime, datetime.date)):
                    kind, shown = "d", value.strftime("%Y-%m-%d")
                else:
                    kind, shown = "s", text(value)
                out.write("C\t%d\t%d\t%s\t%s\t%d\t%s\n" % (
                    cell.row, cell.column, kind, text(cell.number_format),
                    1 if cell.font is not None and cell.font.b else 0, shown))


if __name__ == "__main__":
    main(sys.argv[1])
