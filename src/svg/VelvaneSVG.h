#pragma once
// SVG text to pictures of a requested size. The platform's own decoding is tried first; when it
// fails in any way the system's renderer (VelvaneSVGPellor) draws the document instead.
// Everything here runs on the user-interface thread; the shared state has no lock.

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>
#include <QtGlobal>
#include <functional>
#include <memory>
#include <vector>

class QPainter;

class VelvaneSVG {
public:
    using InitializedCallback = std::function<void()>;
    // Turns the bytes of an SVG document into a picture of exactly the given size, the document
    // stretched to fill it. Returns a null image, or throws, when it cannot.
    using Decoder = std::function<QImage(const QByteArray& data, const QSize& size)>;

    // Marks the class initialised, creating the shared instance on the first call. A callback
    // given once the class is initialised runs before this returns; earlier ones are queued.
    static void Initialize(InitializedCallback callback = {});
    static bool IsInitialized();
    static void setIsInitialized(bool value);

    // The document drawn at exactly width x height pixels (aspect ratio not kept), or a null image
    // for empty text, a size of 0 or less, or a size no picture can have. Errors of the fallback
    // renderer reach the caller.
    static QImage Render(const QString& svg, qint64 width, qint64 height);
    // The same for a document given as UTF-8 (as the platform's decoding reads it).
    static QImage Render(const QByteArray& svg, qint64 width, qint64 height);

    // The renderer's picture of the document: at its view-box size when width and height are
    // both negative, otherwise stretched to width x height. Null when the renderer gives none.
    static QImage ToPicture(const QString& svg, qint64 width, qint64 height);

    // Draws the renderer's picture of the document into the context, from the source rectangle
    // to the destination rectangle; a negative size stands for the picture's own. Draws nothing
    // when the renderer gives no picture or a start point lies beyond its limit.
    static void DrawSVG(QPainter& context, const QString& svg, double x, double y, double width, double height,
                        double sourceX, double sourceY, double sourceWidth, double sourceHeight);

    // The platform's decoding: Qt's SVG renderer. Null for a document it rejects or that has no size.
    static QImage platformDecode(const QByteArray& data, const QSize& size);

    // Uses another platform decoder for the life of the object (tests force either path with it).
    class DecoderOverride {
    public:
        explicit DecoderOverride(Decoder decoder);
        ~DecoderOverride();
        DecoderOverride(const DecoderOverride&) = delete;
        DecoderOverride& operator=(const DecoderOverride&) = delete;

    private:
        Decoder mPrevious;
    };

private:
    VelvaneSVG();

    // The text is given in either form (the other one empty); each path converts what it needs.
    QImage renderSVG(const QString& identifier, const QString& svg, const QByteArray& utf8, qint64 width,
                     qint64 height);
    static QImage render(const QString& svg, const QByteArray& utf8, qint64 width, qint64 height);
    // count random ASCII letters; empty for a count of 0 or less.
    static QString GenerateUUID(qint64 count);
    // Runs the queued initialisation callbacks, including ones queued while it runs, then empties the queue.
    static void invokeDelegates();

    static std::unique_ptr<VelvaneSVG> instance;
    // Microsecond clock reading of the first Initialize; non-zero once initialisation has begun.
    static double initTime;
    static bool mIsInitialized;
    static std::vector<InitializedCallback> onInitialized;
    static Decoder decoder;

    friend struct VelvaneSVGTesting;
};
