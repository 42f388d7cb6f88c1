/*
 * Tests VelvaneMaterialIcons, which reads JSON icon data nested as category, icon name, style and
 * size key "24px" holding SVG text, and renders an icon to a QImage, optionally tinted with a
 * colour. FixtureIconsTest swaps in a small fixture data set through DataOverride; the other tests
 * use the embedded data. VelvaneMaterialIconsTesting reaches into the class to look up raw icon
 * objects, and to replace the data source while dropping the cached shared instance, so the next
 * call reads the data again. Pixel checks go through an alpha histogram and carriesOnly, and the
 * last test saves a contact sheet of rendered icons as a PNG.
 */
#include "TestSupport.h"
#include "platform/Errors.h"
#include "platform/Json.h"
#include "svg/VelvaneMaterialIcons.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include <map>

using Category = VelvaneMaterialIcons::IconCategories;
using Style = VelvaneMaterialIcons::IconTypes;

// Reaches the icon set's private lookups and its data source.
struct VelvaneMaterialIconsTesting {
    static const Json& iconObject(Category category, const QString& name)
    {
        // Goes through sharedInstance, so the lookup uses the same cached data as Render and
        // Names.
        return VelvaneMaterialIcons::sharedInstance().iconObject(category, name);
    }
    static void setDataSource(std::function<QByteArray()> source)
    {
        // Dropping the instance after setting the source makes the next call build from the new
        // source; otherwise the cached data would still be served.
        VelvaneMaterialIcons::dataSource = std::move(source);
        VelvaneMaterialIcons::instance.reset();
    }
    static bool hasInstance() { return VelvaneMaterialIcons::instance != nullptr; }
};

namespace {

// Colours are 0xRRGGBB. The top byte counts transparency, so zero, as here, means fully opaque.
constexpr VelvaneMaterialIcons::Color kLight = 0xF8F9FA;
constexpr VelvaneMaterialIcons::Color kDark = 0x343A40;

struct WindowIcon {
    Category category;
    const char* name;
};

// The icons the project window and the build step editor show.
const WindowIcon kWindowIcons[] = {
    {Category::Action, "settings"},
    {Category::Action, "build"},
    {Category::Action, "dynamic_form"},
    {Category::Editor, "format_list_bulleted"},
    {Category::Content, "add_circle_outline"},
    {Category::Content, "remove_circle_outline"},
    {Category::Device, "devices"},
};

// The order fixes which style each sample row draws and the style index s used in the contact
// sheet.
const Style kAllStyles[] = {Style::Filled, Style::Outlined, Style::Round, Style::Sharp, Style::TwoTone};

QByteArray fixtureData()
{
    // Read from the source tree on each call, so every override gets its own copy of the bytes.
    return readTextFile(sourceDir() + QStringLiteral("/tests/svg/fixtures/icons/icons.json"));
}

// Serves the small fixture data set instead of the embedded one.
class FixtureIconsTest : public testing::Test {
protected:
    VelvaneMaterialIcons::DataOverride data{fixtureData()};
};

std::map<int, int> alphaHistogram(const QImage& picture)
{
    // Maps each alpha value, 0 to 255, to the number of pixels that have it.
    std::map<int, int> histogram;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            ++histogram[qAlpha(picture.pixel(x, y))];
    return histogram;
}

// Both bounds are inclusive; countAlphaBetween(p, 255, 255) counts the fully opaque pixels.
int countAlphaBetween(const QImage& picture, int low, int high)
{
    int count = 0;
    for (const auto& [alpha, pixels] : alphaHistogram(picture))
        if (alpha >= low && alpha <= high)
            count += pixels;
    return count;
}

// The summed opacity of the picture, in fully opaque pixels.
double coverage(const QImage& picture)
{
    // For example, two pixels at alpha 255 and one at 51 give 2.2.
    double sum = 0;
    for (const auto& [alpha, pixels] : alphaHistogram(picture))
        sum += alpha / 255.0 * pixels;
    return sum;
}

// Every pixel with any opacity is the colour at that opacity, exactly as a premultiplied pixel.
::testing::AssertionResult carriesOnly(const QImage& picture, VelvaneMaterialIcons::Color color)
{
    // After converting to premultiplied form, each pixel can be compared directly with the result
    // of qPremultiply.
    const QImage pixels = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < pixels.height(); ++y) {
        for (int x = 0; x < pixels.width(); ++x) {
            const QRgb pixel = reinterpret_cast<const QRgb*>(pixels.constScanLine(y))[x];
            // The expected value takes the colour's RGB but the pixel's own alpha. Only the colour
            // is checked, not how much the pixel is covered.
            const QRgb expected = qPremultiply(qRgba(qRed(color), qGreen(color), qBlue(color), qAlpha(pixel)));
            // Fully transparent pixels are skipped because their colour channels carry nothing.
            if (qAlpha(pixel) > 0 && pixel != expected)
                return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is " << std::hex << pixel
                                                     << " instead of " << expected;
        }
    }
    return ::testing::AssertionSuccess();
}

} // namespace

