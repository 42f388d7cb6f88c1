#include "svg/SvgPathData.h"

#include "platform/Errors.h"
#include "svg/SvgElement.h"
#include "svg/SvgGeometry.h"
#include "svg/SvgNumber.h"
#include "svg/SvgPaint.h"
#include "svg/SvgPellorError.h"
#include "svg/SvgStyle.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string_view>

namespace VelvaneSVGPellor {

namespace {

// One token of path data: a run of consecutive bytes of the text, so a view of it that costs no
// memory. A token that is one number throughout comes read.
struct PathToken {
    std::string_view text;
    // Whether the token is a complete number (isNumericToken), and then its value.
    bool number = false;
    double value = 0;
};

bool startsNumberToken(char b)
{
    return (b >= '0' && b <= '9') || b == '.' || b == '-' || b == '+' || b == 'e' || b == 'E';
}

// Splits prepared path text into command characters and number texts, one token at a time. A
// space or a comma ends a number text and is used up; a sign ends one unless it follows an
// exponent letter, a second decimal point ends one, and each begins the next; any other character
// ends one and is a token of its own.
class PathTokenizer {
public:
    explicit PathTokenizer(std::string_view bytes) : mAt(bytes.data()), mEnd(bytes.data() + bytes.size()) {}

    // Reads the next token into token; false when the text is used up.
    bool next(PathToken& token)
    {
        const char* p = mAt;
        while (p != mEnd && (*p == ' ' || *p == ','))
            ++p;
        if (p == mEnd) {
            mAt = p;
            return false;
        }
        const char* const start = p;
        if (!startsNumberToken(*p)) {
            mAt = p + 1;
            token = {std::string_view(start, 1), false, 0};
            return true;
        }
        bool hasDot = *p == '.';
        for (++p; p != mEnd; ++p) {
            const char b = *p;
            if ((b >= '0' && b <= '9') || b == 'e' || b == 'E')
                continue;
            if (b == '.' && !hasDot) {
                hasDot = true;
                continue;
            }
            if ((b == '-' || b == '+') && (p[-1] == 'e' || p[-1] == 'E'))
                continue;
            break;
        }
        token.text = std::string_view(start, std::size_t(p - start));
        if (p != mEnd && (*p == ' ' || *p == ','))
            ++p;
        mAt = p;
        if (!readWholeNumber(token)) {
            const NumberToken read = readNumberToken(token.text);
            token.number = read.whole;
            token.value = read.value;
        }
        return true;
    }

private:
    // Most numbers of path data are whole numbers of a few digits: one of at most
    // kMaxWholeDigits digits, with or without a minus sign, is read here, where the digits and the
    // value are both exact. False, with token unread, for any other text.
    static bool readWholeNumber(PathToken& token)
    {
        constexpr std::size_t kMaxWholeDigits = 15;
        const std::string_view text = token.text;
        const bool negative = text.front() == '-';
        const std::size_t first = negative ? 1 : 0;
        if (text.size() == first || text.size() - first > kMaxWholeDigits)
            return false;
        std::uint64_t value = 0;
        for (std::size_t i = first; i < text.size(); ++i) {
            const char b = text[i];
            if (b < '0' || b > '9')
                return false;
            value = value * 10 + std::uint64_t(b - '0');
        }
        token.number = true;
        token.value = negative ? -double(value) : double(value);
        return true;
    }

