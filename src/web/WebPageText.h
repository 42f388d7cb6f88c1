#pragma once
// The fixed texts of a web-hosted control's page: the template, the head pieces the base adds, the
// loader markup and the scripts the base runs in the page.

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

namespace WebPageText {
// jQuery 2.1.1 (minified) exactly as bundled into the program's resources.
QByteArray bundledJQuery();
// The page template with its "#HEAD#" and "#CONTENT#" placeholders, jQuery inlined.
const QString& pageTemplate();

// Head pieces, in the order the base adds them after the control's own head text.
extern const QString bridgeScript;
extern const QString consoleHook;
extern const QString resizeHook;
extern const QString loaderStyle;
// Put after the control's own markup, over everything until the page is ready.
extern const QString loaderMarkup;

// Wraps a script so that an exception in it comes back to the host as an "exception" packet.
QString wrapScript(const QString& script);

// Reports the page's body focus changes to the host.
extern const QString bodyFocusHooks;
// Run at every document completion: calls the host's "ready" once the document is ready.
extern const QString documentReadyScript;
extern const QString loaderShowScript;
extern const QString loaderHideScript;

// The complete page: the template with the head text and the content text put in, first
// occurrence each, one after the other.
QString assemblePage(const QString& headText, const QString& contentText);

// The template with only the head put in, as UTF-8, and where the content goes in it: the first
// "#CONTENT#" (contentAt, -1 without one). The page is text before contentAt, the content, and
// the text after the marker.
struct PageWithHead {
    QByteArray text;
    qsizetype contentAt = -1;
    static constexpr qsizetype kContentMarkSize = 9;
};
PageWithHead pageWithHead(const QList<QByteArrayView>& headPieces);
} // namespace WebPageText