TEST(VelvaneMaterialIconsTest, WindowIconsRenderTintedOnTransparentCorners)
{
    for (const WindowIcon& icon : kWindowIcons) {
        for (VelvaneMaterialIcons::Color color : {kLight, kDark}) {
            SCOPED_TRACE(testing::Message() << icon.name << " " << std::hex << color);
            const QImage picture =
                VelvaneMaterialIcons::Render(icon.category, Style::Round, QString::fromLatin1(icon.name), color, 18, 18);
            ASSERT_EQ(picture.size(), QSize(18, 18));
            // The four corners, from (0, 0) to (17, 17), must stay fully transparent.
            for (QPoint corner : {QPoint(0, 0), QPoint(17, 0), QPoint(0, 17), QPoint(17, 17)})
                EXPECT_EQ(qAlpha(picture.pixel(corner)), 0) << corner.x() << "," << corner.y();
            EXPECT_TRUE(carriesOnly(picture, color));
            // Outlines are thin at 18 pixels, yet every icon has a solid core and covers a fair area.
            EXPECT_GE(countAlphaBetween(picture, 255, 255), 12);
            EXPECT_GE(coverage(picture), 30.0);
        }
    }
}

TEST(VelvaneMaterialIconsTest, WithoutColourTheIconKeepsItsBlackShapes)
{
    // std::nullopt asks for no tint, so the icon's own black fill is kept.
    const QImage picture = VelvaneMaterialIcons::Render(Category::Action, Style::Round, QStringLiteral("settings"),
                                                        std::nullopt, 18, 18);
    ASSERT_EQ(picture.size(), QSize(18, 18));
    EXPECT_EQ(qAlpha(picture.pixel(0, 0)), 0);
    EXPECT_TRUE(carriesOnly(picture, 0x000000));
    EXPECT_GE(countAlphaBetween(picture, 255, 255), 12);
}

TEST(VelvaneMaterialIconsTest, TwoToneKeepsTwoLevelsOfOpacity)
{
    const QImage picture = VelvaneMaterialIcons::Render(Category::Action, Style::TwoTone, QStringLiteral("settings"),
                                                        kDark, 48, 48);
    ASSERT_EQ(picture.size(), QSize(48, 48));
    EXPECT_TRUE(carriesOnly(picture, kDark));
    // The light parts are drawn at 30 % opacity; the solid parts fully opaque.
    EXPECT_GE(countAlphaBetween(picture, 70, 84), 100);
    EXPECT_GE(countAlphaBetween(picture, 255, 255), 100);
}