    const char* mAt;
    const char* mEnd;
};

} // namespace

std::vector<std::string> tokenizePathData(const QString& pathText)
{
    const QByteArray bytes = pathText.toUtf8();
    PathTokenizer tokenizer(std::string_view(bytes.constData(), std::size_t(bytes.size())));
    std::vector<std::string> tokens;
    PathToken token;
    while (tokenizer.next(token))
        tokens.emplace_back(token.text);
    return tokens;
}

bool isNumericToken(std::string_view token)
{
    std::size_t i = 0;
    const std::size_t n = token.size();
    auto digit = [&](std::size_t at) { return at < n && token[at] >= '0' && token[at] <= '9'; };
    if (i < n && (token[i] == '+' || token[i] == '-'))
        ++i;
    std::size_t mantissaDigits = 0;
    while (digit(i)) {
        ++i;
        ++mantissaDigits;
    }
    if (i < n && token[i] == '.') {
        ++i;
        while (digit(i)) {
            ++i;
            ++mantissaDigits;
        }
    }
    if (mantissaDigits == 0)
        return false;
    if (i < n && (token[i] == 'e' || token[i] == 'E')) {
        ++i;
        if (i < n && (token[i] == '+' || token[i] == '-'))
            ++i;
        if (!digit(i))
            return false;
        while (digit(i))
            ++i;
    }
    return i == n;
}

double angleBetweenVectors(double ux, double uy, double vx, double vy)
{
    const double pi = std::acos(-1.0);
    const double a = std::atan2(vy, vx) * (180 / pi);
    const double b = std::atan2(uy, ux) * (180 / pi);
    std::int64_t n = saturatedInt64(a - b);
    n = n % 360;
    if (n < 0)
        n += 360;
    return static_cast<double>(n);
}

namespace {

// The most points a path reserves room for before it knows how many it gets.
constexpr std::size_t kMaxReservedPoints = 1024;

struct Point {
    double x = 0;
    double y = 0;
};

bool isClose(std::string_view token)
{
    return token == "z" || token == "Z";
}

// The tokens of path data by position, read as the interpreter gets to them. The interpreter only
// ever reads the token at its position and the two after it, and its position never goes back, so
// a window of the last four tokens read is all that is kept.
class TokenStream {
public:
    explicit TokenStream(std::string_view bytes) : mTokenizer(bytes) {}

    // The token at index, or null when the data has fewer tokens. Index must not lie more than
    // three below the highest index asked for before.
    const PathToken* find(std::size_t index)
    {
        while (mRead <= index) {
            if (!mTokenizer.next(mWindow[mRead % kWindow]))
                return nullptr;
            ++mRead;
        }
        return &mWindow[index % kWindow];
    }
    bool has(std::size_t index) { return find(index) != nullptr; }
    // The token at index, which must exist.
    const PathToken& at(std::size_t index) { return *find(index); }

private:
    static constexpr std::size_t kWindow = 4;
    PathTokenizer mTokenizer;
    std::array<PathToken, kWindow> mWindow;
    // Tokens read from the text so far.
    std::size_t mRead = 0;
};

class PathInterpreter {
public:
    PathInterpreter(TokenStream& tokens, const Matrix& m, double arcTolerance)
        : mTokens(tokens), mMatrix(m), mArcTolerance(arcTolerance)
    {
    }

    PathDataResult run(double startX, double startY, std::size_t dataBytes)
    {
        // Path data spends about three bytes on a point; arcs and a larger guess can wait until
        // they come.
        mPath.reserve(int(std::min<std::size_t>(dataBytes / 3 + 2, kMaxReservedPoints)));
        mCurrent = {startX, startY};
        const Point start = map(mCurrent);
        mPath.moveTo(start.x, start.y);
        while (mTokens.has(mPos)) {
            const PathToken token = mTokens.at(mPos);
            const char command = token.text.size() == 1 ? token.text[0] : '\0';
            switch (command) {
            case 'A': case 'a': arc(command == 'a'); break;
            case 'C': case 'c': cubic(command == 'c'); break;
            case 'H': case 'h': horizontal(command == 'h'); break;
            case 'L': case 'l': line(command == 'l'); break;
            case 'M': case 'm': move(command == 'm'); break;
            case 'Q': case 'q': quadratic(command == 'q'); break;
            case 'S': case 's': smoothCubic(command == 's'); break;
            case 'T': case 't': smoothQuadratic(command == 't'); break;
            case 'V': case 'v': vertical(command == 'v'); break;
            case 'Z': case 'z':
                mClosed = true;
                mCurrent = mSubpathStart;
                clearCurveFlags();
                break;
            default:
                if (!token.number)
                    throw SVGException(2, QStringLiteral("Expected path command: ")
                                              + QString::fromLatin1(token.text.data(), static_cast<qsizetype>(token.text.size())));
                break;
            }
            if (!isClose(mTokens.at(mPos).text))
                mClosed = false;
            ++mPos;
        }
        return {mPath.take(), mClosed};
    }

private:
    Point map(Point p) const
    {
        transformPoint(p.x, p.y, mMatrix);
        return p;
    }

