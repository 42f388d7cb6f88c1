// The page put together in UTF-8 from head pieces (the template with the head, then the content
// at its mark, as a control writes its page file) is exactly the text form's page in UTF-8.

#include "web/WebPageText.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace {

// Builds the page from UTF-8 head pieces, then puts the content in place of exactly
// kContentMarkSize bytes at contentAt; when contentAt is negative there is no mark, and the text
// comes back without the content.
QByteArray assemblePageUtf8(const QList<QByteArrayView>& headPieces, QByteArrayView contentText)
{
    WebPageText::PageWithHead page = WebPageText::pageWithHead(headPieces);
    if (page.contentAt >= 0)
        page.text.replace(page.contentAt, WebPageText::PageWithHead::kContentMarkSize, contentText);
    return page.text;
}

struct AssemblyCase {
    const char* name;
    QStringList headPieces;
    QString content;
};

TEST(WebPageTextTest, UtfEightAssemblyMatchesTheTextForm)
{
    // A 200 KiB head, so the assembly is also checked on a page far larger than the other cases.
    const QString large = QString(200 * 1024, QLatin1Char('x'));
    const AssemblyCase cases[] = {
        {"plain", {QStringLiteral("<style>a{}</style>"), QStringLiteral("<script>b()</script>")}, QStringLiteral("<p>c</p>")},
        {"no head", {}, QStringLiteral("<p>only content</p>")},
        {"empty content", {QStringLiteral("<meta>")}, QString()},
        {"marker in the head", {QStringLiteral("<!-- #CONTENT# -->"), QStringLiteral("<meta>")}, QStringLiteral("<p>c</p>")},
        {"marker across two pieces", {QStringLiteral("<!-- #CONT"), QStringLiteral("ENT# -->")}, QStringLiteral("<p>c</p>")},
        {"head marker in the head", {QStringLiteral("#HEAD#")}, QStringLiteral("#HEAD#")},
        {"non-ASCII", {QStringLiteral("<title>Grüße \u2028 \U0001F600</title>")}, QStringLiteral("<p>\u00e9t\u00e9</p>")},
        {"large head", {large, QStringLiteral("<meta>")}, QStringLiteral("<p>c</p>")},
    };
    for (const AssemblyCase& test : cases) {
        QList<QByteArray> utf8;
        for (const QString& piece : test.headPieces)
            utf8.append(piece.toUtf8());
        // The views point into the byte arrays held by utf8, which stays alive until the
        // comparison below is done.
        const QList<QByteArrayView> views(utf8.cbegin(), utf8.cend());
        // The text form joins the pieces into one head and converts to UTF-8 only at the end, so a
        // mark split over two pieces or non-ASCII text must come out byte for byte the same either
        // way.
        const QByteArray expected = WebPageText::assemblePage(test.headPieces.join(QString()), test.content).toUtf8();
        EXPECT_EQ(assemblePageUtf8(views, test.content.toUtf8()), expected) << test.name;
    }
}

} // namespace
