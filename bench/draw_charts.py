#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Draws the benchmark's tables as SVG bar charts with gnuplot.

    bench/draw_charts.py RESULTS.md OUT_DIR

RESULTS.md is the markdown the benchmark writes (or bench/README.md, whose
tables are the same). Three charts go into OUT_DIR, one bar per library and
file: load-speed.svg (MB/s), save-speed.svg (MB/s) and peak-heap.svg (peak
heap of a load as a multiple of the file size). A side that could not run
(a "fails" or "–" cell) has no bar.
"""
import os
import re
import subprocess
import sys
import tempfile

# (file name, title, table heading prefix, [(column, legend)], y axis, log scale)
CHARTS = [
    ("load-speed.svg", "Load: file to tree (higher is faster)", "### Load:",
     [("LoadFile", "QorXmlObj LoadFile"), ("pugixml", "pugixml"),
      ("tinyxml2", "tinyxml2"), ("libxml2", "libxml2")],
     "MB/s of the file", False),
    ("save-speed.svg", "Save: tree to text (higher is faster)", "### Save:",
     [("GetXmlString", "QorXmlObj GetXmlString"), ("SaveFile", "QorXmlObj SaveFile"),
      ("pugixml", "pugixml"), ("tinyxml2", "tinyxml2"), ("libxml2", "libxml2")],
     "MB/s of the input file (log scale)", True),
    ("peak-heap.svg", "Peak heap of a load (lower is leaner)", "### Peak heap",
     [("LoadFile", "QorXmlObj LoadFile"), ("pugixml", "pugixml"),
      ("tinyxml2", "tinyxml2"), ("libxml2", "libxml2")],
     "peak heap ÷ file size", False),
]
# QorXmlObj in blues, each peer in a colour of its own on every chart.
COLOURS = {"LoadFile": "#1f5fa8", "GetXmlString": "#1f5fa8", "SaveFile": "#7fa9dc",
           "pugixml": "#d9822b", "tinyxml2": "#3a9a4a", "libxml2": "#b04a4a"}


def read_tables(text):
    """Maps each '### ' heading to its table: (header cells, rows of cells)."""
    tables = {}
    heading = None
    for line in text.splitlines():
        if line.startswith("### "):
            heading = line
            tables[heading] = ([], [])
        elif heading and line.startswith("|"):
            cells = [c.strip() for c in line.strip().strip("|").split("|")]
            header, rows = tables[heading]
            if not header:
                header.extend(cells)
            elif not all(re.fullmatch(r":?-+:?", c) for c in cells):
                rows.append(cells)
    return tables


def number(cell):
    """The leading number of a cell ("6.02 (3.57)" -> 6.02), or None."""
    match = re.match(r"[0-9]+(\.[0-9]+)?", cell)
    return float(match.group(0)) if match else None


def run_line(text):
    """The run's date and the library's revision, for the charts' subtitle."""
    date = re.search(r"^Run of ([^\n]*?) on ", text, re.M)
    revision = re.search(r"^- library: ([^;\n]*)", text, re.M)
    parts = []
    if date:
        parts.append(date.group(1))
    if revision:
        parts.append("library " + revision.group(1))
    return ", ".join(parts)


def draw(tables, chart, subtitle, out_dir, work):
    name, title, prefix, columns, ylabel, log = chart
    heading = next((h for h in tables if h.startswith(prefix)), None)
    if heading is None:
        raise SystemExit(f"draw_charts: no table '{prefix} ...' in the results")
    header, rows = tables[heading]
    # The first column of a name: the Save table repeats peer names in its
    # ratio columns, which come later.
    index = {}
    for i, cell in enumerate(header):
        index.setdefault(cell, i)
    for column, _ in columns:
        if column not in index:
            raise SystemExit(f"draw_charts: no column '{column}' under '{heading}'")
    data = os.path.join(work, name + ".dat")
    with open(data, "w", encoding="utf-8") as out:
        for row in rows:
            values = []
            for column, _ in columns:
                value = number(row[index[column]])
                values.append("NaN" if value is None else repr(value))
            out.write(f'"{row[0]}" ' + " ".join(values) + "\n")
    plots = []
    for i, (column, legend) in enumerate(columns):
        using = f"{i + 2}:xtic(1)" if i == 0 else f"{i + 2}"
        plots.append(f"'{data}' using {using} title '{legend}' lc rgb '{COLOURS[column]}'")
    script = f"""
set terminal svg size 960,440 dynamic font 'sans,12' background rgb 'white'
set output '{os.path.join(out_dir, name)}'
set title "{title}\\n{{/*0.8 {subtitle}}}"
set ylabel '{ylabel}'
set style data histograms
set style histogram clustered gap 1.5
set style fill solid 0.9 border -1
set boxwidth 0.9
set key bmargin center horizontal
set bmargin 5
set grid ytics
set xtics nomirror
set ytics nomirror
set border 3
{"set logscale y" if log else "set yrange [0:*]"}
{"set yrange [10:*]" if log else ""}
plot {", ".join(plots)}
"""
    subprocess.run(["gnuplot"], input=script, text=True, check=True)


def main():
    if len(sys.argv) != 3:
        raise SystemExit(__doc__)
    with open(sys.argv[1], encoding="utf-8") as f:
        text = f.read()
    out_dir = sys.argv[2]
    os.makedirs(out_dir, exist_ok=True)
    tables = read_tables(text)
    subtitle = run_line(text).replace('"', "'")
    with tempfile.TemporaryDirectory() as work:
        for chart in CHARTS:
            draw(tables, chart, subtitle, out_dir, work)
            print(f"bench: chart {os.path.join(out_dir, chart[0])}")


if __name__ == "__main__":
    main()