TEST(VelvaneMaterialIconsTest, TintIsTheUntintedIconLaidOverWhiteAsAMask)
{
    // Two-tone icons have every kind of pixel: ground, solid ink, light parts and soft edges.
    for (const char* name : {"settings", "delete", "face"}) {
        const QImage untinted = VelvaneMaterialIcons::Render(Category::Action, Style::TwoTone, QString::fromLatin1(name),
                                                             std::nullopt, 24, 24)
                                    .convertToFormat(QImage::Format_ARGB32_Premultiplied);
        ASSERT_FALSE(untinted.isNull()) << name;
        // The third colour has alpha byte 0x80, so its opacity below is 255 - 128 = 127.
        for (VelvaneMaterialIcons::Color color : {kDark, kLight, 0x80C04020u}) {
            SCOPED_TRACE(testing::Message() << name << " " << std::hex << color);
            const QImage tinted =
                VelvaneMaterialIcons::Render(Category::Action, Style::TwoTone, QString::fromLatin1(name), color, 24, 24)
                    .convertToFormat(QImage::Format_ARGB32_Premultiplied);
            ASSERT_EQ(tinted.size(), untinted.size());
            // The top byte counts transparency: 0x00 gives opacity 255 and 0xFF gives 0.
            const int opacity = 255 - int(color >> 24);
            int partial = 0;
            for (int y = 0; y < 24; ++y) {
                for (int x = 0; x < 24; ++x) {
                    const QRgb pixel = reinterpret_cast<const QRgb*>(untinted.constScanLine(y))[x];
                    // Adding the uncovered share to each premultiplied channel lays the pixel over
                    // white. A fully transparent pixel becomes (255, 255, 255) and its grey is
                    // 255.
                    const int uncovered = 255 - qAlpha(pixel);
                    const int grey =
                        qGray(qRed(pixel) + uncovered, qGreen(pixel) + uncovered, qBlue(pixel) + uncovered);
                    // The darkness over white, scaled by the colour's opacity with rounding, is
                    // the expected alpha. A solid black pixel at opacity 127 gives (255 × 127 +
                    // 127) / 255 = 127; white ground gives 0.
                    const int alpha = ((255 - grey) * opacity + 127) / 255;
                    const QRgb expected = qPremultiply(
                        qRgba(int((color >> 16) & 0xFF), int((color >> 8) & 0xFF), int(color & 0xFF), alpha));
                    // Exact equality: the tint must be this mask to the last bit.
                    ASSERT_EQ(reinterpret_cast<const QRgb*>(tinted.constScanLine(y))[x], expected) << x << "," << y;
                    // Counts pixels that are neither transparent nor opaque, to show that the soft
                    // and light cases were exercised.
                    partial += qAlpha(pixel) > 0 && qAlpha(pixel) < 255;
                }
            }
            EXPECT_GT(partial, 10) << "the icon has soft and light parts to tint";
        }
    }
}

TEST(VelvaneMaterialIconsTest, EmbeddedDataHoldsTheSeventeenCategoriesInEveryStyle)
{
    const Json data = parseJson(VelvaneMaterialIcons::embeddedData());
    std::vector<std::string> keys;
    for (const auto& category : data.items())
        keys.push_back(category.key());
    // The keys are compared in the order items() yields them, so the data's stored order of
    // categories is checked as well as their set.
    const std::vector<std::string> expected = {"maps",  "home",   "hardware", "av",     "file",          "notification",
                                               "alert", "places", "navigation", "content", "image",       "toggle",
                                               "social", "action", "device",  "communication", "editor"};
    EXPECT_EQ(keys, expected);

    std::size_t icons = 0;
    for (const auto& category : data.items()) {
        EXPECT_FALSE(category.value().empty()) << category.key();
        for (const auto& icon : category.value().items()) {
            ++icons;
            for (const auto& style : icon.value().items()) {
                // Every style entry must hold the "24px" size as a string.
                const Json& svg = style.value().at("24px");
                ASSERT_TRUE(svg.is_string()) << icon.key() << " " << style.key();
                // rfind("<svg", 0) == 0 holds only when the text starts with "<svg".
                ASSERT_EQ(svg.get<std::string>().rfind("<svg", 0), 0u) << icon.key() << " " << style.key();
            }
        }
    }
    EXPECT_GT(icons, 1500u);
    for (Style style : kAllStyles)
        EXPECT_TRUE(VelvaneMaterialIcons::HasRepresentation(Category::Action, style, QStringLiteral("star_rate")));
    EXPECT_FALSE(VelvaneMaterialIcons::HasRepresentation(Category::Action, Style::Round, QStringLiteral("no_such_icon")));
    EXPECT_EQ(VelvaneMaterialIcons::Names(Category::Alert).size(), 7);
}

