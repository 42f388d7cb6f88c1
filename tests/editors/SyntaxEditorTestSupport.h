#pragma once
// The syntax editor on a FakeWebPageHost: opening, readiness and page packets played by the test,
// and every signal the editor raises written into one list.

#include "editors/VelvaneSyntaxEditor.h"
#include "web/FakeWebPageHost.h"

#include <QCoreApplication>
#include <QStringList>
#include <ostream>

// Readable failure messages for texts.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

class FakeSyntaxEditor : public VelvaneSyntaxEditor {
public:
    explicit FakeSyntaxEditor(QWidget* parent = nullptr, FakeWebPageHost* host = new FakeWebPageHost)
        : VelvaneSyntaxEditor(std::unique_ptr<WebPageHost>(host), parent), fake(*host)
    {
        connect(this, &VelvaneSyntaxEditor::Change, this, [this] { events << "Change"; });
        connect(this, &VelvaneSyntaxEditor::SelChange, this, [this] { events << "SelChange"; });
        connect(this, &VelvaneSyntaxEditor::FoldAdded, this,
                [this](int a, int b) { events << QStringLiteral("FoldAdded %1 %2").arg(a).arg(b); });
        connect(this, &VelvaneSyntaxEditor::FoldRemoved, this,
                [this](int a, int b) { events << QStringLiteral("FoldRemoved %1 %2").arg(a).arg(b); });
        connect(this, &VelvaneSyntaxEditor::BreakpointAdded, this,
                [this](int row) { events << QStringLiteral("BreakpointAdded %1").arg(row); });
        connect(this, &VelvaneSyntaxEditor::BreakpointRemoved, this,
                [this](int row) { events << QStringLiteral("BreakpointRemoved %1").arg(row); });
        connect(this, &VelvaneSyntaxEditor::FileDropped, this, [this](const QString& name, const QString& contents) {
            events << QStringLiteral("FileDropped %1 %2").arg(name, contents);
        });
        connect(this, &VelvaneSyntaxEditor::FileDropRefused, this, [this](const QString& name, DropRefusal reason) {
            events << QStringLiteral("FileDropRefused %1 %2").arg(name, QVariant::fromValue(reason).toString());
        });
        connect(this, &VelvaneWebUIControl::Opening, this, [this] { events << "Opening"; });
        connect(this, &VelvaneWebUIControl::ControlReady, this, [this] { events << "ControlReady"; });
        connect(this, &VelvaneWebUIControl::FocusReceived, this, [this] { events << "FocusReceived"; });
        connect(this, &VelvaneWebUIControl::FocusLost, this, [this] { events << "FocusLost"; });
    }

    // Opens the editor and lets its page load and report ready; the scripts the page received up
    // to then are in fake.scripts.
    void makeReady()
    {
        Open();
        fake.finishLoading();
        fake.callHost(QStringLiteral("ready"), {QStringLiteral("true")});
        QCoreApplication::processEvents();
    }

    // Plays one page packet; content is the JSON text of the packet's content.
    void packet(const QString& name, const QString& content)
    {
        fake.callHost(QStringLiteral("event"),
                      {QStringLiteral("{\"name\" : \"%1\",\"content\" : %2}").arg(name, content)});
        QCoreApplication::processEvents();
    }

    // The double loads no page: the editor library (7 MB) stays out of these tests' pages.
    QString SetupHeader() override { return QStringLiteral("<style></style>"); }

    QStringList takeEvents() { return std::exchange(events, {}); }
    QStringList takeScripts() { return std::exchange(fake.scripts, {}); }

    using VelvaneSyntaxEditor::Event_KeyDown;

    FakeWebPageHost& fake;
    QStringList events;
};
