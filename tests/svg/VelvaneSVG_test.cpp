#include "platform/Clock.h"
#include "platform/Errors.h"
#include "platform/Services.h"
#include "svg/VelvaneSVG.h"

#include <QPainter>
#include <QSet>
#include <gtest/gtest.h>
#include <limits>
#include <stdexcept>

// Reaches the class's shared state so each test starts from a process that has not used it yet.
struct VelvaneSVGTesting {
    static void reset()
    {
        VelvaneSVG::instance.reset();
        VelvaneSVG::initTime = 0;
        VelvaneSVG::mIsInitialized = false;
        VelvaneSVG::onInitialized.clear();
    }
    static bool hasInstance() { return VelvaneSVG::instance != nullptr; }
    static double initTime() { return VelvaneSVG::initTime; }
    static std::size_t queued() { return VelvaneSVG::onInitialized.size(); }
    static QString generateUUID(qint64 count) { return VelvaneSVG::GenerateUUID(count); }
    static void invokeDelegates() { VelvaneSVG::invokeDelegates(); }
};

namespace {

// A 20 x 10 document whose left half is red: stretching shows in where the red lands.
const QString kWideDocument = QStringLiteral(
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="20" height="10" viewBox="0 0 20 10">)"
    R"(<path fill="#FF0000" d="M0 0h10v10H0z"/></svg>)");

// A 24 x 24 document with a black square from (4, 4) to (20, 20).
const QString kSquareDocument = QStringLiteral(
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24">)"
    R"(<path d="M4 4h16v16H4z"/></svg>)");

// The same square under a root element named in capitals: the platform decoder finds no svg
// document in it, while our renderer matches element names ignoring case.
const QString kCapitalRootDocument = QStringLiteral(
    R"(<SVG xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24">)"
    R"(<path d="M4 4h16v16H4z"/></SVG>)");

class VelvaneSVGTest : public testing::Test {
protected:
    void SetUp() override { VelvaneSVGTesting::reset(); }
    void TearDown() override { VelvaneSVGTesting::reset(); }
};

bool isOpaqueColor(const QImage& picture, int x, int y, QRgb color)
{
    const QRgb pixel = picture.pixel(x, y);
    return qAlpha(pixel) == 255 && (pixel & 0xFFFFFF) == (color & 0xFFFFFF);
}

bool isTransparent(const QImage& picture, int x, int y)
{
    return qAlpha(picture.pixel(x, y)) == 0;
}

} // namespace

TEST_F(VelvaneSVGTest, RenderRefusesEmptyTextAndSizesBelowOne)
{
    struct Case {
        QString svg;
        qint64 width;
        qint64 height;
    };
    const Case cases[] = {
        {QString(), 24, 24},      {kSquareDocument, 0, 24},  {kSquareDocument, 24, 0},
        {kSquareDocument, -1, 24}, {kSquareDocument, 24, -7}, {kSquareDocument, std::numeric_limits<qint64>::min(), 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " empty: " << c.svg.isEmpty());
        EXPECT_TRUE(VelvaneSVG::Render(c.svg, c.width, c.height).isNull());
    }
    // Refusing still leaves the class initialised, without the clock-stamped Initialize.
    EXPECT_TRUE(VelvaneSVGTesting::hasInstance());
    EXPECT_TRUE(VelvaneSVG::IsInitialized());
    EXPECT_EQ(VelvaneSVGTesting::initTime(), 0);
}

TEST_F(VelvaneSVGTest, RenderBeforeInitializeDrawsAtExactlyTheRequestedSize)
{
    ASSERT_FALSE(VelvaneSVG::IsInitialized());
    const QImage picture = VelvaneSVG::Render(kSquareDocument, 48, 48);
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.size(), QSize(48, 48));
    EXPECT_TRUE(VelvaneSVG::IsInitialized());
    // The square from 4 to 20 user units lands at 8 to 40 pixels.
    EXPECT_TRUE(isTransparent(picture, 2, 2));
    EXPECT_TRUE(isOpaqueColor(picture, 24, 24, 0x000000));
    EXPECT_TRUE(isOpaqueColor(picture, 9, 9, 0x000000));
    EXPECT_TRUE(isTransparent(picture, 45, 45));
}