TEST_F(FixtureIconsTest, SizesOfZeroOrLessStandForFiveHundredTwelve)
{
    struct Case {
        double width;
        double height;
        QSize expected; // empty: no picture
    };
    const Case cases[] = {
        {18, 18, QSize(18, 18)},
        {0, 0, QSize(512, 512)},
        {-3, 20, QSize(512, 20)},
        {20, -0.5, QSize(20, 512)},
        {18.9, 24.2, QSize(18, 24)},
        {0.5, 18, QSize()},
        {18, std::numeric_limits<double>::quiet_NaN(), QSize()},
        {1e300, 18, QSize()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        // Each size is tried both untinted and tinted, so both render paths apply the same size
        // rules.
        for (std::optional<VelvaneMaterialIcons::Color> color : {std::optional<VelvaneMaterialIcons::Color>(),
                                                                 std::optional<VelvaneMaterialIcons::Color>(kDark)}) {
            // The expectations show that zero or negative sizes become 512, while 18.9 and 24.2
            // truncate to 18 and 24. 0.5 is above zero, so it is not replaced, and it truncates to
            // zero, giving no picture; NaN and 1e300 give none either.
            const QImage picture =
                VelvaneMaterialIcons::Render(Category::Action, Style::Round, QStringLiteral("framed"), color, c.width, c.height);
            EXPECT_EQ(picture.isNull(), c.expected.isEmpty());
            if (!picture.isNull()) {
                EXPECT_EQ(picture.size(), c.expected);
            }
        }
    }
}

TEST_F(FixtureIconsTest, MissingIconsAndStylesGiveNoPicture)
{
    struct Case {
        Category category;
        Style style;
        const char* name;
    };
    const Case cases[] = {
        {Category::Action, Style::Round, "park"},       // exists only in maps
        {Category::Maps, Style::Round, "park"},         // only the filled style
        {Category::File, Style::Filled, "download"},    // every style but the filled one
        {Category::Action, Style::Round, "no_such_icon"},
        {Category::Alert, Style::Filled, "park"},
        {Category::Action, Style(7), "styles"},         // a style outside the enumeration
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(VelvaneMaterialIcons::HasRepresentation(c.category, c.style, QString::fromLatin1(c.name)));
        QImage picture;
        // Render reports a missing icon or style with a null image. iconObject, in contrast,
        // throws for the unknown name "no_such_icon".
        EXPECT_NO_THROW(picture = VelvaneMaterialIcons::Render(c.category, c.style, QString::fromLatin1(c.name),
                                                               kLight, 18, 18));
        EXPECT_TRUE(picture.isNull());
    }
    // A style the icon has itself is found, though a lower one would also be.
    EXPECT_TRUE(VelvaneMaterialIcons::HasRepresentation(Category::File, Style::Sharp, QStringLiteral("download")));
    // A style the icon has must also render.
    EXPECT_FALSE(VelvaneMaterialIcons::Render(Category::File, Style::Sharp, QStringLiteral("download"), kLight, 18, 18)
                     .isNull());
}

TEST_F(FixtureIconsTest, EachStyleDrawsItsOwnDocument)
{
    // The fixture's styles fill: everything, the left half, the top half, the right half, and
    // (two-tone) a light left half beside a solid right half.
    struct Case {
        Style style;
        int topLeft, topRight, bottomLeft, bottomRight;
    };
    // 77 is 30 % of 255, the light half of the two-tone style.
    const Case cases[] = {
        {Style::Filled, 255, 255, 255, 255},  {Style::Outlined, 255, 0, 255, 0}, {Style::Round, 255, 255, 0, 0},
        {Style::Sharp, 0, 255, 0, 255},       {Style::TwoTone, 77, 255, 77, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.style));
        const QImage picture = VelvaneMaterialIcons::Render(Category::Action, c.style, QStringLiteral("styles"), kDark, 24, 24);
        ASSERT_EQ(picture.size(), QSize(24, 24));
        // The four sample points sit in the middle of each quadrant of the 24 × 24 picture. The
        // tolerance of 3 absorbs edge anti-aliasing.
        EXPECT_NEAR(qAlpha(picture.pixel(5, 5)), c.topLeft, 3);
        EXPECT_NEAR(qAlpha(picture.pixel(18, 5)), c.topRight, 3);
        EXPECT_NEAR(qAlpha(picture.pixel(5, 18)), c.bottomLeft, 3);
        EXPECT_NEAR(qAlpha(picture.pixel(18, 18)), c.bottomRight, 3);
        EXPECT_TRUE(carriesOnly(picture, kDark));
    }
}

TEST_F(FixtureIconsTest, TheColoursOwnTransparencyScalesTheIcon)
{
    // Alpha byte 0x80 counts transparency: the solid parts come out about half opaque.
    const QImage picture =
        VelvaneMaterialIcons::Render(Category::Action, Style::Filled, QStringLiteral("styles"), 0x80F8F9FA, 24, 24);
    ASSERT_EQ(picture.size(), QSize(24, 24));
    // Alpha byte 0x80 leaves opacity 127 of 255, so the solid centre comes out at alpha 127, give
    // or take 1 for rounding.
    EXPECT_NEAR(qAlpha(picture.pixel(12, 12)), 127, 1);
    const QImage invisible =
        VelvaneMaterialIcons::Render(Category::Action, Style::Filled, QStringLiteral("styles"), 0xFFF8F9FA, 24, 24);
    // Alpha byte 0xFF leaves opacity zero, so all 576 pixels are transparent.
    EXPECT_EQ(countAlphaBetween(invisible, 0, 0), 24 * 24);
}

