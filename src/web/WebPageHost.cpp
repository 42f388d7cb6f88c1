/*
 * Out-of-line virtual destructors of both page host interfaces.
 */
#include "web/WebPageHost.h"

WebPageHostClient::~WebPageHostClient() = default;
WebPageHost::~WebPageHost() = default;
