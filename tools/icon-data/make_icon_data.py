#!/usr/bin/env python3
"""Builds the embedded Material icon data from the @material-icons/svg npm package.

The result is one compact UTF-8 JSON text of four nested levels:
category key -> icon name -> style key -> size key ("24px") -> SVG document text.
Only the categories the icon set offers are kept; icons of other categories are left out.
"""

import argparse
import json
import os
import sys

# The icon set's categories, in the order they are stored.
CATEGORIES = [
    "maps", "home", "hardware", "av", "file", "notification", "alert", "places", "navigation",
    "content", "image", "toggle", "social", "action", "device", "communication", "editor",
]

# The package's file name of each style, and the style key it is stored under, in style order.
STYLES = [
    ("baseline", "materialicons"),
    ("outline", "materialiconsoutlined"),
    ("round", "materialiconsround"),
    ("sharp", "materialiconssharp"),
    ("twotone", "materialiconstwotone"),
]

SIZE_KEY = "24px"


def read_svg(path):
    with open(path, "r", encoding="utf-8") as f:
        text = f.read().strip()
    if not text.lower().startswith("<svg"):
        raise ValueError(f"{path}: not an SVG document")
    return text


def build(package_dir):
    with open(os.path.join(package_dir, "data.json"), "r", encoding="utf-8") as f:
        meta = json.load(f)
    data = {key: {} for key in CATEGORIES}
    for icon in meta["icons"]:
        name = icon["name"]
        # An icon belongs to the first of its categories the set offers; names stay unique.
        category = next((c for c in icon.get("categories", []) if c in data), None)
        if category is None:
            continue
        styles = {}
        for file_name, style_key in STYLES:
            path = os.path.join(package_dir, "svg", name, file_name + ".svg")
            if os.path.isfile(path):
                styles[style_key] = {SIZE_KEY: read_svg(path)}
        if styles:
            data[category][name] = styles
    return data


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--package", required=True, help="folder of the @material-icons/svg package")
    parser.add_argument("--output", required=True, help="JSON file to write")
    args = parser.parse_args()
    try:
        data = build(args.package)
    except (OSError, ValueError, KeyError) as error:
        print(f"make_icon_data: {error}", file=sys.stderr)
        return 1
    text = json.dumps(data, ensure_ascii=False, separators=(",", ":"))
    temporary = args.output + ".tmp"
    with open(temporary, "w", encoding="utf-8", newline="") as f:
        f.write(text)
    os.replace(temporary, args.output)
    return 0


if __name__ == "__main__":
    sys.exit(main())
