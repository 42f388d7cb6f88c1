/*
 * Puts a VelvaneWebUIControl on a FakeWebPageHost that stays reachable as fake, and writes each
 * signal and each call to the three Setup overrides into events as one line of text. The overrides
 * return header, html and framework, so a test sets the page's parts before the control asks for
 * them. takeEvents hands over the log and empties it, so each check sees only what happened since
 * the one before. The using declarations let tests call the base's protected helpers for parsing,
 * files and scripts directly.
 */
#pragma once
// A web-hosted control on a FakeWebPageHost, with its protected parts opened to the tests and
// every signal it raises written into one list.

#include "web/FakeWebPageHost.h"
#include "web/VelvaneWebUIControl.h"

#include <QStringList>

class WebTestControl : public VelvaneWebUIControl {
public:
    // The host is handed to the base as a unique_ptr, and fake refers to that same object, so
    // tests drive the page through it.
    explicit WebTestControl(FakeWebPageHost* host = new FakeWebPageHost)
        : VelvaneWebUIControl(std::unique_ptr<WebPageHost>(host)), fake(*host)
    {
        connect(this, &VelvaneWebUIControl::ControlReady, this, [this] { events << "ControlReady"; });
        connect(this, &VelvaneWebUIControl::DebugMessage, this, [this](MessageLevels level, const QString& message) {
            // The level is written as its integer value, giving lines such as "DebugMessage
            // <level> <message>".
            events << QStringLiteral("DebugMessage %1 %2").arg(static_cast<int>(level)).arg(message);
        });
        connect(this, &VelvaneWebUIControl::ExecuteEvent, this, [this](const QString& name, const Json& content) {
            // The content is written as compact JSON, so a test can compare the whole event as
            // plain text.
            events << QStringLiteral("ExecuteEvent %1 %2").arg(name, toQt(toCompactJson(content)));
        });
        connect(this, &VelvaneWebUIControl::FileDropped, this, [this](const QString& url) { events << "FileDropped " + url; });
        connect(this, &VelvaneWebUIControl::FocusLost, this, [this] { events << "FocusLost"; });
        connect(this, &VelvaneWebUIControl::FocusReceived, this, [this] { events << "FocusReceived"; });
        connect(this, &VelvaneWebUIControl::Opening, this, [this] { events << "Opening"; });
        connect(this, &VelvaneWebUIControl::Resized, this, [this] { events << "Resized"; });
        connect(this, &VelvaneWebUIControl::UIReady, this, [this] { events << "UIReady"; });
    }

    // Each Setup override logs its name before returning, so events shows when, and in what order,
    // the base asks for each part.
    QString SetupHeader() override
    {
        events << "SetupHeader";
        return header;
    }
    QString SetupHTML() override
    {
        events << "SetupHTML";
        return html;
    }
    QString SetupJavascriptFramework() override
    {
        events << "SetupJavascriptFramework";
        return framework;
    }

    using VelvaneWebUIControl::AddCSSFile;
    using VelvaneWebUIControl::AddJSFile;
    using VelvaneWebUIControl::ExecuteJS;
    using VelvaneWebUIControl::ParseContent;
    using VelvaneWebUIControl::ParseForIcon;
    using VelvaneWebUIControl::ParseHeaders;

    // Events raised since the last call; clears the list.
    QStringList takeEvents() { return std::exchange(events, {}); }

    FakeWebPageHost& fake;
    QStringList events;
    // These start empty; a test sets them before the control asks for its page.
    QString header;
    QString html;
    QString framework;
};
