/*
 * Builds the text of a control's page: a template with bundled jQuery and two markers, #HEAD# and
 * #CONTENT#, plus script and style snippets. assemblePage fills both markers with QString text.
 * pageWithHead fills only the head from byte pieces and returns where the content marker sits, for
 * the caller to fill. The snippets report to the host through executeInHost or triggerServerEvent,
 * and the latter has to be defined by bridgeScript before any of them fire.
 */
#include "web/WebPageText.h"

#include "platform/Errors.h"

#include <QFile>

namespace WebPageText {

// Throws IOException when the resource is absent, which surfaces on pageTemplate's first call. A
// throw there leaves its static unset, so the next call tries again.
QByteArray bundledJQuery()
{
    QFile file(QStringLiteral(":/web/jquery.min.js"));
    if (!file.open(QIODevice::ReadOnly))
        throw IOException(QStringLiteral("The bundled jQuery is missing from the program's resources."));
    return file.readAll();
}

const QString& pageTemplate()
{
    // Built once on first call and then shared. jQuery sits inline in the head before #HEAD#, so
    // head pieces can use $.
    static const QString text = QStringLiteral(
        "<!DOCTYPE html>\n"
        "<html lang=\"en\">\n"
        "\t<head>\n"
        "\t\t<meta charset=\"utf-8\">\n"
        "\t\t<meta http-equiv=\"X-UA-Compatible\" content=\"IE=edge,chrome=1\">\n"
        "\t\t<title></title>\n"
        "\t\t<meta name=\"description\" content=\"\">\n"
        "\t\t<meta http-equiv=\"Cache-Control\" content=\"no-cache, no-store, must-revalidate\">\n"
        "\t\t<meta http-equiv=\"Pragma\" content=\"no-cache\">\n"
        "\t\t<meta http-equiv=\"Expires\" content=\"0\">\n"
        "\t\t<style>html,body {overflow:hidden;display:block;box-sizing:border-box;width:100%;"
        "height:calc(100% - 1px);padding: 0 !important;margin: 0 !important;}</style>\n"
        "\t\t<script>")
        + QString::fromUtf8(bundledJQuery())
        + QStringLiteral(
            "</script>\n"
            "\t\t#HEAD#\n"
            "\t</head>\n"
            "\t<body>\n"
            "\t\t#CONTENT#\n"
            "\t</body>\n"
            "</html>\n");
    return text;
}

// The name goes into the packet unescaped: a page that sends a name needing JSON escapes gets an
// invalid-packet report back, which is how it learns about the mistake.
const QString bridgeScript = QStringLiteral(
    "<script>\n"
    "window.triggerServerEvent = function(name, content) {\n"
    "  var packet = '{' + '\"name\"' + ' : ' + '\"' + name + '\"' + ',' + '\"content\"' + ' : '"
    " + JSON.stringify(content) + '}';\n"
    "  executeInHost('event', packet);\n"
    "};\n"
    "</script>");

// Replaces window.console with an object holding only log, warn and error. Each sends its
// arguments as a consolelog, consolewarn or consoleerror event, then calls the kept console. The
// arguments object is stringified by index, so console.log('a', 2) sends {"0":"a","1":2}.
const QString consoleHook = QStringLiteral(
    "<script>\r"
    "\tfunction initConsole() {\r"
    "\t\tvar kept = window.console;\r"
    "\t\twindow.console = {\r"
    "\t\t\tlog: function() {\r"
    "\t\t\t\twindow.triggerServerEvent('consolelog', arguments);\r"
    "\t\t\t\tkept.log.apply(kept, arguments);\r"
    "\t\t\t},\r"
    "\t\t\twarn: function() {\r"
    "\t\t\t\twindow.triggerServerEvent('consolewarn', arguments);\r"
    "\t\t\t\tkept.warn.apply(kept, arguments);\r"
    "\t\t\t},\r"
    "\t\t\terror: function() {\r"
    "\t\t\t\twindow.triggerServerEvent('consoleerror', arguments);\r"
    "\t\t\t\tkept.error.apply(kept, arguments);\r"
    "\t\t\t}\r"
    "\t\t};\r"
    "\t}\r"
    "\tinitConsole();\r"
    "</script>");

// Needs jQuery and triggerServerEvent. Each resize sends a resize event whose content is a
// one-element array holding performance.now().
const QString resizeHook = QStringLiteral(
    "<script>$(window).resize(function() {\n"
    "  window.triggerServerEvent('resize',[performance.now()]);\n"
    "});\n"
    "</script>");

// Styles the #loader overlay built by loaderMarkup: a half-transparent cover over the whole page,
// stacked above other content, with a spinning ring centred in it.
const QString loaderStyle = QStringLiteral(
    "<style>\r"
    "#loader {\r"
    "\tdisplay: block;\r"
    "\tposition: absolute;\r"
    "\tleft: 0;\r"
    "\ttop: 0;\r"
    "\twidth: 100%;\r"
    "\theight: 100%;\r"
    "\tbackground-color: rgba(0,0,0,0.5);\r"
    "\tz-index: 10000;\r"
    "\ttext-align: center;\r"
    "\tvertical-align: middle;\r"
    "}\r"
    "#loader_content {\r"
    "\tposition: absolute;\r"
    "\ttop: 50%;\r"
    "\tleft: 50%;\r"
    "\ttransform: translate(-50%, -50%);\r"
    "}\r"
    ".lds-ring {\r"
    "\tdisplay: inline-block;\r"
    "\tposition: relative;\r"
    "\twidth: 64px;\r"
    "\theight: 64px;\r"
    "}\r"
    ".lds-ring div {\r"
    "\tbox-sizing: border-box;\r"
    "\tdisplay: block;\r"
    "\tposition: absolute;\r"
    "\twidth: 51px;\r"
    "\theight: 51px;\r"
    "\tmargin: 6px;\r"
    "\tborder: 6px solid #fff;\r"
    "\tborder-radius: 50%;\r"
    "\tanimation: lds-ring 1.2s cubic-bezier(0.5, 0, 0.5, 1) infinite;\r"
    "\tborder-color: #fff transparent transparent transparent;\r"
    "}\r"
    ".lds-ring div:nth-child(1) {\r"
    "\tanimation-delay: -0.45s;\r"
    "}\r"
    ".lds-ring div:nth-child(2) {\r"
    "\tanimation-delay: -0.3s;\r"
    "}\r"
    ".lds-ring div:nth-child(3) {\r"
    "\tanimation-delay: -0.15s;\r"
    "}\r"
    "@keyframes lds-ring {\r"
    "\t0% {\r"
    "\t\ttransform: rotate(0deg);\r"
    "\t}\r"
    "\t100% {\r"
    "\t\ttransform: rotate(360deg);\r"
    "\t}\r"
    "}\r"
    "</style>");

// Four ring divs; the style gives the first three staggered negative delays so they trail one
// another.
const QString loaderMarkup = QStringLiteral(
    "<div id='loader'><div id='loader_content'><div class='lds-ring'><div></div><div></div><div></div>"
    "<div></div></div></div></div>");

// Wraps script in try/catch so an exception becomes an 'exception' event. Its content is the kind,
// then e.linenumber, message and stack. A ReferenceError matches none of the three tests, so it is
// sent as 'unknown'.
QString wrapScript(const QString& script)
{
    static const QString before = QStringLiteral("try {\n    ");
    static const QString after = QStringLiteral(
        "\n"
        "} catch (e) {\n"
        "    if (e instanceof TypeError) {\n"
        "        triggerServerEvent('exception',['type',e.linenumber,e.message,e.stack]);\n"
        "    } else if (e instanceof RangeError) {\n"
        "        triggerServerEvent('exception',['range',e.linenumber,e.message, e.stack]);\n"
        "    } else if (e instanceof EvalError) {\n"
        "        triggerServerEvent('exception',['eval',e.linenumber,e.message, e.stack]);\n"
        "    } else {\n"
        "        triggerServerEvent('exception',['unknown',e.linenumber,e.message, e.stack]);\n"
        "    }\n"
        "}");
    return before + script + after;
}

// Needs document.body to exist when it runs. Reports the body's blur and focus as the
// argument-less host calls bodyBlur and bodyFocus.
const QString bodyFocusHooks = QStringLiteral(
    "document.body.onblur = function() {\n"
    "     executeInHost('bodyBlur');\n"
    "};\n"
    "\n"
    "document.body.onfocus = function() {\n"
    "     executeInHost('bodyFocus');\n"
    "};");

// Sends a 'ready' host call with the argument 'true'. Where executeInHost is missing, it sets the
// document title to ready:true instead.
const QString documentReadyScript = QStringLiteral(
    "$(document).ready(function() {\n"
    "  if (typeof executeInHost === 'function') {\n"
    "    executeInHost('ready', 'true');\n"
    "  } else {\n"
    "    document.title = 'ready:true';\n"
    "  }\n"
    "});");

// Show and hide the overlay; both need jQuery and loaderMarkup in the page.
const QString loaderShowScript = QStringLiteral("$('#loader').css('display','block');");
const QString loaderHideScript = QStringLiteral("$('#loader').css('display','none');");

// Replaces the first #HEAD# and then the first #CONTENT#; a marker missing from the template is
// skipped. Because the head goes in first, a #CONTENT# inside headText is the one replaced, and
// the template's own marker stays.
QString assemblePage(const QString& headText, const QString& contentText)
{
    static const QString headMark = QStringLiteral("#HEAD#");
    static const QString contentMark = QStringLiteral("#CONTENT#");
    QString page = pageTemplate();
    if (const qsizetype at = page.indexOf(headMark); at >= 0)
        page.replace(at, headMark.size(), headText);
    if (const qsizetype at = page.indexOf(contentMark); at >= 0)
        page.replace(at, contentMark.size(), contentText);
    return page;
}

// Places the head as assemblePage does, but in bytes and without filling the content. Returns the
// joined text and where #CONTENT# starts, or -1 when it is absent.
PageWithHead pageWithHead(const QList<QByteArrayView>& headPieces)
{
    // The converted template and the head marker's position are worked out on the first call and
    // reused afterwards.
    static const QByteArray templateText = pageTemplate().toUtf8();
    static const qsizetype headAt = templateText.indexOf("#HEAD#");
    static constexpr QByteArrayView headMark = "#HEAD#";

    PageWithHead page;
    // Without a head marker the pieces are dropped and the template is copied as it is.
    if (headAt < 0) {
        page.text = templateText;
    } else {
        // Reserves the exact size: template minus the six marker bytes plus every piece, so the
        // appends do not reallocate. A 1000-byte template with pieces of 10 and 20 bytes gives
        // 1024.
        qsizetype size = templateText.size() - headMark.size();
        for (const QByteArrayView piece : headPieces)
            size += piece.size();
        page.text.reserve(size);
        page.text.append(QByteArrayView(templateText).first(headAt));
        for (const QByteArrayView piece : headPieces)
            page.text.append(piece);
        page.text.append(QByteArrayView(templateText).sliced(headAt + headMark.size()));
    }
    // The marker may stand inside the head text, even across two of its pieces: found in the
    // joined text, as in the text form.
    page.contentAt = page.text.indexOf("#CONTENT#");
    return page;
}

} // namespace WebPageText