    double next()
    {
        ++mPos;
        const PathToken* token = mTokens.find(mPos);
        if (!token)
            throw OutOfBoundsException(QStringLiteral("The path data ends inside a command."));
        return token->number ? token->value : readNumber(token->text);
    }

    bool anotherSegment()
    {
        const PathToken* token = mTokens.find(mPos + 1);
        return token && token->number;
    }
    bool anotherPair() { return mTokens.has(mPos + 2) && mTokens.at(mPos + 1).number; }

    void clearCurveFlags()
    {
        mPreviousCubic = false;
        mPreviousQuadratic = false;
    }

    Point readPoint(bool relative, Point base)
    {
        const double x = next();
        const double y = next();
        return relative ? Point{base.x + x, base.y + y} : Point{x, y};
    }

    void lineToCurrent()
    {
        const Point p = map(mCurrent);
        mPath.lineTo(p.x, p.y);
    }

    void move(bool relative)
    {
        mCurrent = readPoint(relative, mCurrent);
        mSubpathStart = mCurrent;
        const Point p = map(mCurrent);
        mPath.moveTo(p.x, p.y);
        clearCurveFlags();
        while (anotherPair()) {
            mCurrent = readPoint(relative, mCurrent);
            lineToCurrent();
            clearCurveFlags();
        }
    }

    void line(bool relative)
    {
        do {
            mCurrent = readPoint(relative, mCurrent);
            lineToCurrent();
            clearCurveFlags();
        } while (anotherSegment());
    }

    void horizontal(bool relative)
    {
        do {
            const double x = next();
            mCurrent.x = relative ? mCurrent.x + x : x;
            lineToCurrent();
            clearCurveFlags();
        } while (anotherSegment());
    }

    void vertical(bool relative)
    {
        do {
            const double y = next();
            mCurrent.y = relative ? mCurrent.y + y : y;
            lineToCurrent();
            clearCurveFlags();
        } while (anotherSegment());
    }

    void cubic(bool relative)
    {
        do {
            const Point p = mCurrent;
            const Point c1 = map(readPoint(relative, p));
            const Point c2 = map(readPoint(relative, p));
            mCurrent = readPoint(relative, p);
            const Point end = map(mCurrent);
            mPath.cubicTo(c1.x, c1.y, c2.x, c2.y, end.x, end.y);
            mLastControl = c2;
            mPreviousCubic = true;
            mPreviousQuadratic = false;
        } while (anotherSegment());
    }

    // The first control point of a smooth curve: the reflection of the last one about the
    // current point when the segment before was of the same kind, else the current point.
    Point reflected(bool sameKindBefore) const
    {
        const Point here = map(mCurrent);
        if (!sameKindBefore)
            return here;
        return {2 * here.x - mLastControl.x, 2 * here.y - mLastControl.y};
    }

    void smoothCubic(bool relative)
    {
        do {
            const Point p = mCurrent;
            const Point c1 = reflected(mPreviousCubic);
            const Point c2 = map(readPoint(relative, p));
            mCurrent = readPoint(relative, p);
            const Point end = map(mCurrent);
            mPath.cubicTo(c1.x, c1.y, c2.x, c2.y, end.x, end.y);
            mLastControl = c2;
            mPreviousCubic = true;
            mPreviousQuadratic = false;
        } while (anotherSegment());
    }

