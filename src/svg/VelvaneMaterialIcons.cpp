#include "svg/VelvaneMaterialIcons.h"

#include "platform/Errors.h"
#include "svg/SvgNumber.h"
#include "svg/VelvaneSVG.h"

#include <QFile>
#include <QImage>
#include <array>
#include <cmath>
#include <string>

std::unique_ptr<VelvaneMaterialIcons> VelvaneMaterialIcons::instance;
std::function<QByteArray()> VelvaneMaterialIcons::dataSource = &VelvaneMaterialIcons::embeddedData;

namespace {

// Where the build puts the generated icon data among the program's resources.
const QString kIconDataResource = QStringLiteral(":/velvane/material-icons.json");

// The only size of each style entry the icon set reads.
constexpr const char* kSizeKey = "24px";

// What a size of 0 or less stands for.
constexpr double kDefaultSide = 512;

constexpr std::array<const char*, 17> kCategoryKeys = {
    "action", "alert", "av", "communication", "content", "device", "editor", "file", "hardware",
    "home", "image", "maps", "navigation", "notification", "places", "social", "toggle",
};

constexpr std::array<const char*, 5> kStyleKeys = {
    "materialicons", "materialiconsoutlined", "materialiconsround", "materialiconssharp", "materialiconstwotone",
};

// The key of an icon in the icon index.
std::string iconKey(const std::string& category, const std::string& name)
{
    std::string key;
    key.reserve(category.size() + 1 + name.size());
    key.append(category).append(1, '\n').append(name);
    return key;
}

// The style key of a style value, empty for a value outside the enumeration.
std::string styleKey(VelvaneMaterialIcons::IconTypes style)
{
    const auto index = qint64(style);
    return index >= 0 && index < qint64(kStyleKeys.size()) ? kStyleKeys[std::size_t(index)] : "";
}

// The member under the key, or null when the value is no object or has no such member.
const Json* findMember(const Json& object, const std::string& key)
{
    if (!object.is_object())
        return nullptr;
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// The shape of the rendering in the colour: the rendering is laid over white and each pixel's
// darkness becomes the tint's opacity, so black is opaque, white transparent and grey partial.
// The colour's own transparency scales the result.
QImage tint(const QImage& rendering, VelvaneMaterialIcons::Color color)
{
    const QImage source = rendering.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage tinted(source.size(), QImage::Format_ARGB32_Premultiplied);
    if (tinted.isNull())
        return {};
    const int red = int((color >> 16) & 0xFF);
    const int green = int((color >> 8) & 0xFF);
    const int blue = int(color & 0xFF);
    const int colorOpacity = 255 - int((color >> 24) & 0xFF);
    // An icon is mostly ground and ink: a transparent pixel stays transparent and an opaque black
    // one takes the colour at its own opacity, without working either out again.
    const QRgb inked = qPremultiply(qRgba(red, green, blue, colorOpacity));
    const int width = source.width();
    const int height = source.height();
    for (int y = 0; y < height; ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(source.constScanLine(y));
        auto* out = reinterpret_cast<QRgb*>(tinted.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const QRgb pixel = in[x];
            if (pixel == 0) {
                out[x] = 0;
                continue;
            }
            if (pixel == 0xFF000000u) {
                out[x] = inked;
                continue;
            }
            const int uncovered = 255 - qAlpha(pixel);
            const int maskGrey = qGray(qRed(pixel) + uncovered, qGreen(pixel) + uncovered, qBlue(pixel) + uncovered);
            const int alpha = ((255 - maskGrey) * colorOpacity + 127) / 255;
            out[x] = qPremultiply(qRgba(red, green, blue, alpha));
        }
    }
    return tinted;
}

} // namespace

VelvaneMaterialIcons::VelvaneMaterialIcons()
    : VelvaneMaterialIcons(dataSource ? dataSource() : embeddedData())
{
}

VelvaneMaterialIcons::VelvaneMaterialIcons(const QByteArray& data)
    : icons(parseJson(data))
{
    if (!icons.is_object())
        throw InvalidJSONException(QStringLiteral("The icon data is not a JSON object."));
    for (const auto& category : icons.items()) {
        if (!category.value().is_object())
            continue;
        for (const auto& icon : category.value().items())
            iconIndex.try_emplace(iconKey(category.key(), icon.key()), &icon.value());
    }
    VelvaneSVG::Initialize();
}

QByteArray VelvaneMaterialIcons::embeddedData()
{
    QFile file(kIconDataResource);
    if (!file.open(QIODevice::ReadOnly))
        throw IOException(QStringLiteral("The icon data is missing from the program."));
    return file.readAll();
}

VelvaneMaterialIcons& VelvaneMaterialIcons::sharedInstance()
{
    // A constructor that fails leaves the instance absent, so the next call tries again.
    if (!instance)
        instance = std::make_unique<VelvaneMaterialIcons>();
    return *instance;
}

QString VelvaneMaterialIcons::categoryToString(IconCategories category) const
{
    const auto index = qint64(category);
    return index >= 0 && index < qint64(kCategoryKeys.size()) ? QString::fromLatin1(kCategoryKeys[std::size_t(index)])
                                                               : QString();
}

QString VelvaneMaterialIcons::typeToString(IconTypes style) const
{
    const auto index = qint64(style);
    return index >= 0 && index < qint64(kStyleKeys.size()) ? QString::fromLatin1(kStyleKeys[std::size_t(index)])
                                                           : QString();
}

const Json& VelvaneMaterialIcons::categoryObject(IconCategories category) const
{
    const QString key = categoryToString(category);
    const Json* object = findMember(icons, toStd(key));
    if (!object)
        throw KeyNotFoundException(QStringLiteral("Key not found: ") + key);
    return *object;
}

const Json* VelvaneMaterialIcons::findIcon(IconCategories category, const QString& name) const
{
    // The category is looked up all the same: an unknown one fails as the data says.
    categoryObject(category);
    const auto found = iconIndex.find(iconKey(kCategoryKeys[std::size_t(category)], toStd(name)));
    return found == iconIndex.end() ? nullptr : found->second;
}

const Json& VelvaneMaterialIcons::iconObject(IconCategories category, const QString& name) const
{
    const Json* icon = findIcon(category, name);
    if (!icon)
        throw KeyNotFoundException(QStringLiteral("Icon name '") + name + QStringLiteral("' does not exist."));
    return *icon;
}

bool VelvaneMaterialIcons::hasRepresentation(IconCategories category, IconTypes style, const QString& name) const
{
    const Json* icon = findIcon(category, name);
    return icon && findMember(*icon, styleKey(style));
}

const std::string* VelvaneMaterialIcons::getIconText(const Json& icon, IconTypes style) const
{
    for (auto value = qint64(style); value >= 0; --value) {
        const Json* entry = findMember(icon, styleKey(IconTypes(value)));
        const Json* svg = entry ? findMember(*entry, kSizeKey) : nullptr;
        if (svg && svg->is_string())
            return &svg->get_ref<const std::string&>();
    }
    return nullptr;
}

QString VelvaneMaterialIcons::getIcon(const Json& icon, IconTypes style) const
{
    const std::string* text = getIconText(icon, style);
    return text ? toQt(*text) : QString();
}

bool VelvaneMaterialIcons::HasRepresentation(IconCategories category, IconTypes style, const QString& name)
{
    return sharedInstance().hasRepresentation(category, style, name);
}

QStringList VelvaneMaterialIcons::Names(IconCategories category)
{
    const Json& object = sharedInstance().categoryObject(category);
    QStringList names;
    if (object.is_object()) {
        names.reserve(qsizetype(object.size()));
        for (const auto& member : object.items())
            names.append(toQt(member.key()));
    }
    return names;
}

QImage VelvaneMaterialIcons::Render(IconCategories category, IconTypes style, const QString& name,
                                    std::optional<Color> colorGroup, double width, double height)
{
    const VelvaneMaterialIcons& icons = sharedInstance();
    // The icon found once serves both the test for its style and the text.
    const Json* icon = icons.findIcon(category, name);
    if (!icon || !findMember(*icon, styleKey(style)))
        return {};
    const std::string* svg = icons.getIconText(*icon, style);
    if (!svg || svg->empty())
        throw RuntimeException(QStringLiteral("Icon named '") + name +
                               QStringLiteral("' does not appear to have a a representation for ") +
                               icons.typeToString(style) + QStringLiteral("."));

    if (width <= 0)
        width = kDefaultSide;
    if (height <= 0)
        height = kDefaultSide;
    // Not-a-number reads as 0 here, which the front end refuses like any size below 1.
    // The stored text goes to the renderer as it is, without a copy (the data outlives the call).
    const QImage rendering =
        VelvaneSVG::Render(QByteArray::fromRawData(svg->data(), qsizetype(svg->size())),
                           VelvaneSVGPellor::saturatedInt64(width), VelvaneSVGPellor::saturatedInt64(height));
    if (!colorGroup)
        return rendering;
    if (rendering.isNull())
        return {};
    return tint(rendering, *colorGroup);
}

VelvaneMaterialIcons::DataOverride::DataOverride(QByteArray data)
    : mPrevious(std::exchange(dataSource, [data = std::move(data)] { return data; }))
{
    instance.reset();
}

VelvaneMaterialIcons::DataOverride::~DataOverride()
{
    dataSource = std::move(mPrevious);
    instance.reset();
}