TEST_F(VelvaneSVGTest, RenderStretchesWhateverTheAspectRatio)
{
    // 20 x 10 drawn into 40 x 40: the red left half fills columns 0 to 19 from top to bottom.
    const QImage picture = VelvaneSVG::Render(kWideDocument, 40, 40);
    ASSERT_EQ(picture.size(), QSize(40, 40));
    for (int y : {1, 20, 38}) {
        SCOPED_TRACE(y);
        EXPECT_TRUE(isOpaqueColor(picture, 2, y, 0xFF0000));
        EXPECT_TRUE(isOpaqueColor(picture, 17, y, 0xFF0000));
        EXPECT_TRUE(isTransparent(picture, 22, y));
        EXPECT_TRUE(isTransparent(picture, 38, y));
    }
}

TEST_F(VelvaneSVGTest, DecodedPictureOfAnotherSizeIsStretchedToTheRequestedOne)
{
    // A decoder that ignores the requested size: its 2 x 1 picture must still fill 10 x 6.
    VelvaneSVG::DecoderOverride decoder([](const QByteArray&, const QSize&) {
        QImage picture(2, 1, QImage::Format_ARGB32_Premultiplied);
        picture.setPixel(0, 0, 0xFFFF0000);
        picture.setPixel(1, 0, 0xFF0000FF);
        return picture;
    });
    const QImage picture = VelvaneSVG::Render(kSquareDocument, 10, 6);
    ASSERT_EQ(picture.size(), QSize(10, 6));
    EXPECT_TRUE(isOpaqueColor(picture, 0, 0, 0xFF0000));
    EXPECT_TRUE(isOpaqueColor(picture, 1, 5, 0xFF0000));
    EXPECT_TRUE(isOpaqueColor(picture, 9, 5, 0x0000FF));
    EXPECT_TRUE(isOpaqueColor(picture, 8, 0, 0x0000FF));
}