    void quadratic(bool relative)
    {
        do {
            const Point p = mCurrent;
            const Point c = map(readPoint(relative, p));
            mCurrent = readPoint(relative, p);
            const Point end = map(mCurrent);
            mPath.quadTo(c.x, c.y, end.x, end.y);
            mLastControl = c;
            mPreviousQuadratic = true;
            mPreviousCubic = false;
        } while (anotherSegment());
    }

    void smoothQuadratic(bool relative)
    {
        do {
            const Point c = reflected(mPreviousQuadratic);
            mCurrent = readPoint(relative, mCurrent);
            const Point end = map(mCurrent);
            mPath.quadTo(c.x, c.y, end.x, end.y);
            mLastControl = c;
            mPreviousQuadratic = true;
            mPreviousCubic = false;
        } while (anotherSegment());
    }

    void arc(bool relative)
    {
        do {
            const Point p1 = mCurrent;
            double rx = next();
            double ry = next();
            const double rotation = next();
            const std::int64_t largeArc = saturatedInt64(next());
            const std::int64_t sweep = saturatedInt64(next());
            const Point p2 = readPoint(relative, p1);
            addArc(p1, p2, rx, ry, rotation, largeArc, sweep);
            mCurrent = p2;
            clearCurveFlags();
        } while (anotherSegment());
    }

    void addArc(Point p1, Point p2, double rx, double ry, double rotation, std::int64_t largeArc, std::int64_t sweep)
    {
        const double phi = rotation * kDegreesToRadians;
        const double cosPhi = std::cos(phi);
        const double sinPhi = std::sin(phi);
        const double hx = (p1.x - p2.x) / 2;
        const double hy = (p1.y - p2.y) / 2;
        const double x1p = cosPhi * hx + sinPhi * hy;
        const double y1p = -sinPhi * hx + cosPhi * hy;
        const double lambda = (x1p * x1p) / (rx * rx) + (y1p * y1p) / (ry * ry);
        if (lambda > 1) {
            rx *= std::sqrt(lambda);
            ry *= std::sqrt(lambda);
        }
        const double rx2 = rx * rx, ry2 = ry * ry;
        double q = (rx2 * ry2 - rx2 * y1p * y1p - ry2 * x1p * x1p) / (rx2 * y1p * y1p + ry2 * x1p * x1p);
        if (q < 0)
            q = 0;
        double k = std::sqrt(q);
        if (largeArc == sweep)
            k = -k;
        const double cxp = k * (rx * y1p / ry);
        const double cyp = k * (-(ry * x1p / rx));
        const double cx = cosPhi * cxp - sinPhi * cyp + (p1.x + p2.x) / 2;
        const double cy = sinPhi * cxp + cosPhi * cyp + (p1.y + p2.y) / 2;
        const double ux = (x1p - cxp) / rx, uy = (y1p - cyp) / ry;
        const double vx = (-x1p - cxp) / rx, vy = (-y1p - cyp) / ry;
        // Zero radii, an end point equal to the start and overflowing values give no angle.
        for (const double value : {ux, uy, vx, vy, cx, cy, rx, ry}) {
            if (!std::isfinite(value))
                return;
        }
        const std::int64_t theta1 = static_cast<std::int64_t>(angleBetweenVectors(1, 0, ux, uy));
        std::int64_t delta = static_cast<std::int64_t>(angleBetweenVectors(ux, uy, vx, vy));
        if (sweep == 0 && delta > 0)
            delta -= 360;
        else if (sweep == 1 && delta < 0)
            delta += 360;
        if (delta == 0)
            return;
        const double sign = delta > 0 ? 1 : -1;
        const double step = static_cast<double>(delta) / 360;
        double angle = static_cast<double>(theta1) + step;
        const double last = static_cast<double>(theta1 + delta) * sign;
        Matrix arcMatrix = matrixMultiply(mMatrix, translationMatrix(cx, cy));
        arcMatrix = matrixMultiply(arcMatrix, rotationMatrix(phi * kRadiansToDegrees));
        arcMatrix = matrixMultiply(arcMatrix, translationMatrix(-cx, -cy));
        auto lineToAngle = [&](double at) {
            double x = cx + rx * std::cos(at * kDegreesToRadians);
            double y = cy + ry * std::sin(at * kDegreesToRadians);
            transformPoint(x, y, arcMatrix);
            mPath.lineTo(x, y);
        };
        // The angles always advance by the same repeated additions, so the lines end where the
        // one-per-step outline ends; only every stride-th of its points is drawn, plus its last.
        const int stride = ellipseStride(arcMatrix, rx, ry, std::fabs(step) * kDegreesToRadians, mArcTolerance);
        int sinceDrawn = 0;
        double undrawn = 0;
        bool pending = false;
        // At most one line per step of a full turn, even where rounding would add another.
        for (int lines = 0; angle * sign <= last && lines <= 360; ++lines) {
            if (lines == 0 || ++sinceDrawn == stride) {
                lineToAngle(angle);
                sinceDrawn = 0;
                pending = false;
            } else {
                undrawn = angle;
                pending = true;
            }
            angle += step;
        }
        if (pending)
            lineToAngle(undrawn);
    }

