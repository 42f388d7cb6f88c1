#!/usr/bin/env bash
# Makes the sample project for this checkout: build/sample/SampleLibrary.quillstack from the
# template in samples/SampleLibrary, with the checkout's absolute paths. Prints the project's path.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd -P)
out="$root/build/sample"
# The paths go into JSON strings and a sed expression as they are.
case "$root" in
  *[\"\\\|]* | *$'\n'*) echo "The checkout's path must not contain '\"', '\\' or '|': $root" >&2; exit 1 ;;
esac
mkdir -p "$out"
# The IDE writes its builds beside the Zazo project, so the project is copied out of the sources.
cp samples/SampleLibrary/Widgets.zazo_project "$out/"
sed -e "s|@ROOT@|$root|g" -e "s|@OUT@|$out|g" samples/SampleLibrary/SampleLibrary.quillstack.in \
  > "$out/SampleLibrary.quillstack"
echo "$out/SampleLibrary.quillstack"
