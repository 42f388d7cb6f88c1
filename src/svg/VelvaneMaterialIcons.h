#pragma once
// The Material Design icon set held inside the program: one icon by category, style and name,
// drawn at a given size and, when asked, tinted with one colour on a transparent ground.
// Everything here runs on the user-interface thread; the shared instance has no lock.

#include "platform/Json.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

class VelvaneMaterialIcons {
public:
    enum class IconCategories : qint64 {
        Action = 0,
        Alert = 1,
        AV = 2,
        Communication = 3,
        Content = 4,
        Device = 5,
        Editor = 6,
        File = 7,
        Hardware = 8,
        Home = 9,
        Image = 10,
        Maps = 11,
        Navigation = 12,
        Notification = 13,
        Places = 14,
        Social = 15,
        Toggle = 16,
    };

    // The numbering is the order in which lower styles are tried when a style entry lacks a size.
    enum class IconTypes : qint64 {
        Filled = 0,
        Outlined = 1,
        Round = 2,
        Sharp = 3,
        TwoTone = 4,
    };

    // A colour as 0xAARRGGBB whose alpha byte counts transparency (0 opaque, 255 invisible).
    using Color = quint32;

    // Parses the icon data the program embeds (or the one a DataOverride installed).
    // Throws InvalidJSONException when the data is no JSON object, IOException when it is missing.
    VelvaneMaterialIcons();
    // Parses the given icon data text; throws InvalidJSONException when it is no JSON object.
    explicit VelvaneMaterialIcons(const QByteArray& data);

    // The icon drawn at width x height (0 or less stands for 512; fractions are cut toward zero).
    // Without a colour the icon keeps its own colours; with one, its shape comes back in that
    // colour on a transparent ground, lighter parts as partial opacity. A name the category lacks,
    // or a style the icon lacks, gives a null image. Throws KeyNotFoundException for a category
    // outside the enumeration, and passes on the errors of the SVG renderer.
    static QImage Render(IconCategories category, IconTypes style, const QString& name, std::optional<Color> colorGroup,
                         double width, double height);
    // Whether the category holds the name and that icon has the style itself (no lower style counts).
    static bool HasRepresentation(IconCategories category, IconTypes style, const QString& name);
    // The category's icon names in stored order.
    static QStringList Names(IconCategories category);

    // The compact JSON icon data built into the program.
    static QByteArray embeddedData();

    // Serves the given icon data instead of the embedded one for the life of the object; the shared
    // instance is dropped on both ends so the next call parses the data in force.
    class DataOverride {
    public:
        explicit DataOverride(QByteArray data);
        ~DataOverride();
        DataOverride(const DataOverride&) = delete;
        DataOverride& operator=(const DataOverride&) = delete;

    private:
        std::function<QByteArray()> mPrevious;
    };

private:
    static VelvaneMaterialIcons& sharedInstance();

    // The category's object; throws KeyNotFoundException when the data has no such category.
    const Json& categoryObject(IconCategories category) const;
    // The icon's object; throws KeyNotFoundException when the category lacks the name.
    const Json& iconObject(IconCategories category, const QString& name) const;
    // The icon's object, or null when the category lacks the name; throws KeyNotFoundException
    // when the data has no such category.
    const Json* findIcon(IconCategories category, const QString& name) const;
    bool hasRepresentation(IconCategories category, IconTypes style, const QString& name) const;
    // The icon's SVG text in the style, or in the nearest lower style that has one; empty when none has.
    QString getIcon(const Json& icon, IconTypes style) const;
    // The same text as stored (UTF-8), or null.
    const std::string* getIconText(const Json& icon, IconTypes style) const;
    QString categoryToString(IconCategories category) const;
    QString typeToString(IconTypes style) const;

    Json icons;
    // Category key, a line feed and icon name -> the icon's object in icons, which never changes
    // after construction. Spares comparing the name with every name of its category.
    std::unordered_map<std::string, const Json*> iconIndex;

    static std::unique_ptr<VelvaneMaterialIcons> instance;
    static std::function<QByteArray()> dataSource;

    friend struct VelvaneMaterialIconsTesting;
};
