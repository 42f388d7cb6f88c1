// Malformed and hostile documents: each must end without a picture (or, for absurd numbers,
// with nothing drawn), quickly, and without touching memory it does not own.

#include "svg/VelvaneSVGPellor.h"

#include <ctime>
#include <gtest/gtest.h>

using namespace VelvaneSVGPellor;

namespace {

// Wraps body in an svg root that declares the SVG and xlink namespaces. By default the root has a
// 16 x 16 viewBox, which is the picture size the second test expects. Cases that test root sizes
// pass their own attribute text instead.
QString document(const QString& body, const char* root = "viewBox='0 0 16 16'")
{
    return QStringLiteral("<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' %1>%2</svg>")
        .arg(QString::fromLatin1(root), body);
}

// Puts depth copies of open before inner and depth copies of close after it. For example,
// nested("<g>", "</g>", 2, "x") gives "<g><g>x</g></g>", and the deep nesting case uses 5000
// levels.
QString nested(const char* open, const char* close, int depth, const QString& inner)
{
    QString text;
    for (int i = 0; i < depth; ++i)
        text += QString::fromLatin1(open);
    text += inner;
    for (int i = 0; i < depth; ++i)
        text += QString::fromLatin1(close);
    return text;
}

// Exponential fan-out through "use": level k draws level k-1 twice.
QString useBomb(int levels)
{
    // Level 0 is a single path, and each group k uses level k-1 twice. With 40 levels the text
    // grows only linearly, but following every reference draws that path 2^40 times.
    QString defs = QStringLiteral("<path id='l0' d='M0 0 h1 v1 z'/>");
    for (int k = 1; k <= levels; ++k)
        defs += QStringLiteral("<g id='l%1'><use xlink:href='#l%2'/><use xlink:href='#l%2'/></g>").arg(k).arg(k - 1);
    return document(QStringLiteral("<defs>%1</defs><use xlink:href='#l%2'/>").arg(defs).arg(levels));
}

// A chain of distinct references, each group using the next one: deep, but no loop.
QString useChain(int links)
{
    // Group c0 uses c1, c1 uses c2, and so on up to the path with id c<links>. With 3000 links
    // each reference is followed 3000 deep, but no id repeats along the way.
    QString defs;
    for (int k = 0; k < links; ++k)
        defs += QStringLiteral("<g id='c%1'><use xlink:href='#c%2'/></g>").arg(k).arg(k + 1);
    defs += QStringLiteral("<path id='c%1' d='M0 0 h1 v1 z'/>").arg(links);
    return document(QStringLiteral("<defs>%1</defs><use xlink:href='#c0'/>").arg(defs));
}

// The budget is the renderer's own work, measured as this thread's CPU time so that a busy
// machine does not count against it; sanitizer builds run about three times slower.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_UNDEFINED__)
constexpr qint64 kTimeLimitMs = 3000;
#else
// Compared against CpuTimer::elapsed, which is in milliseconds.
constexpr qint64 kTimeLimitMs = 1000;
#endif

// Records this thread's CPU time when it is built; elapsed gives the whole milliseconds used since
// then. Each case builds its own timer just before it calls ToPicture.
class CpuTimer {
public:
    CpuTimer() { mStart = now(); }
    qint64 elapsed() const { return (now() - mStart) / 1'000'000; }

private:
    static qint64 now()
    {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        // Seconds and nanoseconds are combined into one 64-bit nanosecond count; elapsed divides
        // the difference by one million to get milliseconds.
        return qint64(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
    }
    qint64 mStart = 0;
};

} // namespace

TEST(SvgRobustnessTest, MalformedDocumentsGiveNoPictureQuickly)
{
    struct Case {
        const char* name;
        QString svg;
    };
    // Each case must end with no picture and a non-empty reason. Among them are reference cycles,
    // fan-out, long chains, images that do not decode, root sizes that are huge, negative or zero,
    // deep nesting, unclosed markup and entities. In the entity case each level repeats the one
    // below ten times: a is 10 characters, b 100, and so on up to f at 10^6, so the path data
    // would come to 10^7 characters.
    const Case cases[] = {
        {"path data runs out", document(QStringLiteral("<path d='M0 0 L10'/>"))},
        {"arc runs out", document(QStringLiteral("<path d='M0 0 A5 5 0 0 1'/>"))},
        {"css declaration before a rule", document(QStringLiteral("<style>@charset x; .a{fill:red}</style>"))},
        {"empty style element", document(QStringLiteral("<style/>"))},
        {"empty style element in defs", document(QStringLiteral("<defs><style type='text/css'></style></defs>"))},
        {"use refers to itself", document(QStringLiteral("<use id='u' xlink:href='#u'/>"))},
        {"use refers to its group", document(QStringLiteral("<g id='g'><use xlink:href='#g'/></g>"))},
        {"use loop", document(QStringLiteral("<defs><use id='a' xlink:href='#b'/><use id='b' xlink:href='#a'/></defs>"
                                             "<use xlink:href='#a'/>"))},
        {"use fan-out", useBomb(40)},
        {"long use chain", useChain(3000)},
        {"image that does not decode", document(QStringLiteral("<image xlink:href='data:image/png;base64,AAAAAAAA'/>"))},
        {"image of text", document(QStringLiteral("<image xlink:href='x,not a picture at all'/>"))},
        {"huge root width", document(QString(), "viewBox='0 0 16 16' width='1e9' height='16'")},
        {"huge root percentage", document(QString(), "viewBox='0 0 16 16' width='1e300%'")},
        {"negative root height", document(QString(), "viewBox='0 0 16 16' height='-5'")},
        {"huge view box", document(QString(), "viewBox='0 0 1e30 1e30'")},
        {"huge view box area", document(QString(), "viewBox='0 0 30000 30000'")},
        {"zero view box", document(QString(), "viewBox='0 0 0 16'")},
        {"deep nesting", document(nested("<g>", "</g>", 5000, QString()))},
        {"unclosed", document(QStringLiteral("<g><path d='M0 0'/>")).chopped(6)},
        {"undeclared entity", document(QStringLiteral("<path d='&bad;'/>"))},
        {"entity expansion", QStringLiteral("<!DOCTYPE svg [<!ENTITY a 'aaaaaaaaaa'><!ENTITY b '&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;'>"
                                            "<!ENTITY c '&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;'><!ENTITY d '&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;'>"
                                            "<!ENTITY e '&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;'><!ENTITY f '&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;'>]>"
                                            "<svg viewBox='0 0 4 4'><path d='&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;'/></svg>")},
        {"bad path byte", document(QStringLiteral("<path d='M0 0 L1 1 \u00e9'/>"))},
        {"use inside a nested svg", document(QStringLiteral("<svg><svg><use xlink:href='#gone'/></svg></svg>"))},
    };
    for (const Case& c : cases) {
        const CpuTimer timer;
        QString reason;
        const std::optional<QImage> picture = ToPicture(c.svg, &reason);
        EXPECT_FALSE(picture) << c.name;
        // A refusal must also say why, so an empty reason fails even when there is no picture.
        EXPECT_FALSE(reason.isEmpty()) << c.name;
        EXPECT_LT(timer.elapsed(), kTimeLimitMs) << c.name;
    }
}

TEST(SvgRobustnessTest, AbsurdNumbersStayBoundedAndDrawNothingOutOfRange)
{
    struct Case {
        const char* name;
        QString body;
        bool drawsNothing;
    };
    // These documents must still give a 16 x 16 picture. Where drawsNothing is true, every pixel
    // must stay transparent. Where it is false, only the time limit and the size are checked,
    // because some pixels may be drawn.
    const Case cases[] = {
        {"overflowing radius", QStringLiteral("<circle cx='8' cy='8' r='1e999' fill='#f00'/>"), true},
        {"overflowing transform",
         QStringLiteral("<g transform='scale(1e300)'><g transform='scale(1e300)'>"
                        "<path fill='#f00' stroke='#f00' d='M0 0 h4 v4 h-4 z'/></g></g>"),
         true},
        {"infinite stroke width", QStringLiteral("<path fill='none' stroke='#f00' stroke-width='1e999' d='M0 8 h16'/>"), true},
        {"singular matrix",
         QStringLiteral("<path fill='#f00' transform='matrix(0 0 0 0 0 0)' stroke='#f00' d='M0 0 h16 v16 z'/>"), true},
        {"huge arc radii", QStringLiteral("<path fill='#f00' d='M0 0 A1e308 1e308 1e308 1 1 1e308 -1e308 z'/>"), true},
        {"far away image",
         QStringLiteral("<image transform='rotate(30) scale(1e200)' xlink:href='data:image/png;base64,"
                        "iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAYAAABytg0kAAAAEUlEQVR4nGP4z8DwH4QZYAwA"
                        "R8oH+WdZbrcAAAAASUVORK5CYII='/>"),
         false},
        {"overflowing polygon points", QStringLiteral("<polygon fill='#f00' stroke='#f00' points='1e999,1e999 -1e999,5 5,-1e999'/>"), true},
        {"polygon under overflowing scale",
         QStringLiteral("<g transform='scale(1e300)'><polygon transform='scale(1e300)' fill='#f00' points='0,0 4,0 4,4'/></g>"), true},
        {"overflowing rectangle", QStringLiteral("<rect fill='#f00' x='-1e999' width='1e999' height='1e999' rx='1e999'/>"), true},
        {"huge rectangle corner", QStringLiteral("<rect fill='#f00' width='16' height='16' rx='1e999' ry='1e-300'/>"), false},
        {"overflowing font size", QStringLiteral("<text fill='#f00' y='8' font-size='1e999'>Hello</text>"), true},
        {"font size beyond single precision", QStringLiteral("<text fill='#f00' y='8' font-size='1e300'>Hello</text>"), true},
        {"text far away", QStringLiteral("<text fill='#f00' x='1e300' y='-1e300'>Hello</text>"), true},
        {"text under a mirrored overflowing scale",
         QStringLiteral("<text fill='#f00' transform='scale(-1e300)' y='8'>Hello</text>"), true},
        {"text under a near-vertical skew", QStringLiteral("<text fill='#f00' transform='skewX(90)' y='8'>Hello</text>"), false},
        {"text under an overflowing rotation",
         QStringLiteral("<text fill='#f00' transform='rotate(30) scale(1e300)' y='8'>Hello</text>"), false},
        {"long text", QStringLiteral("<text fill='#f00' y='8'>%1</text>").arg(QString(5000, QLatin1Char('W'))), false},
        {"transformed text too large for a picture",
         QStringLiteral("<text fill='#f00' transform='rotate(30)' font-size='1e6'>Hello</text>"), false},
        {"transformed text too wide for a picture",
         QStringLiteral("<text fill='#f00' y='8' transform='skewX(10)'>%1</text>").arg(QString(3000, QLatin1Char('W'))), false},
        {"long transformed text",
         QStringLiteral("<text fill='#f00' y='8' transform='rotate(1)'>%1</text>").arg(QString(1000, QLatin1Char('W'))), false},
        {"long font family", QStringLiteral("<text y='8' font-family='%1'>Hi</text>").arg(QString(20000, QLatin1Char('x'))), false},
        {"many tspans", QStringLiteral("<text y='8'>%1</text>").arg(QStringLiteral("<tspan x='1'>i</tspan>").repeated(1000)), false},
        {"long point list", QStringLiteral("<polyline fill='none' stroke='#f00' points='%1'/>").arg(QStringLiteral("0,0 16,16 ").repeated(10000)), false},
        {"tiny dashes on a long line",
         QStringLiteral("<path fill='none' stroke='#f00' stroke-dasharray='0.0001' d='M0 8 h1e6 v1e6 h-1e6 z'/>"), false},
    };
    for (const Case& c : cases) {
        const CpuTimer timer;
        QString reason;
        const std::optional<QImage> picture = ToPicture(document(c.body), &reason);
        // Timing is checked before the ASSERT below, so a case that is both slow and refused
        // reports both.
        EXPECT_LT(timer.elapsed(), kTimeLimitMs) << c.name;
        // ASSERT stops the test at the first case that gives no picture, printing the renderer's
        // reason.
        ASSERT_TRUE(picture) << c.name << ": " << reason.toStdString();
        EXPECT_EQ(picture->size(), QSize(16, 16)) << c.name;
        // ASSERT inside the pixel loop stops at the first drawn pixel, rather than reporting up to
        // 256 failures for one case.
        if (c.drawsNothing) {
            const QImage pixels = picture->convertToFormat(QImage::Format_ARGB32);
            for (int y = 0; y < 16; ++y) {
                for (int x = 0; x < 16; ++x)
                    ASSERT_EQ(qAlpha(pixels.pixel(x, y)), 0) << c.name << " at " << x << "," << y;
            }
        }
    }
}