TEST_F(FixtureIconsTest, AStyleEntryWithoutTheReadSizeFallsToLowerStylesOrFails)
{
    // Two-tone has only another size: the outlined document below it is drawn instead.
    const QImage lower =
        VelvaneMaterialIcons::Render(Category::Action, Style::TwoTone, QStringLiteral("lower_style"), kDark, 24, 24);
    ASSERT_EQ(lower.size(), QSize(24, 24));
    // The left-half point is fully covered and the right-half point is empty, which is the
    // outlined fixture's shape.
    EXPECT_EQ(qAlpha(lower.pixel(5, 12)), 255);
    EXPECT_EQ(qAlpha(lower.pixel(18, 12)), 0);

    try {
        // sized_only has a round entry without "24px" and no style below it to fall back to, so
        // Render throws.
        VelvaneMaterialIcons::Render(Category::Action, Style::Round, QStringLiteral("sized_only"), kDark, 24, 24);
        FAIL() << "no error";
    } catch (const RuntimeException& error) {
        EXPECT_STREQ(error.TypeName(), "RuntimeException");
        // The whole message text is checked verbatim.
        EXPECT_EQ(error.Message(),
                  QStringLiteral("Icon named 'sized_only' does not appear to have a a representation for materialiconsround."));
    }
}

TEST_F(FixtureIconsTest, UnknownNamesAndCategoriesRaiseKeyNotFound)
{
    try {
        VelvaneMaterialIconsTesting::iconObject(Category::Action, QStringLiteral("no_such_icon"));
        FAIL() << "no error";
    } catch (const KeyNotFoundException& error) {
        EXPECT_EQ(error.Message(), QStringLiteral("Icon name 'no_such_icon' does not exist."));
    }
    // Category(17) and Category(-1) lie outside the enumeration. Render, HasRepresentation and
    // Names all throw KeyNotFoundException for them.
    const Category outside = Category(17);
    EXPECT_THROW(VelvaneMaterialIcons::Render(outside, Style::Round, QStringLiteral("styles"), kDark, 18, 18),
                 KeyNotFoundException);
    EXPECT_THROW(VelvaneMaterialIcons::HasRepresentation(Category(-1), Style::Round, QStringLiteral("styles")),
                 KeyNotFoundException);
    EXPECT_THROW(VelvaneMaterialIcons::Names(outside), KeyNotFoundException);
    // A category of the enumeration that the data lacks fails the same way.
    EXPECT_THROW(VelvaneMaterialIcons::Names(Category::Social), KeyNotFoundException);
}

TEST_F(FixtureIconsTest, NamesComeInStoredOrder)
{
    EXPECT_EQ(VelvaneMaterialIcons::Names(Category::Home),
              (QStringList{QStringLiteral("sensor_door"), QStringLiteral("sensor_window")}));
    EXPECT_EQ(VelvaneMaterialIcons::Names(Category::Action),
              (QStringList{QStringLiteral("styles"), QStringLiteral("framed"), QStringLiteral("sized_only"),
                           QStringLiteral("lower_style")}));
    // Alert is present in the fixture but empty, so it gives an empty list. Social, which the
    // fixture lacks, throws instead.
    EXPECT_TRUE(VelvaneMaterialIcons::Names(Category::Alert).isEmpty());
}

TEST(VelvaneMaterialIconsDataTest, DataThatDoesNotParseIsTriedAgainAtTheNextCall)
{
    int reads = 0;
    // Cut-off JSON that cannot parse.
    QByteArray next = "{\"action\": {";
    // The source counts its reads and serves whatever next holds at the time of the call.
    VelvaneMaterialIconsTesting::setDataSource([&] {
        ++reads;
        return next;
    });
    EXPECT_THROW(VelvaneMaterialIcons::Names(Category::Action), InvalidJSONException);
    // A failed parse leaves no cached instance, so the next call reads the source again.
    EXPECT_FALSE(VelvaneMaterialIconsTesting::hasInstance());
    // This JSON parses, but it is an array where an object is needed, and it still raises
    // InvalidJSONException.
    next = "[1, 2]";
    EXPECT_THROW(VelvaneMaterialIcons::Render(Category::Action, Style::Round, QStringLiteral("x"), kDark, 18, 18),
                 InvalidJSONException);
    next = fixtureData();
    EXPECT_EQ(VelvaneMaterialIcons::Names(Category::Home).size(), 2);
    EXPECT_EQ(VelvaneMaterialIcons::Names(Category::Home).size(), 2);
    // Two failed reads plus one successful read. The second Names call is served from the cached
    // instance and does not read again.
    EXPECT_EQ(reads, 3);
    // Restores the embedded source for later tests. The lambda captures reads and next by
    // reference, and both end with this test.
    VelvaneMaterialIconsTesting::setDataSource(&VelvaneMaterialIcons::embeddedData);
}

