"""Reads an icon file with Pillow, an independent reader, and prints each image as
'<edge> <red> <green> <blue> <alpha> of the centre> <alpha of the corner>'."""
import sys

from PIL import Image

with Image.open(sys.argv[1]) as icon:
    for edge, _ in sorted(icon.info["sizes"]):
        icon.size = (edge, edge)
        image = icon.convert("RGBA")
        centre = image.getpixel((edge // 2, edge // 2))
        corner = image.getpixel((0, 0))
        print(edge, *centre, corner[3])
