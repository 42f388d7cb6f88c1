// Attachments and user feedback: envelopes that add data to an event already reported.

#include "reporting/SentryController.h"

#include "reporting/SentrySocket.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>

namespace SentryReporting {

namespace {
// The first line of every envelope: a compact JSON object naming the event the items belong to,
// ended by a line feed.
QByteArray envelopeHeader(const QString& eventId)
{
    return QByteArray::fromStdString(toCompactJson(Json{{"event_id", toStd(eventId)}})) + '\n';
}

QByteArray itemHeader(qint64 length, const QString& fileName, const QString& contentType)
{
    Json header = Json::object();
    header["type"] = "attachment";
    // The length is the byte count of the payload that follows, so the service can read past
    // payload bytes that contain line feeds.
    header["length"] = static_cast<std::int64_t>(length);
    header["filename"] = toStd(fileName);
    if (!contentType.isEmpty())
        header["content_type"] = toStd(contentType);
    return QByteArray::fromStdString(toCompactJson(header)) + '\n';
}

void logDiscarded()
{
    qWarning().noquote() << "SentryReporting.SentryController.GenerateAttachmentEnvelope attachment discarded (over 20MiB)";
}
} // namespace

QByteArray SentryController::GenerateAttachmentEnvelope(const QString& filePath, const QString& contentType)
{
    const QFileInfo info(filePath);
    // Checked before the file is opened, so an oversized file is never read into memory; a missing
    // file has size 0 and goes on to the read test below.
    if (info.size() > kMaxAttachmentBytes) {
        logDiscarded();
        return {};
    }
    QFile file(filePath);
    QByteArray content;
    // isFile turns away directories, and comparing the bytes read with the listed size leaves out
    // a file that changed or could be read only in part.
    if (!info.isFile() || !file.open(QIODevice::ReadOnly) || (content = file.readAll()).size() != info.size()) {
        // The report goes without the file rather than not at all.
        qWarning().noquote() << "❌ SentryReporting.SentryController.GenerateAttachmentEnvelope attachment left out, "
                                "cannot read"
                             << filePath;
        return {};
    }
    return itemHeader(content.size(), info.fileName(), contentType) + content + '\n';
}

QByteArray SentryController::GenerateAttachmentEnvelope(const QByteArray& data, const QString& fileName,
                                                        const QString& contentType)
{
    if (data.size() > kMaxAttachmentBytes) {
        logDiscarded();
        return {};
    }
    return itemHeader(data.size(), fileName, contentType) + data + '\n';
}

void SentryController::SendAttachment(const QString& eventId, const QString& filePath, const QString& contentType)
{
    if (eventId.isEmpty() || filePath.isEmpty())
        return;
    QByteArray envelope = envelopeHeader(eventId);
    // A file that does not exist, or one left out below, still sends an envelope holding only its
    // header line.
    if (QFileInfo::exists(filePath))
        envelope += GenerateAttachmentEnvelope(filePath, contentType);
    startEnvelope(newEnvelopeSocket(envelope));
}

void SentryController::SendAttachment(const QString& eventId, const QByteArray& data, const QString& fileName,
                                      const QString& contentType)
{
    if (eventId.isEmpty())
        return;
    QByteArray envelope = envelopeHeader(eventId);
    // Empty data likewise sends the header line alone.
    if (!data.isEmpty())
        envelope += GenerateAttachmentEnvelope(data, fileName, contentType);
    startEnvelope(newEnvelopeSocket(envelope));
}

void SentryController::SendUserFeedback(const QString& eventId, const QString& email, const QString& name,
                                        const QString& comments, const QString& filePath, const QString& contentType)
{
    if (eventId.isEmpty())
        return;
    // Without comments no user_report item is made: only the file goes, and with no file nothing
    // is sent at all.
    if (comments.isEmpty()) {
        if (!filePath.isEmpty())
            SendAttachment(eventId, filePath, contentType);
        return;
    }
    Json feedback = Json::object();
    feedback["event_id"] = toStd(eventId);
    // Email and name are left out of the document when empty; comments are always present, since
    // they are not empty here.
    if (!email.isEmpty())
        feedback["email"] = toStd(email);
    if (!name.isEmpty())
        feedback["name"] = toStd(name);
    feedback["comments"] = toStd(comments);
    // The user_report item header carries no length, so its payload is the single JSON line that
    // follows.
    QByteArray envelope = envelopeHeader(eventId) + "{\"type\":\"user_report\"}\n" +
                          QByteArray::fromStdString(toCompactJson(feedback)) + '\n';
    // The file travels in the same envelope, after the feedback item.
    if (!filePath.isEmpty() && QFileInfo::exists(filePath))
        envelope += GenerateAttachmentEnvelope(filePath, contentType);
    startEnvelope(newEnvelopeSocket(envelope));
}

} // namespace SentryReporting
