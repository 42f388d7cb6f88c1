#include "platform/Bookmarks.h"

#import <Foundation/Foundation.h>

namespace Bookmarks {
namespace {
class ScopedAccess : public Access {
public:
    explicit ScopedAccess(NSURL* url) : mUrl([url retain]) {}
    ~ScopedAccess() override
    {
        [mUrl stopAccessingSecurityScopedResource];
        [mUrl release];
    }
    QString urlText() const override { return QString::fromNSString([mUrl absoluteString]); }

private:
    NSURL* mUrl;
};
} // namespace

Access::~Access() = default;

std::optional<QByteArray> create(const QString& urlText)
{
    @autoreleasepool {
        NSURL* url = [NSURL URLWithString:urlText.toNSString()];
        if (!url)
            return std::nullopt;
        NSData* data = [url bookmarkDataWithOptions:NSURLBookmarkCreationWithSecurityScope
                     includingResourceValuesForKeys:nil
                                      relativeToURL:nil
                                              error:nil];
        if (!data)
            return std::nullopt;
        return QByteArray::fromNSData(data);
    }
}

std::shared_ptr<Access> resolve(const QByteArray& bytes)
{
    @autoreleasepool {
        NSData* data = bytes.toNSData();
        NSURL* url = [NSURL URLByResolvingBookmarkData:data
                                               options:NSURLBookmarkResolutionWithSecurityScope
                                         relativeToURL:nil
                                   bookmarkDataIsStale:nil
                                                 error:nil];
        if (!url || ![url startAccessingSecurityScopedResource])
            return nullptr;
        return std::make_shared<ScopedAccess>(url);
    }
}
} // namespace Bookmarks
