"""Writes resources/guides/*.pdf from resources/guides/source/guides.json with headless Chromium.

Run by hand after changing a guide's text: /usr/bin/python3 tools/guides/build-guides.py
"""
import html
import json
import os
import pathlib
import subprocess
import tempfile

ROOT = pathlib.Path(__file__).resolve().parents[2]
GUIDES = ROOT / "resources" / "guides"
STYLE = """
body { font-family: 'DejaVu Sans', sans-serif; color: #1d2330; margin: 0; font-size: 11pt; line-height: 1.45; }
header { border-bottom: 3px solid #2f5bd3; padding-bottom: 8pt; margin-bottom: 14pt; }
header p { margin: 0; color: #2f5bd3; font-weight: bold; letter-spacing: 0.04em; font-size: 9pt; }
h1 { font-size: 20pt; margin: 4pt 0 0 0; }
h2 { font-size: 13pt; margin: 16pt 0 4pt 0; color: #2f5bd3; }
ol { margin: 0; padding-left: 18pt; }
li { margin: 3pt 0; }
footer { margin-top: 24pt; font-size: 8.5pt; color: #5b6375; }
"""


def page(guide):
    sections = "".join(
        f"<h2>{html.escape(title)}</h2><ol>" + "".join(f"<li>{html.escape(item)}</li>" for item in items) + "</ol>"
        for title, items in guide["sections"]
    )
    return (
        f"<!doctype html><html lang='en'><head><meta charset='utf-8'><title>{html.escape(guide['title'])}</title>"
        f"<style>{STYLE}</style></head><body><header><p>CORVANE AI GUIDE</p><h1>{html.escape(guide['title'])}</h1>"
        f"</header><p>{html.escape(guide['intro'])}</p>{sections}"
        "<footer>Corvane AI by Halvreth. Screens and menu names may differ slightly between versions.</footer>"
        "</body></html>"
    )


def main():
    guides = json.loads((GUIDES / "source" / "guides.json").read_text(encoding="utf-8"))
    root_flags = ["--no-sandbox"] if os.geteuid() == 0 else []
    with tempfile.TemporaryDirectory() as work:
        for name, guide in guides.items():
            source = pathlib.Path(work) / f"{name}.html"
            source.write_text(page(guide), encoding="utf-8")
            subprocess.run(
                ["/usr/bin/chromium", "--headless", *root_flags, "--disable-gpu", "--no-pdf-header-footer",
                 f"--user-data-dir={work}/profile", f"--print-to-pdf={GUIDES / (name + '.pdf')}", source.as_uri()],
                check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


if __name__ == "__main__":
    main()