TEST(VelvaneMaterialIconsSheetTest, WritesAContactSheetOfWindowAndSampleIcons)
{
    constexpr int cell = 28;
    constexpr int icon = 24;
    constexpr int sampleCount = 50;

    // A sample spread over every category: icons with all five styles, taken at even steps.
    std::vector<std::pair<Category, QString>> candidates;
    // Walks the category values as integers from 0 up to Category::Toggle.
    for (qint64 c = 0; c <= qint64(Category::Toggle); ++c) {
        for (const QString& name : VelvaneMaterialIcons::Names(Category(c))) {
            bool everyStyle = true;
            for (Style style : kAllStyles)
                everyStyle = everyStyle && VelvaneMaterialIcons::HasRepresentation(Category(c), style, name);
            bool windowIcon = false;
            for (const WindowIcon& w : kWindowIcons)
                windowIcon = windowIcon || name == QLatin1String(w.name);
            if (everyStyle && !windowIcon)
                candidates.emplace_back(Category(c), name);
        }
    }
    // The even spread below needs at least sampleCount candidates.
    ASSERT_GE(candidates.size(), std::size_t(sampleCount));
    std::vector<std::pair<Category, QString>> sample;
    for (int i = 0; i < sampleCount; ++i)
        sample.push_back(candidates[std::size_t(i) * candidates.size() / sampleCount]);

    // Row 0: the window icons, light on the window's blue then dark on white.
    // Rows 1 to 5: the sample, one row per style, ten columns of five blocks.
    const int columns = std::max<int>(2 * int(std::size(kWindowIcons)), 10 * 5);
    QImage sheet(columns * cell, 6 * cell, QImage::Format_ARGB32_Premultiplied);
    sheet.fill(Qt::white);
    QPainter painter(&sheet);
    int drawn = 0;
    auto place = [&](const QImage& picture, int x, int y, QColor ground) {
        // An ASSERT inside the lambda only returns from the lambda, so the rest of the sheet is
        // still drawn.
        ASSERT_FALSE(picture.isNull());
        EXPECT_GT(countAlphaBetween(picture, 1, 255), 0);
        painter.fillRect(x, y, cell, cell, ground);
        // The picture is centred in its cell; an 18-pixel icon in a 28-pixel cell sits 5 pixels
        // in.
        painter.drawImage(x + (cell - picture.width()) / 2, y + (cell - picture.height()) / 2, picture);
        ++drawn;
    };
    int x = 0;
    for (const WindowIcon& w : kWindowIcons) {
        // Each window icon is drawn twice: light on blue, then dark on white.
        for (auto [color, ground] : {std::pair{kLight, QColor(0x03, 0x3C, 0x73)}, std::pair{kDark, QColor(Qt::white)}}) {
            place(VelvaneMaterialIcons::Render(w.category, Style::Round, QString::fromLatin1(w.name), color, 18, 18), x,
                  0, ground);
            x += cell;
        }
    }
    for (std::size_t i = 0; i < sample.size(); ++i) {
        for (int s = 0; s < 5; ++s) {
            const QImage picture =
                VelvaneMaterialIcons::Render(sample[i].first, kAllStyles[s], sample[i].second, kDark, icon, icon);
            // Sample i goes to block i % 10 of five cells, with the style s cell inside that
            // block, on row 1 + i / 10. So fifty samples fill rows 1 to 5.
            place(picture, int(i % 10) * 5 * cell + s * cell, cell * (1 + int(i / 10)), QColor(Qt::white));
        }
    }
    painter.end();
    // 2 × 7 window cells plus 5 × 50 sample cells make 264.
    EXPECT_EQ(drawn, 2 * int(std::size(kWindowIcons)) + 5 * sampleCount);

    // The folder is placed beside the binary directory, in test-output.
    const QString folder = QDir(binDir() + QStringLiteral("/../test-output")).absolutePath();
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = folder + QStringLiteral("/material-icons-sheet.png");
    ASSERT_TRUE(sheet.save(path, "PNG"));
    // Reading the file back shows the PNG was written and decodes to the same size.
    const QImage reread(path);
    EXPECT_EQ(reread.size(), sheet.size());
}
