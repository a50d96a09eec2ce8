#!/usr/bin/env bash
# progress-render.sh -- shows the progress report of a 300-word learner in a
# real browser: the native unit test writes the page, headless Chromium takes
# a picture of it and prints it to PDF on A4 and on Letter.
#   tools/progress-render.sh [build dir]     (default build/native, configured)
# Leaves build/progress-report.htm, .csv, .png, -a4.pdf and -letter.pdf and
# prints each PDF's page count. Fails when Chromium is missing, the picture is
# blank or a chart is missing, or the report prints on more than two pages.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/native}
out=$root/build/progress-report

command -v chromium >/dev/null || { echo "progress-render.sh: chromium is not installed" >&2; exit 1; }
command -v pdfinfo >/dev/null || { echo "progress-render.sh: pdfinfo (poppler-utils) is not installed" >&2; exit 1; }

nice cmake --build "$build" --target test_progress -j2 >/dev/null
LUMORA_REPORT_SAMPLE=$out.htm "$build/test_progress" --gtest_brief=1 \
    --gtest_filter=ReportHtml.SampleOfThreeHundredWords >/dev/null

profile=$(mktemp -d)
trap 'rm -rf "$profile" "$out-a4-page.htm"' EXIT
browse()
{
    timeout 120 chromium --headless --no-sandbox --disable-gpu --disable-quic --no-first-run \
        --disable-background-networking --disable-component-update --disable-sync \
        --user-data-dir="$profile" "$@" >/dev/null 2>&1
}
browse --screenshot="$out.png" --window-size=1000,1400 "file://$out.htm"
browse --no-pdf-header-footer --print-to-pdf="$out-letter.pdf" "file://$out.htm"
# Chromium prints on Letter unless the page asks for a size.
sed 's/@page{margin:10mm}/@page{margin:10mm;size:A4}/' "$out.htm" >"$out-a4-page.htm"
browse --no-pdf-header-footer --print-to-pdf="$out-a4.pdf" "file://$out-a4-page.htm"

status=0
# A blank picture compresses to almost nothing; the page has two charts.
size=$(stat -c %s "$out.png")
if [ "$size" -lt 30000 ]; then
    echo "FAILED: $out.png looks blank ($size bytes)"
    status=1
fi
charts=$(grep -o '<svg ' "$out.htm" | wc -l)
if [ "$charts" -ne 2 ]; then
    echo "FAILED: $charts charts in the page, expected 2"
    status=1
fi
for paper in a4 letter; do
    pages=$(pdfinfo "$out-$paper.pdf" | awk '/^Pages:/ { print $2 }')
    echo "$paper: $pages pages ($out-$paper.pdf)"
    if [ "$pages" -gt 2 ]; then
        echo "FAILED: a 300-word learner prints on $pages $paper pages"
        status=1
    fi
done
echo "picture: $out.png"
exit $status
