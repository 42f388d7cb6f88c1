/*
 * Splits command-line text into tokens and reads them: the project to build after -b, whether a
 * path names a project document, and the files handed over to open. parseArguments breaks on
 * spaces outside double quotes and keeps each quoted part with its quotes, which buildProject uses
 * to choose native over shell path handling.
 */
#include "app/CommandLine.h"

#include <QDebug>
#include <QFileInfo>

namespace {
const QString kBuildOption = QStringLiteral("-b");
const QString kQuotedNotice = QStringLiteral("Quoted: ");
constexpr QChar kQuote = u'"';
constexpr QChar kSpace = u' ';

bool isBuildOption(const QStringList& tokens)
{
    return tokens.size() >= 2 && tokens.constFirst().compare(kBuildOption, Qt::CaseInsensitive) == 0;
}
} // namespace

namespace CommandLine {
QStringList parseArguments(const QString& text)
{
    QStringList tokens;
    QString current;
    bool quoted = false;
    for (const QChar c : text) {
        // A quote opens or closes a quoted run; text just before an opening quote becomes its own
        // token: ab"c d" gives ab and "c d".
        if (c == kQuote) {
            if (quoted)
                tokens.append(kQuote + current + kQuote);
            else if (!current.isEmpty())
                tokens.append(current);
            current.clear();
            quoted = !quoted;
        } else if (c == kSpace && !quoted) {
            if (!current.isEmpty())
                tokens.append(current);
            current.clear();
        } else {
            current.append(c);
        }
    }
    if (!current.isEmpty())
        tokens.append(current);
    return tokens;
}

BookmarkedFolderItemPtr buildProject(const QStringList& tokens, const QuotedNotice& notice)
{
    if (!isBuildOption(tokens))
        return nullptr;
    const QString& token = tokens.at(1);
    try {
        if (!token.startsWith(kQuote)) {
            // An unquoted path of fewer than two characters counts as no project.
            if (token.size() < 2)
                return nullptr;
            auto item = std::make_shared<BookmarkedFolderItem>(token, FolderItem::PathMode::Shell, true);
            return item->IsNull() ? nullptr : item;
        }
        // Drops the first and last characters; a token from parseArguments ends in a quote, so "a
        // b" gives a b.
        const QString inner = token.mid(1, token.size() - 2);
        if (notice)
            notice(kQuotedNotice + inner);
        auto item = std::make_shared<BookmarkedFolderItem>(inner, FolderItem::PathMode::Native, true);
        return item->IsNull() ? nullptr : item;
    } catch (const std::exception& e) {
        // A path that cannot be made into a file item leaves start-up without a project.
        qWarning().noquote() << "Ignoring the command-line project:" << e.what();
        return nullptr;
    }
}

bool isProjectDocument(const QString& path)
{
    const int dot = path.lastIndexOf(u'.');
    // A slash after the last dot means the dot is in a folder name: a.b/c is not a document.
    if (dot < 0 || path.indexOf(u'/', dot) >= 0)
        return false;
    return path.mid(dot + 1).compare(CommandLine::kProjectExtension, Qt::CaseInsensitive) == 0;
}

QStringList handedFiles(const QStringList& tokens)
{
    // A build command line hands over no files.
    if (!tokens.isEmpty() && tokens.constFirst().compare(kBuildOption, Qt::CaseInsensitive) == 0)
        return {};
    QStringList files;
    for (const QString& token : tokens) {
        // Any other token not starting with a dash counts as a file, whether or not it exists.
        if (!token.startsWith(u'-'))
            files.append(token);
    }
    return files;
}
} // namespace CommandLine