TEST_F(VelvaneSVGTest, AnyPlatformFailureFallsBackToOurRenderer)
{
    struct Case {
        const char* what;
        VelvaneSVG::Decoder decoder;
    };
    const Case cases[] = {
        {"no picture", [](const QByteArray&, const QSize&) { return QImage(); }},
        {"empty picture", [](const QByteArray&, const QSize&) { return QImage(0, 0, QImage::Format_ARGB32); }},
        {"system error", [](const QByteArray&, const QSize&) -> QImage { throw std::runtime_error("decoder broke"); }},
        {"our error", [](const QByteArray&, const QSize&) -> QImage { throw IOException("unreadable", 5); }},
        {"anything thrown", [](const QByteArray&, const QSize&) -> QImage { throw 42; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int calls = 0;
        VelvaneSVG::DecoderOverride decoder([&](const QByteArray& data, const QSize& size) {
            ++calls;
            EXPECT_EQ(data, kSquareDocument.toUtf8());
            EXPECT_EQ(size, QSize(48, 48));
            return c.decoder(data, size);
        });
        QImage picture;
        EXPECT_NO_THROW(picture = VelvaneSVG::Render(kSquareDocument, 48, 48));
        EXPECT_EQ(calls, 1);
        ASSERT_EQ(picture.size(), QSize(48, 48));
        EXPECT_TRUE(isOpaqueColor(picture, 24, 24, 0x000000));
        EXPECT_TRUE(isOpaqueColor(picture, 10, 38, 0x000000));
        EXPECT_TRUE(isTransparent(picture, 3, 3));
        EXPECT_TRUE(isTransparent(picture, 44, 44));
    }
}

TEST_F(VelvaneSVGTest, DocumentThePlatformRejectsIsStillDrawn)
{
    ASSERT_TRUE(VelvaneSVG::platformDecode(kCapitalRootDocument.toUtf8(), QSize(24, 24)).isNull());
    const QImage picture = VelvaneSVG::Render(kCapitalRootDocument, 12, 12);
    ASSERT_EQ(picture.size(), QSize(12, 12));
    EXPECT_TRUE(isOpaqueColor(picture, 6, 6, 0x000000));
    EXPECT_TRUE(isTransparent(picture, 0, 0));
    EXPECT_TRUE(isTransparent(picture, 11, 11));
}

TEST_F(VelvaneSVGTest, TextGivenAsUtf8DrawsTheSameOnBothPaths)
{
    // A document with text beyond ASCII, so that the two forms differ in their bytes.
    const QString svg = kSquareDocument + QStringLiteral("<!-- \u00e9t\u00e9 \u2713 -->");
    const QImage platform = VelvaneSVG::Render(svg.toUtf8(), 20, 20);
    ASSERT_EQ(platform.size(), QSize(20, 20));
    EXPECT_EQ(platform, VelvaneSVG::Render(svg, 20, 20));
    EXPECT_TRUE(isOpaqueColor(platform, 10, 10, 0x000000));

    QByteArray handed;
    VelvaneSVG::DecoderOverride decoder([&](const QByteArray& data, const QSize&) {
        handed = data;
        return QImage();
    });
    const QImage fallback = VelvaneSVG::Render(svg.toUtf8(), 20, 20);
    EXPECT_EQ(handed, svg.toUtf8());
    ASSERT_EQ(fallback.size(), QSize(20, 20));
    EXPECT_EQ(fallback, VelvaneSVG::Render(svg, 20, 20));
    EXPECT_TRUE(isOpaqueColor(fallback, 10, 10, 0x000000));
    EXPECT_TRUE(VelvaneSVG::Render(QByteArray(), 20, 20).isNull());
}

TEST_F(VelvaneSVGTest, NoPictureWhenNeitherPathCanDraw)
{
    VelvaneSVG::DecoderOverride decoder([](const QByteArray&, const QSize&) { return QImage(); });
    // No view box: our renderer cannot size the document.
    const QString noViewBox = QStringLiteral(R"(<svg xmlns="http://www.w3.org/2000/svg"><path d="M0 0h4v4H0z"/></svg>)");
    for (const QString& svg : {noViewBox, QStringLiteral("<svg"), QStringLiteral("plain text")}) {
        SCOPED_TRACE(svg.toStdString());
        QImage picture;
        EXPECT_NO_THROW(picture = VelvaneSVG::Render(svg, 16, 16));
        EXPECT_TRUE(picture.isNull());
    }
}

TEST_F(VelvaneSVGTest, SizesNoPictureCanHaveGiveNoPicture)
{
    const qint64 huge = qint64(std::numeric_limits<int>::max()) + 1;
    EXPECT_TRUE(VelvaneSVG::Render(kSquareDocument, huge, 4).isNull());
    EXPECT_TRUE(VelvaneSVG::Render(kSquareDocument, 4, std::numeric_limits<qint64>::max()).isNull());
}

TEST_F(VelvaneSVGTest, ToPictureKeepsTheNaturalSizeOnlyWhenBothSizesAreNegative)
{
    const QImage natural = VelvaneSVG::ToPicture(kSquareDocument, -1, -1);
    ASSERT_EQ(natural.size(), QSize(24, 24));
    EXPECT_TRUE(isOpaqueColor(natural, 12, 12, 0x000000));
    EXPECT_TRUE(isTransparent(natural, 1, 1));

    const QImage scaled = VelvaneSVG::ToPicture(kSquareDocument, 48, 48);
    ASSERT_EQ(scaled.size(), QSize(48, 48));
    EXPECT_TRUE(isOpaqueColor(scaled, 38, 38, 0x000000));
    EXPECT_TRUE(isTransparent(scaled, 42, 42));

    EXPECT_TRUE(VelvaneSVG::ToPicture(QString(), -1, -1).isNull());
    // One negative side alone is no natural size and no picture size.
    EXPECT_TRUE(VelvaneSVG::ToPicture(kSquareDocument, -1, 48).isNull());
}

TEST_F(VelvaneSVGTest, DrawSVGPlacesTheRenderingAndHonoursItsLimits)
{
    struct Case {
        const char* what;
        double x;
        int shift; // the painter's translation to the left, to see drawing placed at the limit
        bool drawn;
    };
    // x is compared with the context's width: equal still draws, greater draws nothing.
    const Case cases[] = {
        {"inside", 2, 0, true},
        {"at the width", 40, 30, true},
        {"beyond the width", 41, 30, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QImage context(40, 40, QImage::Format_ARGB32_Premultiplied);
        context.fill(Qt::transparent);
        {
            QPainter painter(&context);
            painter.translate(-c.shift, 0);
            VelvaneSVG::DrawSVG(painter, kSquareDocument, c.x, 2, -1, -1, 0, 0, -1, -1);
        }
        // Natural size at (x, 2): the square's middle lands at (x - shift + 12, 14).
        const int middle = int(c.x) - c.shift + 12;
        EXPECT_EQ(isOpaqueColor(context, middle, 14, 0x000000), c.drawn);
        EXPECT_TRUE(isTransparent(context, middle, 3));
    }

    // Source rectangles: the right half of the rendering stretched over 20 x 40.
    QImage context(40, 40, QImage::Format_ARGB32_Premultiplied);
    context.fill(Qt::transparent);
    {
        QPainter painter(&context);
        VelvaneSVG::DrawSVG(painter, kSquareDocument, 0, 0, 20, 40, 12, 0, 12, 24);
        // A source start beyond the rendering draws nothing.
        VelvaneSVG::DrawSVG(painter, kSquareDocument, 20, 0, 20, 40, 25, 0, 12, 24);
    }
    EXPECT_TRUE(isOpaqueColor(context, 5, 20, 0x000000));
    EXPECT_TRUE(isTransparent(context, 18, 20));
    EXPECT_TRUE(isTransparent(context, 5, 3));
    for (int x = 20; x < 40; x += 3)
        EXPECT_TRUE(isTransparent(context, x, 20));
}

TEST_F(VelvaneSVGTest, InitializeRecordsItsStartAndCallsBackOnceInitialised)
{
    auto clock = std::make_shared<FakeClock>();
    ServicesOverride services(nullptr, clock);
    int calls = 0;
    VelvaneSVG::Initialize([&] { ++calls; });
    EXPECT_TRUE(VelvaneSVG::IsInitialized());
    EXPECT_EQ(VelvaneSVGTesting::initTime(), double(clock->monotonicMicroseconds()));
    // The first call's callback waits in the queue: it is not called at once.
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(VelvaneSVGTesting::queued(), 1u);

    VelvaneSVG::Initialize([&] { calls += 10; });
    EXPECT_EQ(calls, 10);
    EXPECT_EQ(VelvaneSVGTesting::queued(), 1u);
    VelvaneSVG::Initialize();
    EXPECT_EQ(calls, 10);
}

TEST_F(VelvaneSVGTest, InitializeQueuesWhileUnderWayAndDelegatesRunInOrder)
{
    auto clock = std::make_shared<FakeClock>();
    ServicesOverride services(nullptr, clock);
    std::vector<int> order;
    VelvaneSVG::Initialize([&] { order.push_back(1); });
    const double started = VelvaneSVGTesting::initTime();
    VelvaneSVG::setIsInitialized(false);
    clock->advanceMs(5);
    VelvaneSVG::Initialize([&] {
        order.push_back(2);
        // Queued during the run: called in the same run.
        VelvaneSVG::Initialize([&] { order.push_back(3); });
    });
    VelvaneSVG::Initialize();
    EXPECT_EQ(VelvaneSVGTesting::initTime(), started);
    EXPECT_EQ(VelvaneSVGTesting::queued(), 2u);
    EXPECT_TRUE(order.empty());

    VelvaneSVGTesting::invokeDelegates();
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(VelvaneSVGTesting::queued(), 0u);
    // Still not initialised, so Render gives nothing even for a good document.
    EXPECT_TRUE(VelvaneSVG::Render(kSquareDocument, 8, 8).isNull());
}

TEST_F(VelvaneSVGTest, GenerateUUIDGivesThatManyLetters)
{
    const QString first = VelvaneSVGTesting::generateUUID(50);
    const QString second = VelvaneSVGTesting::generateUUID(50);
    ASSERT_EQ(first.size(), 50);
    for (QChar c : first)
        EXPECT_TRUE((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')) << int(c.unicode());
    EXPECT_NE(first, second);
    EXPECT_TRUE(VelvaneSVGTesting::generateUUID(0).isEmpty());
    EXPECT_TRUE(VelvaneSVGTesting::generateUUID(-4).isEmpty());
    EXPECT_EQ(VelvaneSVGTesting::generateUUID(1).size(), 1);

    // Every letter is drawn: 10,000 draws leave none of the 52 out unless the draw is not uniform.
    QSet<QChar> seen;
    for (int i = 0; i < 200; ++i) {
        for (QChar c : VelvaneSVGTesting::generateUUID(50))
            seen.insert(c);
    }
    EXPECT_EQ(seen.size(), 52);
}
