#pragma once
// The icon documents the SVG benchmarks share: Material icons of several kinds (plain paths, arcs,
// many curves, two-tone opacity), read from the pinned icon package.

#include <QFile>
#include <QString>

#include <cstdio>
#include <iterator>
#include <vector>

namespace BenchIcons {

inline constexpr const char* kNames[] = {
    "home/baseline.svg",       "settings/twotone.svg",  "folder_open/outline.svg", "build/round.svg",
    "code/sharp.svg",          "delete/outline.svg",    "search/baseline.svg",     "play_arrow/round.svg",
    "account_circle/twotone.svg", "bug_report/baseline.svg",
};
inline constexpr std::size_t kCount = std::size(kNames);

// Appends the text of every icon to documents, in the order of kNames. False (and a line on
// stderr) when one cannot be read.
inline bool load(std::vector<QString>& documents)
{
    for (const char* icon : kNames) {
        QFile file(QStringLiteral(QS_NODE_MODULES "/@material-icons/svg/svg/") + QString::fromLatin1(icon));
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "missing icon %s (run scripts/setup.sh)\n", icon);
            return false;
        }
        documents.push_back(QString::fromUtf8(file.readAll()));
    }
    return true;
}

} // namespace BenchIcons
