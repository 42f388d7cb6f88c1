#include "svg/VelvaneSVG.h"

#include "platform/Clock.h"
#include "platform/Services.h"
#include "svg/SvgPicture.h"
#include "svg/VelvaneSVGPellor.h"

#include <QPainter>
#include <QRandomGenerator>
#include <QSvgRenderer>
#include <algorithm>
#include <limits>
#include <random>

std::unique_ptr<VelvaneSVG> VelvaneSVG::instance;
double VelvaneSVG::initTime = 0;
bool VelvaneSVG::mIsInitialized = false;
std::vector<VelvaneSVG::InitializedCallback> VelvaneSVG::onInitialized;
VelvaneSVG::Decoder VelvaneSVG::decoder = &VelvaneSVG::platformDecode;

namespace {

// Length of the identifier each rendering draws; it only tells renderings apart in diagnostics.
constexpr qint64 kRenderIdentifierLength = 50;

const QString kLetters = QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ");

// The SplitMix64 generator: a 64-bit state stepped by a constant, each output a mix of it. Meets
// the standard's requirements on a uniform random bit generator.
class SplitMix64 {
public:
    using result_type = quint64;
    explicit SplitMix64(quint64 seed) : mState(seed) {}
    static constexpr result_type min() { return 0; }
    static constexpr result_type max() { return ~result_type(0); }
    result_type operator()()
    {
        quint64 z = (mState += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }

private:
    quint64 mState;
};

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
    return render(svg, QByteArray(), width, height);
}

QImage VelvaneSVG::Render(const QByteArray& svg, qint64 width, qint64 height)
{
    return render(QString(), svg, width, height);
}

QImage VelvaneSVG::render(const QString& svg, const QByteArray& utf8, qint64 width, qint64 height)
{
    if (!instance)
        instance.reset(new VelvaneSVG);
    if (!IsInitialized())
        return {};
    if ((svg.isEmpty() && utf8.isEmpty()) || width <= 0 || height <= 0)
        return {};
    return instance->renderSVG(GenerateUUID(kRenderIdentifierLength), svg, utf8, width, height);
}

QImage VelvaneSVG::renderSVG(const QString& identifier, const QString& svg, const QByteArray& utf8, qint64 width,
                             qint64 height)
{
    Q_UNUSED(identifier);
    // Platform path: any failure at all, thrown or returned, hands the document to our renderer.
    try {
        if (decoder && fitsPictureSide(width) && fitsPictureSide(height)) {
            const QSize size{int(width), int(height)};
            const QImage decoded = decoder(utf8.isEmpty() ? svg.toUtf8() : utf8, size);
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
    const QImage rendering = rendererPicture(svg.isEmpty() ? QString::fromUtf8(utf8) : svg);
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
    renderer.setAspectRatioMode(Qt::IgnoreAspectRatio);
    auto draw = [&renderer](QImage& picture) {
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter, QRectF(picture.rect()));
    };
    // Icon-sized pictures are drawn on a kept one, which spares setting up the drawing layer.
    if (qint64(size.width()) * size.height() <= VelvaneSVGPellor::kMaxKeptPicturePixels)
        return VelvaneSVGPellor::drawIntoPicture(size.width(), size.height(), draw);
    QImage picture = newPicture(size.width(), size.height());
    if (picture.isNull())
        return {};
    draw(picture);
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
    // A generator of its own for each call, as the identifiers need no shared sequence. It is
    // small and seeded with one draw of the system's generator, so making it costs next to
    // nothing beside the rendering it labels.
    SplitMix64 generator(QRandomGenerator::global()->generate64());
    std::uniform_int_distribution<qsizetype> position(0, kLetters.size() - 1);
    QString text(qsizetype(count), Qt::Uninitialized);
    QChar* out = text.data();
    for (qint64 i = 0; i < count; ++i)
        out[i] = kLetters.at(position(generator));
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
