#include "editors/SyntaxEditorPage.h"

#include "platform/Errors.h"

#include <QFile>

namespace SyntaxEditorPage {
namespace {

const QString kStyle = QStringLiteral(
    "<style>"
    ".ace_gutter-cell.ace_breakpoint {background: rgba(255, 0, 0, 0.35);}"
    "#dropzone {box-sizing: border-box; display: none; position: fixed; width: 100%; height: 100%; left: 0; "
    "top: 0; z-index: 99998; background: rgba(0, 0, 0, 0.8); border: 11px dashed rgba(96, 167, 220, 0.8); "
    "line-height: 100%;}"
    "#dropzone-caption {color: #fff; font-weight: 400; margin: 0; position: absolute; top: 50%; left: 50%; "
    "transform: translate(-50%, -50%); font-family: Verdana;}"
    "#dropzone-overlay {left: 0; top: 0; width: 100%; height: 100%; position: fixed;}"
    "</style>");

QString htmlEscaped(const QString& text)
{
    return text.toHtmlEscaped().replace(QLatin1Char('\''), QLatin1String("&#39;"));
}

} // namespace

const QByteArray& library()
{
    static const QByteArray text = [] {
        QFile file(QStringLiteral(":/editors/EditorLibrary.js"));
        if (!file.open(QIODevice::ReadOnly))
            throw IOException(QStringLiteral("The syntax editor's library is missing from the program's resources."));
        return file.readAll();
    }();
    return text;
}

const QString& header()
{
    static const QString text = kStyle + QStringLiteral("\n<script>") + QString::fromUtf8(library())
                                + QStringLiteral("\n</script>");
    return text;
}

QString body(const QString& caption)
{
    // The caption is page markup: it is shown as written, never read as markup or script.
    return QStringLiteral("<div id='dropzone'><div id='dropzone-caption'>") + htmlEscaped(caption)
           + QStringLiteral("</div><div id='dropzone-overlay'></div></div>"
                            "<div id='editor' style='z-index:1;position:absolute;left:0;top:0;width:100%;"
                            "height:100%;'></div>");
}

QString scriptString(const QString& text)
{
    QString result;
    result.reserve(text.size() + 16);
    result += QLatin1Char('\'');
    QChar previous;
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '\\': result += QLatin1String("\\\\"); break;
        case '\'': result += QLatin1String("\\'"); break;
        case '"': result += QLatin1String("\\\""); break;
        case '\n': result += QLatin1String("\\n"); break;
        case '\r': result += QLatin1String("\\r"); break;
        case 0x2028: result += QLatin1String("\\u2028"); break;
        case 0x2029: result += QLatin1String("\\u2029"); break;
        case '/':
            result += previous == QLatin1Char('<') ? QLatin1String("\\/") : QLatin1String("/");
            break;
        default: result += c;
        }
        previous = c;
    }
    result += QLatin1Char('\'');
    return result;
}

} // namespace SyntaxEditorPage