    TokenStream& mTokens;
    const Matrix& mMatrix;
    const double mArcTolerance;
    std::size_t mPos = 0;
    PathBuilder mPath;
    Point mCurrent;
    Point mSubpathStart;
    Point mLastControl;
    bool mPreviousCubic = false;
    bool mPreviousQuadratic = false;
    bool mClosed = false;
};

} // namespace

PathDataResult buildPathData(const QString& d, const Matrix& m, double startX, double startY, double arcTolerance)
{
    const QByteArray bytes = d.toUtf8();
    return buildPathData(std::string_view(bytes.constData(), std::size_t(bytes.size())), m, startX, startY,
                         arcTolerance);
}

namespace {

bool isAsciiSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

bool isAscii(char c)
{
    return static_cast<unsigned char>(c) < 0x80;
}

} // namespace

PathDataResult buildPathData(std::string_view d, const Matrix& m, double startX, double startY, double arcTolerance)
{
    // Leading and trailing white space goes. Where the data begins or ends with a character
    // beyond ASCII, which may be white space too, the text's own trimming decides.
    while (!d.empty() && isAsciiSpace(d.front()))
        d.remove_prefix(1);
    while (!d.empty() && isAsciiSpace(d.back()))
        d.remove_suffix(1);
    QByteArray trimmedCopy;
    if (!d.empty() && (!isAscii(d.front()) || !isAscii(d.back()))) {
        trimmedCopy = QString::fromUtf8(d.data(), qsizetype(d.size())).trimmed().toUtf8();
        d = std::string_view(trimmedCopy.constData(), std::size_t(trimmedCopy.size()));
    }
    // A comma is one byte in UTF-8 and never part of another character; the tokenizer reads it
    // as the space it stands for.
    TokenStream tokens(d);
    return PathInterpreter(tokens, m, arcTolerance).run(startX, startY, d.size());
}

namespace {

// The result's path, leaving result without one. Handed to RenderPath so, the path has no other
// owner: the drawing layer's paths have no move, and a path still shared with result would be
// copied whole when the stroke closes it.
QPainterPath takePath(PathDataResult& result)
{
    QPainterPath path;
    path.swap(result.path);
    return path;
}

} // namespace

void render_path(const XmlNode& element, QPainter& g, const Matrix& m, const Json& inherited)
{
    const PreparedElement e = prepareElement(element, m, inherited);
    // The start point comes from what the parent hands down, not from the path's own x and y.
    const double startX = LookupDouble(inherited, "x", 0);
    const double startY = LookupDouble(inherited, "y", 0);
    const std::string* d = LookupText(e.merged, "d");
    PathDataResult result = buildPathData(d ? std::string_view(*d) : std::string_view(), e.combined, startX,
                                                startY, kDrawnArcTolerance);
    RenderPath(g, takePath(result), e.merged, strokeScale(e.combined), result.closed, true, true);
}

} // namespace VelvaneSVGPellor
