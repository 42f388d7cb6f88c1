#include "svg/VelvaneSVG.h"

#include "platform/Clock.h"
#include "platform/Services.h"
#include "svg/VelvaneSVGPellor.h"

#include <QPainter>
#include <QRandomGenerator>
#include <QSvgRenderer>
#include <algorithm>
#include <limits>

std::unique_ptr<VelvaneSVG> VelvaneSVG::instance;
double VelvaneSVG::initTime = 0;
bool VelvaneSVG::mIsInitialized = false;
std::vector<VelvaneSVG::InitializedCallback> VelvaneSVG::onInitialized;
VelvaneSVG::Decoder VelvaneSVG::decoder = &VelvaneSVG::platformDecode;

namespace {

// Length of the identifier each rendering draws; it only tells renderings apart in diagnostics.
constexpr qint64 kRenderIdentifierLength = 50;

const QString kLetters = QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ");

bool fitsPictureSide(qint64 side)
{
    return side > 0 && side <= std::numeric_limits<int>::max();
}

// A fully transparent picture of the given size, or a null image when no picture can be that size
// (a side of 0 or less, beyond the range of a picture's side, or more memory than can be had).
QImage newPicture(qint64 width, qint64 height)
{
    if (!fitsPictureSide(width) || !fitsPictureSide(height))
        return {};
    QImage picture(int(width), int(height), QImage::Format_ARGB32_Premultiplied);
    if (picture.isNull())
        return {};
    picture.fill(Qt::transparent);
    return picture;
}

// Draws the whole source over the whole target; the aspect ratio is not kept.
void drawStretched(QImage& target, const QImage& source)
{
    QPainter painter(&target);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(target.rect()), source, QRectF(source.rect()));
}

// Our renderer's picture of the document at its view-box size, or a null image when it gives none.
QImage rendererPicture(const QString& svg)
{
    return VelvaneSVGPellor::ToPicture(svg).value_or(QImage());
}

} // namespace

VelvaneSVG::VelvaneSVG()
{
    setIsInitialized(true);
}

void VelvaneSVG::Initialize(InitializedCallback callback)
{
    if (IsInitialized()) {
        if (callback)
            callback();
        return;
    }
    if (initTime == 0) {
        // A clock reading of 0 would read as "not begun"; the smallest later reading stands in for it.
        initTime = std::max(1.0, double(Services::clock().monotonicMicroseconds()));
        if (callback)
            onInitialized.push_back(std::move(callback));
        if (!instance)
            instance.reset(new VelvaneSVG);
        return;
    }
    if (callback)
        onInitialized.push_back(std::move(callback));
}

bool VelvaneSVG::IsInitialized()
{
    return mIsInitialized;
}

void VelvaneSVG::setIsInitialized(bool value)
{
    mIsInitialized = value;
}

QImage VelvaneSVG::Render(const QString& svg, qint64 width, qint64 height)
{
    if (!instance)
        instance.reset(new VelvaneSVG);
    if (!IsInitialized())
        return {};
    if (svg.isEmpty() || width <= 0 || height <= 0)
        return {};
    return instance->renderSVG(GenerateUUID(kRenderIdentifierLength), svg, width, height);
}

QImage VelvaneSVG::renderSVG(const QString& identifier, const QString& svg, qint64 width, qint64 height)
{
    Q_UNUSED(identifier);
    // Platform path: any failure at all, thrown or returned, hands the document to our renderer.
    try {
        if (decoder && fitsPictureSide(width) && fitsPictureSide(height)) {
            const QSize size{int(width), int(height)};
            const QImage decoded = decoder(svg.toUtf8(), size);
            if (!decoded.isNull() && decoded.width() > 0 && decoded.height() > 0) {
                if (decoded.size() == size)
                    return decoded;
                QImage target = newPicture(width, height);
                if (!target.isNull()) {
                    drawStretched(target, decoded);
                    return target;
                }
            }
        }
    } catch (...) {
    }

    // Fallback path: nothing caught here, so the renderer's errors reach the caller.
    QImage target = newPicture(width, height);
    if (target.isNull())
        return {};
    const QImage rendering = rendererPicture(svg);
    if (rendering.isNull())
        return {};
    drawStretched(target, rendering);
    return target;
}

QImage VelvaneSVG::ToPicture(const QString& svg, qint64 width, qint64 height)
{
    const QImage rendering = rendererPicture(svg);
    if (rendering.isNull())
        return {};
    if (width < 0 && height < 0)
        return rendering;
    QImage target = newPicture(width, height);
    if (target.isNull())
        return {};
    drawStretched(target, rendering);
    return target;
}

void VelvaneSVG::DrawSVG(QPainter& context, const QString& svg, double x, double y, double width, double height,
                         double sourceX, double sourceY, double sourceWidth, double sourceHeight)
{
    const QImage rendering = rendererPicture(svg);
    if (rendering.isNull() || !context.device())
        return;
    if (width < 0)
        width = rendering.width();
    if (sourceWidth < 0)
        sourceWidth = rendering.width();
    if (height < 0)
        height = rendering.height();
    if (sourceHeight < 0)
        sourceHeight = rendering.height();
    const QPaintDevice* device = context.device();
    if (device->width() < x || device->height() < y || rendering.width() < sourceX || rendering.height() < sourceY)
        return;
    context.drawImage(QRectF(x, y, width, height), rendering, QRectF(sourceX, sourceY, sourceWidth, sourceHeight));
}

QImage VelvaneSVG::platformDecode(const QByteArray& data, const QSize& size)
{
    QSvgRenderer renderer(data);
    if (!renderer.isValid())
        return {};
    // A document without a size decodes to no picture.
    const QRectF viewBox = renderer.viewBoxF();
    if (!(viewBox.width() > 0 && viewBox.height() > 0) && renderer.defaultSize().isEmpty())
        return {};
    QImage picture = newPicture(size.width(), size.height());
    if (picture.isNull())
        return {};
    renderer.setAspectRatioMode(Qt::IgnoreAspectRatio);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(picture.rect()));
    return picture;
}

VelvaneSVG::DecoderOverride::DecoderOverride(Decoder decoder)
    : mPrevious(std::exchange(VelvaneSVG::decoder, std::move(decoder)))
{
}

VelvaneSVG::DecoderOverride::~DecoderOverride()
{
    VelvaneSVG::decoder = std::move(mPrevious);
}

QString VelvaneSVG::GenerateUUID(qint64 count)
{
    if (count <= 0)
        return {};
    // A generator of its own for each call, as the identifiers need no shared sequence.
    QRandomGenerator generator(QRandomGenerator::global()->generate());
    QString text;
    text.reserve(qsizetype(count));
    for (qint64 i = 0; i < count; ++i)
        text.append(kLetters.at(qsizetype(generator.bounded(quint32(kLetters.size())))));
    return text;
}

void VelvaneSVG::invokeDelegates()
{
    // The length is read on every pass: a callback may queue another, which runs in this pass too.
    for (std::size_t i = 0; i < onInitialized.size(); ++i) {
        InitializedCallback callback = onInitialized[i];
        if (callback)
            callback();
    }
    onInitialized.clear();
}
